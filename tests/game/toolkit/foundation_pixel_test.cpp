// Pixel-exact hit tests on a real off-screen target of the headless EGL
// context, with the game's solid-colour shader.
#include "game/toolkit/PixelCollision.h"

#include <cmath>

#include "engine/renderer/GLProgram.h"
#include "engine/renderer/RenderFixture.h"

using namespace tt::test;

namespace {

// Checks PixelCollision's point and sprite tests against textures built texel by texel, so that
// each expected answer follows from plain geometry. SetUp fetches the singleton once the render
// fixture is up, and the tests place sprites in the scene, ask pc for an answer and compare it
// with the known shape. Several tests also check that a query leaves positions, blending and later
// drawing as expected, since the sprites under test are the ones shown on the screen. TearDown
// drops the singleton, so its buffer and GL state do not pass from one test to the next.
class PixelTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before anything uses the context.
        if (HasFatalFailure()) return;
        pb::FileUtils::getInstance()->setAssetRoot(assetsDir());
        pc = PixelCollision::getInstance();
        // A fatal failure in SetUp keeps the test body from running, so missing GL cannot pass for
        // a row of correct "no hit" answers.
        ASSERT_TRUE(pc->hasGL());
    }
    void TearDown() override {
        // Goes before the base TearDown, while the context its GL objects belong to is still
        // there.
        PixelCollision::destroyInstance();
        RenderTest::TearDown();
    }

    // size × size, opaque white inside a centred disc of `radius`, clear outside.
    static pb::Texture2D* disc(int size, float radius, uint8_t alpha = 255) {
        std::vector<uint8_t> d(static_cast<size_t>(size) * size * 4, 0);
        const float c = size / 2.0f;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The half texel measures from texel centres. For size 32 and radius 14, texel 1
                // of a middle row is 14.5 from the centre and stays clear, while texel 2 is 13.5
                // away and is filled.
                if (std::hypot(x + 0.5f - c, y + 0.5f - c) > radius) continue;
                uint8_t* p = &d[(static_cast<size_t>(y) * size + x) * 4];
                p[0] = p[1] = p[2] = alpha;  // premultiplied
                p[3] = alpha;
            }
        return pb::Texture2D::createWithData(d.data(), size, size, true);
    }
    // Left half opaque white, right half clear (the same on every row).
    static pb::Texture2D* halfWhite(int w, int h) {
        std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int k = 0; k < 4; ++k) d[(static_cast<size_t>(y) * w + x) * 4 + k] = 255;
        return pb::Texture2D::createWithData(d.data(), w, h, true);
    }

    PixelCollision* pc = nullptr;
};

}  // namespace

