#pragma once
// Off-screen RGBA8888 target. Between begin() and end() every queued command
// goes into the target's own pass, which runs where the target sits in the
// frame's order (or at the next Renderer::flush()). Typical use outside the
// scene pass:
//   rt->beginWithClear(0, 0, 0, 0);
//   node->visit(renderer, AffineTransform::identity(), 0);  // explicit transform
//   rt->end();
//   renderer->flush();
// As a node it shows its texture (like a sprite of the target's size).
#include <cstdint>
#include <vector>

#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

namespace pb {

class Texture2D;
class Sprite;

class RenderTexture : public Node {
public:
    enum class PixelFormat { RGBA8888 };
    // Width and height in points (= pixels: the content scale factor is 1).
    static RenderTexture* create(int w, int h, PixelFormat format = PixelFormat::RGBA8888);
    ~RenderTexture() override;
    [[nodiscard]] bool initWithSize(int w, int h);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // begin with clear + end.
    void clear(float r, float g, float b, float a);

    Texture2D* getTexture() const { return _texture; }
    Sprite* getSprite() const { return _sprite; }
    int getPixelsWide() const { return _w; }
    int getPixelsHigh() const { return _h; }

    // Executes the queued commands, then reads w x h RGBA bytes at (x, y)
    // (bottom-left origin, bottom row first). Zeros without GL.
    std::vector<uint8_t> readPixels(int x, int y, int w, int h);

    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) override;

private:
    void beginImpl(bool clear, float r, float g, float b, float a);
    bool ensureFramebuffer();
    Renderer* renderer() const;

    int _w = 0, _h = 0;
    Texture2D* _texture = nullptr;
    Sprite* _sprite = nullptr;
    GLuint _fbo = 0;
    unsigned _gen = 0;
    bool _open = false;
    Renderer::TargetState _saved;
};

}  // namespace pb
