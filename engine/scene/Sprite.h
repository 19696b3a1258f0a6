#pragma once
// A textured quad. Texture rectangles are in pixels with their origin at the
// image's top-left corner (row 0 is the top row); the content size is the
// rectangle's size. A sprite whose image cannot be loaded is still created
// (with a log line): it has no texture, size 0 and draws nothing.
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

namespace pb {

class Texture2D;
class GLProgram;
struct CellMesh;

// A rectangle of a texture, the unit of frame animations.
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(const std::string& file);
    static SpriteFrame* create(const std::string& file, const Rect& rectInPixels);
    static SpriteFrame* createWithTexture(Texture2D* tex, const Rect& rectInPixels);
    ~SpriteFrame() override;
    bool initWithTexture(Texture2D* tex, const Rect& rectInPixels);
    Texture2D* getTexture() const { return _texture.get(); }
    const Rect& getRect() const { return _rect; }

private:
    RefPtr<Texture2D> _texture;
    Rect _rect;
};

class Sprite : public Node {
public:
    static Sprite* create();
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rectInPixels);
    static Sprite* createWithTexture(Texture2D* tex);
    static Sprite* createWithTexture(Texture2D* tex, const Rect& rectInPixels);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);

    ~Sprite() override;
    bool init() override;
    [[nodiscard]] bool initWithFile(const std::string& file);
    [[nodiscard]] bool initWithFile(const std::string& file, const Rect& rectInPixels);
    bool initWithTexture(Texture2D* tex);
    bool initWithTexture(Texture2D* tex, const Rect& rectInPixels);

    // Both reset the rectangle and content size to the whole new image.
    void setTexture(const std::string& file);
    void setTexture(Texture2D* tex);
    Texture2D* getTexture() const { return _texture.get(); }
    void setTextureRect(const Rect& rectInPixels);
    const Rect& getTextureRect() const { return _rect; }

    void setSpriteFrame(SpriteFrame* frame);
    // A new frame of the current texture and rectangle.
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    void setFlippedX(bool f) { _flipX = f; }
    void setFlippedY(bool f) { _flipY = f; }
    bool isFlippedX() const { return _flipX; }
    bool isFlippedY() const { return _flipY; }

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    // Shorthand for setGLProgramState(GLProgramState::getOrCreateWithGLProgram(p)).
    void setGLProgram(GLProgram* p);

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    void updateBlendForTexture();
    // A point of the picture (pixels from its top-left corner) in the content.
    Vec2 toContent(float px, float py) const;
    // The picture's rectangle [l, r) x [top, bottom) through t.
    Quad partQuad(const AffineTransform& t, float l, float r, float top, float bottom, const Color4B& color) const;
    // The picture's cell mesh through a turned or skewed transform.
    void drawTurnedCells(Renderer* renderer, const AffineTransform& t, const CellMesh& mesh, const Color4B& color);

    RefPtr<Texture2D> _texture;
    Rect _rect;
    bool _flipX = false, _flipY = false;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

}  // namespace pb