TEST_F(PixelTest, PointHitsOnlyVisibleTexelsWithRed) {
    auto* half = addSprite(halfWhite(40, 20), 200, 300);  // x 180..220: opaque 180..200
    auto* blue = addSprite(solid(0, 0, 255, 255, 20, 20), 400, 300);
    auto* green = addSprite(solid(0, 255, 0, 255, 20, 20), 500, 300);
    auto* red = addSprite(solid(255, 0, 0, 255, 20, 20), 600, 300);
    struct Case {
        const char* name;
        pb::Sprite* sprite;
        pb::Vec2 point;
        bool hit;
        pb::Vec2 placed;  // where the sprite was put: the test leaves it there
    };
    const Case cases[] = {
        {"opaque white texel", half, {185, 300}, true, {200, 300}},
        {"clear texel of the same sprite", half, {215, 300}, false, {200, 300}},
        {"outside the sprite", half, {260, 300}, false, {200, 300}},
        {"opaque pure blue", blue, {400, 300}, false, {400, 300}},
        {"opaque pure green", green, {500, 300}, false, {500, 300}},
        {"opaque red", red, {600, 300}, true, {600, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only red counts as a hit, so opaque blue and green miss just as a clear texel does.
        EXPECT_EQ(pc->collidesWithPoint(c.sprite, c.point), c.hit);
        EXPECT_EQ(c.sprite->getPosition(), c.placed);
    }
    half->setVisible(false);
    EXPECT_FALSE(pc->collidesWithPoint(half, {185, 300})) << "a hidden sprite has no visible pixel";
}

TEST_F(PixelTest, PointIsTakenInTheParentsSpace) {
    auto* parent = pb::Node::create();
    parent->setPosition(300, 100);
    scene->addChild(parent);
    auto* s = pb::Sprite::createWithTexture(halfWhite(40, 20));
    s->setPosition(50, 50);  // world x 330..370, opaque 330..350
    parent->addChild(s);
    EXPECT_TRUE(pc->collidesWithPoint(s, {35, 50}));
    EXPECT_FALSE(pc->collidesWithPoint(s, {65, 50}));
    // This is the world position of the first point, {35, 50}. Read in the parent's space it lies
    // far outside the sprite, which covers x 30 to 70 there.
    EXPECT_FALSE(pc->collidesWithPoint(s, {335, 150})) << "world coordinates are not the parent's";
    EXPECT_EQ(s->getPosition(), pb::Vec2(50, 50));
}

TEST_F(PixelTest, SpritesCollideOnlyWhereBothHaveVisiblePixels) {
    struct Case {
        const char* name;
        pb::Vec2 a, b;        // centres of two 32 × 32 discs of radius 14
        bool exact, boxes;    // expected pixel-exact and bounding-box answers
        uint8_t alpha = 255;  // of both discs
    };
    // Each box reaches 16 from its centre and each disc 14. At {126, 126} the boxes share a 6 × 6
    // corner, but the centres are about 36.8 apart, more than the 28 at which the discs would
    // meet. At a distance of 32 the boxes share an edge without area, which is no collision. Alpha
    // 10 is too faint for the exact test, while the box test ignores alpha.
    const Case cases[] = {
        {"discs overlap", {100, 100}, {120, 100}, true, true},
        {"boxes overlap only in clear corners", {100, 100}, {126, 126}, false, true},
        {"boxes touch at an edge", {100, 100}, {132, 100}, false, false},
        {"boxes touch at a corner", {100, 100}, {132, 132}, false, false},
        {"far apart", {100, 100}, {400, 400}, false, false},
        {"same place", {100, 100}, {100, 100}, true, true},
        {"faint discs overlap", {100, 100}, {110, 100}, false, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = addSprite(disc(32, 14, c.alpha), c.a.x, c.a.y);
        auto* b = addSprite(disc(32, 14, c.alpha), c.b.x, c.b.y);
        EXPECT_EQ(pc->collidesWithSprite(a, b), c.exact);
        EXPECT_EQ(pc->collidesWithSprite(b, a, true), c.exact) << "order does not matter";
        EXPECT_EQ(pc->collidesWithSprite(a, b, false), c.boxes);
        // Left as found, but with the standard program and premultiplied blending.
        for (auto* s : {a, b}) {
            EXPECT_EQ(s->getGLProgramState()->getGLProgram(), pb::GLProgram::getStandard());
            EXPECT_EQ(s->getBlendFunc().src, pb::BlendFunc::ALPHA_PREMULTIPLIED.src);
            EXPECT_EQ(s->getBlendFunc().dst, pb::BlendFunc::ALPHA_PREMULTIPLIED.dst);
        }
        EXPECT_EQ(a->getPosition(), c.a);
        EXPECT_EQ(b->getPosition(), c.b);
        a->removeFromParent();
        b->removeFromParent();
    }
}

TEST_F(PixelTest, HiddenOrZeroSizedSpriteNeverCollides) {
    auto* a = addSprite(solid(255, 255, 255, 255, 40, 40), 200, 200);
    auto* b = addSprite(solid(255, 255, 255, 255, 40, 40), 210, 210);
    // Proves that the pair collides as placed, so each miss below comes from the one property
    // changed; that property is put back before the next check.
    ASSERT_TRUE(pc->collidesWithSprite(a, b));

    b->setVisible(false);
    EXPECT_FALSE(pc->collidesWithSprite(a, b)) << "nothing of b is drawn";
    b->setVisible(true);

    b->setScale(0);
    EXPECT_FALSE(pc->collidesWithSprite(a, b));
    EXPECT_FALSE(pc->collidesWithSprite(a, b, false));
    b->setScale(1);

    auto* empty = pb::Sprite::create();
    empty->setPosition(200, 200);
    scene->addChild(empty);
    EXPECT_FALSE(pc->collidesWithSprite(a, empty));
    EXPECT_FALSE(pc->collidesWithPoint(empty, {200, 200}));
}

TEST_F(PixelTest, SpritesInMovedParentsAreComparedInWorldSpace) {
    auto* left = pb::Node::create();
    auto* right = pb::Node::create();
    left->setPosition(100, 0);
    right->setPosition(500, 0);
    scene->addChild(left);
    scene->addChild(right);
    auto* a = pb::Sprite::createWithTexture(disc(32, 14));
    auto* b = pb::Sprite::createWithTexture(disc(32, 14));
    a->setPosition(300, 200);  // world 400
    b->setPosition(-90, 200);  // world 410
    left->addChild(a);
    right->addChild(b);
    // The local x values are 390 apart, so only a comparison in world space, 400 against 410,
    // finds the overlap.
    EXPECT_TRUE(pc->collidesWithSprite(a, b));
    b->setPosition(-50, 200);  // world 450: apart
    EXPECT_FALSE(pc->collidesWithSprite(a, b));
    EXPECT_EQ(a->getPosition(), pb::Vec2(300, 200));
}

TEST_F(PixelTest, ReadBufferGrowsToTheLargestOverlapAndScreenDrawsNormallyAfter) {
    auto* a = addSprite(solid(255, 255, 255, 255, 200, 100), 300, 300);
    auto* b = addSprite(solid(255, 255, 255, 255, 200, 100), 350, 320);
    EXPECT_TRUE(pc->collidesWithSprite(a, b));
    const size_t grown = pc->getReader()->getBufferBytes();
    EXPECT_GE(grown, 48000u);  // the 150 × 80 overlap, 4 bytes a pixel
    // This overlap needs only 100 bytes, so an unchanged size shows that the larger buffer is kept
    // and reused.
    b->setPosition(495, 395);  // 5 × 5 overlap
    EXPECT_TRUE(pc->collidesWithSprite(a, b));
    EXPECT_EQ(pc->getReader()->getBufferBytes(), grown) << "the buffer never shrinks";

    pb::Rect r = pc->getIntersection(pb::Rect(0, 0, 100, 50), pb::Rect(60, 20, 100, 100));
    EXPECT_EQ(r, pb::Rect(60, 20, 40, 30));

    // After a point test every colour channel writes again and sprites draw
    // with their own look on the screen.
    auto* green = addSprite(solid(0, 255, 0, 255, 40, 40), 700, 500);
    EXPECT_FALSE(pc->collidesWithPoint(green, {700, 500}));
    a->setVisible(false);
    b->setVisible(false);
    frame();
    EXPECT_TRUE(near(px(700, 500), Px{0, 255, 0, 255})) << px(700, 500)[0] << "," << px(700, 500)[1];
}
