#pragma once
// Pixel-level hit tests: draws sprites into an off-screen target and reads the
// pixels back. Must run on the rendering thread between frames. Without a GL
// context (logic-only view) the tests fall back to bounding boxes.
#include <cstdint>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"

namespace pb {
class Sprite;
class GLProgram;
class RenderTexture;
class Renderer;
}  // namespace pb

class PixelCollision {
public:
    // Reads readSize pixels at readOrigin from the bound frame buffer when
    // its render command runs.
    class PixelReaderNode : public pb::Node {
    public:
        static PixelReaderNode* create(const pb::Vec2& readOrigin);
        ~PixelReaderNode() override;
        using pb::Node::init;
        bool init(const pb::Vec2& readOrigin);
        void visit(pb::Renderer* renderer, const pb::AffineTransform& parentTransform, uint32_t flags) override;

        void setReadOrigin(const pb::Vec2& o) { readOrigin = o; }
        const pb::Vec2& getReadOrigin() const { return readOrigin; }
        // Grows the buffer when the new area exceeds the old; never shrinks.
        void setReadSize(const pb::Size& s);
        const pb::Size& getReadSize() const { return readSize; }
        uint8_t* getPixelBuffer() const { return pixelBuffer; }
        size_t getBufferBytes() const { return bufferBytes; }

    private:
        void readNow();
        pb::Vec2 readOrigin;
        pb::Size readSize;
        uint8_t* pixelBuffer = nullptr;
        size_t bufferBytes = 0;
    };

    static PixelCollision* getInstance();
    static void destroyInstance();
    virtual ~PixelCollision();

    // Visible (red) pixel of `sprite` at `point` (in the sprite's parent's space).
    bool collidesWithPoint(pb::Sprite* sprite, const pb::Vec2& point);
    bool collidesWithSprite(pb::Sprite* a, pb::Sprite* b, bool pixelExact);
    bool collidesWithSprite(pb::Sprite* a, pb::Sprite* b) { return collidesWithSprite(a, b, true); }
    // Overlap of two world rectangles, in pixels.
    pb::Rect getIntersection(const pb::Rect& r1, const pb::Rect& r2);

    // False on a logic-only view (no GL): the tests then use bounding boxes.
    bool hasGL() const { return target != nullptr; }
    PixelReaderNode* getReader() const { return reader.get(); }

private:
    PixelCollision();
    void drawInto(pb::Sprite* sprite);

    pb::RefPtr<pb::GLProgram> solidProgram;
    pb::RefPtr<pb::RenderTexture> target;
    pb::RefPtr<PixelReaderNode> reader;
    static PixelCollision* s_instance;
};
