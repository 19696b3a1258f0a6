// What sprites put on screen: placement by position and anchor, scale and
// rotation about the anchor, opacity, tint, z-order, blending, texture rects.
#include "engine/scene/Sprite.h"

#include "engine/renderer/RenderFixture.h"

using namespace pb;
using tt::test::Px;
using tt::test::near;

namespace {

const Px kRed{255, 0, 0, 255};
// What the tests expect a pixel to read where nothing was drawn, alpha 255 included. The
// "outside", zero-opacity, missing-image and invisible checks all rest on this clear colour.
const Px kBlack{0, 0, 0, 255};

// One transform and the pixels that prove it. The points sit a pixel or more off the rectangle's
// edges, so edge rounding cannot decide a case: for x 80..120 the samples are 81 and 118 inside,
// 78 and 122 outside.
struct Placement {
    const char* name;
    Vec2 anchor;
    float scaleX, scaleY, rotation;
    std::vector<std::pair<int, int>> inside, outside;  // device pixels
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class SpritePlacement : public tt::test::RenderTest, public ::testing::WithParamInterface<Placement> {};

// The sprite is 40 x 20 rather than square so that a quarter turn changes which pixels are
// covered: (115, 100) is inside the unrotated centred case but must be black in "rotate90".
TEST_P(SpritePlacement, CoversExactlyTheTransformedRectangle) {
    const Placement& c = GetParam();
    // 40 x 20 red at (100, 100).
    Sprite* s = addSprite(solid(255, 0, 0, 255, 40, 20), 100, 100);
    // The anchor picks which point of the sprite lands on (100, 100); the position itself does not
    // change. Scale and rotation then work about that same point.
    s->setAnchorPoint(c.anchor);
    s->setScale(c.scaleX, c.scaleY);
    s->setRotation(c.rotation);
    frame();
    for (auto [x, y] : c.inside) EXPECT_TRUE(near(px(x, y), kRed)) << c.name << " inside " << x << "," << y;
    for (auto [x, y] : c.outside) EXPECT_TRUE(near(px(x, y), kBlack)) << c.name << " outside " << x << "," << y;
}

// Without rotation the left edge is 100 - anchor.x * 40 * scaleX, and the bottom edge 100 -
// anchor.y * 20 * scaleY. For "scaleX" that gives 100 - 0.5 * 40 * 0.5 = 90. y grows upwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacement,
    ::testing::Values(
        // centre anchor: x 80..120, y 90..110
        Placement{"centre", {0.5f, 0.5f}, 1, 1, 0, {{81, 91}, {118, 108}, {100, 100}}, {{78, 100}, {122, 100}, {100, 88}, {100, 112}}},
        // bottom-left anchor: x 100..140, y 100..120
        Placement{"origin", {0, 0}, 1, 1, 0, {{101, 101}, {138, 118}}, {{98, 110}, {142, 110}, {120, 98}, {120, 122}}},
        // top-right anchor: x 60..100, y 80..100
        Placement{"top-right", {1, 1}, 1, 1, 0, {{61, 81}, {98, 98}}, {{102, 90}, {80, 102}, {58, 90}}},
        // scale 2 about the centre: x 60..140, y 80..120
        Placement{"scale", {0.5f, 0.5f}, 2, 2, 0, {{62, 82}, {138, 118}}, {{58, 100}, {142, 100}, {100, 78}, {100, 122}}},
        // scale x only: x 90..110, y 90..110
        Placement{"scaleX", {0.5f, 0.5f}, 0.5f, 1, 0, {{91, 91}, {108, 108}}, {{88, 100}, {112, 100}}},
        // 90 degrees clockwise about the centre: x 90..110, y 80..120
        Placement{"rotate90", {0.5f, 0.5f}, 1, 1, 90, {{91, 82}, {108, 118}}, {{85, 100}, {115, 100}, {100, 78}, {100, 122}}},
        // 90 degrees clockwise about the bottom-left corner: the long side now
        // runs down from (100, 100): x 100..120, y 60..100
        Placement{"rotate90-origin", {0, 0}, 1, 1, 90, {{102, 62}, {118, 98}}, {{102, 102}, {98, 80}, {122, 80}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each name in the suite to be unique, so "top-right" becomes "top_right". A new case must
        // still differ from the others after this replacement.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

using SpriteDraw = tt::test::RenderTest;

// The three sprites share one white texture, so any difference on screen comes from the sprite's
// own state. White times opacity 128 over black gives 255 * 128 / 255 = 128 per channel.
TEST_F(SpriteDraw, OpacityAndTintScaleTheTexel) {
    Texture2D* white = solid(255, 255, 255, 255, 20, 20);
    addSprite(white, 50, 50)->setOpacity(128);
    addSprite(white, 100, 50)->setColor(Color3B(255, 0, 0));
    Sprite* both = addSprite(white, 150, 50);
    both->setColor(Color3B(0, 255, 0));
    // Tint and opacity multiply: green stays 255 * 64 / 255 = 64, while red and blue are already
    // zero from the tint.
    both->setOpacity(64);
    frame();
    EXPECT_TRUE(near(px(50, 50), Px{128, 128, 128, 255}, 2)) << "half opacity over black";
    EXPECT_TRUE(near(px(100, 50), kRed));
    EXPECT_TRUE(near(px(150, 50), Px{0, 64, 0, 255}, 2));
}

TEST_F(SpriteDraw, OpacityCascadesFromAParentThatAsksForIt) {
    Node* parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    scene->addChild(parent);
    Sprite* s = Sprite::createWithTexture(solid(255, 255, 255, 255, 20, 20));
    s->setPosition(50, 50);
    parent->addChild(s);
    // Set after the child was attached, so the value has to reach an existing child. The plain
    // parent node draws nothing itself; a white pixel would mean the child ignored it.
    parent->setOpacity(0);
    frame();
    EXPECT_TRUE(near(px(50, 50), kBlack));
}

// The pairs stand 200 apart so they cannot cover one another. Within a pair the sprites are
// shifted by 10, so red covers x 80..120, green 90..130, and the sample at 105 lies in both.
TEST_F(SpriteDraw, LocalZOrderThenArrivalThenGlobalZ) {
    Texture2D* red = solid(255, 0, 0, 255, 40, 40);
    Texture2D* green = solid(0, 255, 0, 255, 40, 40);
    Texture2D* blue = solid(0, 0, 255, 255, 40, 40);
    // Pair 1: red has the higher local z although added first.
    addSprite(red, 100, 100)->setLocalZOrder(2);
    addSprite(green, 110, 100)->setLocalZOrder(1);
    // Pair 2: same z, the later one is on top.
    addSprite(red, 300, 100);
    addSprite(green, 310, 100);
    // Pair 3: a global z beats any local order, even from deep in the tree.
    Node* deep = Node::create();
    // Puts the whole branch behind its siblings by local order, so blue can win only through its
    // global z.
    deep->setLocalZOrder(-5);
    scene->addChild(deep);
    Sprite* b = Sprite::createWithTexture(blue);
    b->setPosition(500, 100);
    b->setGlobalZOrder(1);
    deep->addChild(b);
    // Red is both added last and given the highest local z, the strongest claim local order can
    // make against blue.
    addSprite(red, 510, 100)->setLocalZOrder(10);
    frame();
    EXPECT_TRUE(near(px(105, 100), kRed));
    EXPECT_TRUE(near(px(305, 100), Px{0, 255, 0, 255}));
    EXPECT_TRUE(near(px(505, 100), Px{0, 0, 255, 255}));
    EXPECT_TRUE(near(px(525, 100), kRed)) << "the red one still shows where blue is not";
}

TEST_F(SpriteDraw, ChildrenWithNegativeZDrawBehindTheirParent) {
    Sprite* parent = addSprite(solid(255, 0, 0, 255, 40, 40), 100, 100);
    Sprite* behind = Sprite::createWithTexture(solid(0, 255, 0, 255, 40, 40));
    behind->setPosition(30, 20);  // parent's space: overlaps its right half
    parent->addChild(behind, -1);
    Sprite* front = Sprite::createWithTexture(solid(0, 0, 255, 255, 10, 10));
    front->setPosition(5, 5);
    parent->addChild(front, 1);
    frame();
    // The parent's space starts at its lower left corner, (80, 80) on screen. The child at (30,
    // 20) is thus centred on (110, 100) and covers x 90..130: at 110 both overlap, at 125 the
    // parent has ended at 120. The front child is centred on (85, 85).
    EXPECT_TRUE(near(px(110, 100), kRed)) << "parent over the negative-z child";
    EXPECT_TRUE(near(px(125, 100), Px{0, 255, 0, 255})) << "child visible beyond the parent";
    EXPECT_TRUE(near(px(85, 85), Px{0, 0, 255, 255}));
}

TEST_F(SpriteDraw, PngAlphaIsPremultipliedAtLoad) {
    // Half-transparent blue: premultiplied it adds 128 of blue over black;
    // a straight-alpha texel drawn with the premultiplied blend would add 255.
    std::vector<uint8_t> d(16 * 16 * 4);
    for (size_t i = 0; i < d.size(); i += 4) {
        d[i] = 0; d[i + 1] = 0; d[i + 2] = 255; d[i + 3] = 128;
    }
    writePng("half.png", 16, 16, d);
    Sprite* s = Sprite::create("half.png");
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_TRUE(s->getTexture()->hasPremultipliedAlpha());
    s->setPosition(100, 100);
    scene->addChild(s);
    // Over white: 255 * (1 - 128/255) + premultiplied texel.
    auto* bg = LayerColor::create(Color4B(255, 255, 255, 255), 50, 50);
    bg->setPosition(200, 80);
    // Added before the second sprite: with equal local z the later arrival is drawn on top.
    scene->addChild(bg);
    Sprite* s2 = Sprite::create("half.png");
    s2->setPosition(220, 100);
    scene->addChild(s2);
    frame();
    EXPECT_TRUE(near(px(100, 100), Px{0, 0, 128, 255}, 2)) << "got " << px(100, 100)[2];
    // Red and green keep 255 - 128 = 127 of the white; blue gets that 127 plus its own
    // premultiplied 128, which makes 255.
    EXPECT_TRUE(near(px(220, 100), Px{127, 127, 255, 255}, 2));
}

TEST_F(SpriteDraw, AdditiveBlendingAddsColours) {
    Sprite* a = addSprite(solid(255, 0, 0, 255, 40, 40), 100, 100);
    Sprite* b = addSprite(solid(0, 200, 0, 255, 40, 40), 120, 100);
    a->setBlendFunc(BlendFunc::ADDITIVE);
    b->setBlendFunc(BlendFunc::ADDITIVE);
    // With the normal blend the later sprite would hide the earlier one.
    Sprite* c = addSprite(solid(255, 0, 0, 255, 40, 40), 300, 100);
    Sprite* d = addSprite(solid(0, 200, 0, 255, 40, 40), 320, 100);
    (void)c;
    (void)d;
    frame();
    // The sprites cover x 80..120 and 100..140. At 110 both contribute, 255 red plus 200 green; at
    // 90 only the first does, and adding it to black leaves it unchanged.
    EXPECT_TRUE(near(px(110, 100), Px{255, 200, 0, 255}));
    EXPECT_TRUE(near(px(90, 100), kRed));
    EXPECT_TRUE(near(px(310, 100), Px{0, 200, 0, 255}));
}

TEST_F(SpriteDraw, RectangleOfASheetCountsRowsFromTheTop) {
    // 2 x 2 sheet of 8-px cells: red, green / blue, white (top row first).
    const int w = 16;
    std::vector<uint8_t> d(w * w * 4);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &d[(y * w + x) * 4];
            bool right = x >= 8, bottom = y >= 8;
            // White is the bottom right cell, so that cell appears in all three channel tests. For
            // example x = 12, y = 3 is right but not bottom: only green is set.
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
            p[2] = (!right && bottom) || (right && bottom) ? 255 : 0;
            p[3] = 255;
        }
    writePng("sheet.png", w, w, d);
    // Were rows counted from the bottom, the first rectangle would show blue instead of red and
    // the second white instead of green.
    struct Cell {
        Rect rect;
        Px colour;
    } cells[] = {{Rect(0, 0, 8, 8), kRed},
                 {Rect(8, 0, 8, 8), Px{0, 255, 0, 255}},
                 {Rect(0, 8, 8, 8), Px{0, 0, 255, 255}},
                 {Rect(8, 8, 8, 8), Px{255, 255, 255, 255}}};
    float x = 100;
    for (auto& c : cells) {
        Sprite* s = Sprite::create("sheet.png", c.rect);
        // The size is that of the rectangle, not of the 16 x 16 sheet.
        EXPECT_EQ(s->getContentSize(), Size(8, 8));
        s->setScale(4);  // 32 x 32 on screen
        s->setPosition(x, 100);
        scene->addChild(s);
        x += 50;
    }
    frame();
    // Walks the same positions as the placing loop, so both must keep the same start and step. At
    // scale 4 an offset of 12 is 3 texels from the cell's centre, one short of its edge.
    x = 100;
    for (auto& c : cells) {
        // Nearly the whole cell, clear of linear filtering at its edges.
        for (int dx : {-12, 0, 12})
            for (int dy : {-12, 0, 12})
                EXPECT_TRUE(near(px(static_cast<int>(x) + dx, 100 + dy), c.colour, 6))
                    << "cell at " << x << " offset " << dx << "," << dy << " got " << px(static_cast<int>(x) + dx, 100 + dy)[0];
        x += 50;
    }
}

TEST_F(SpriteDraw, FlippingMirrorsTheTexture) {
    // Left half red, right half green.
    std::vector<uint8_t> d(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &d[(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0;
            p[1] = x < 8 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    writePng("halves.png", 16, 16, d);
    Sprite* plain = Sprite::create("halves.png");
    plain->setScale(4);
    plain->setPosition(100, 100);
    scene->addChild(plain);
    Sprite* flipped = Sprite::create("halves.png");
    flipped->setScale(4);
    flipped->setPosition(200, 100);
    flipped->setFlippedX(true);
    scene->addChild(flipped);
    frame();
    // At scale 4 each sprite is 64 wide, and the sample 20 left of centre is 5 texels into the
    // left half: red as stored, green once mirrored.
    EXPECT_TRUE(near(px(80, 100), kRed, 6));
    EXPECT_TRUE(near(px(180, 100), Px{0, 255, 0, 255}, 6));
}

// The sizes 40 x 30, 20 x 10 and 10 x 12 all differ, so a leftover rectangle or size would show.
// No frame is drawn; only the sprite's state matters.
TEST_F(SpriteDraw, SetTextureFromAFileResetsRectAndSize) {
    std::vector<uint8_t> big(40 * 30 * 4, 255), small(10 * 12 * 4, 255);
    writePng("big.png", 40, 30, big);
    writePng("small.png", 10, 12, small);
    Sprite* s = Sprite::create("big.png", Rect(0, 0, 20, 10));
    ASSERT_EQ(s->getContentSize(), Size(20, 10));
    s->setTexture("small.png");
    EXPECT_EQ(s->getContentSize(), Size(10, 12));
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 10, 12));
}

// A failed load still returns a usable sprite, just without a texture. It goes into the scene so
// that the frame has to cope with the null texture.
TEST_F(SpriteDraw, MissingImageGivesAnEmptySpriteThatDrawsNothing) {
    Sprite* s = Sprite::create("nope.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize(), Size(0, 0));
    s->setPosition(100, 100);
    scene->addChild(s);
    frame();
    EXPECT_TRUE(near(px(100, 100), kBlack));
}

TEST_F(SpriteDraw, InvisibleNodesAndTheirChildrenAreSkipped) {
    Sprite* s = addSprite(solid(255, 0, 0, 255, 40, 40), 100, 100);
    Sprite* child = Sprite::createWithTexture(solid(0, 255, 0, 255, 10, 10));
    // Centres the child on (100, 100), the pixel sampled below. Green there would mean the child
    // was drawn despite its hidden parent, red that the parent was.
    child->setPosition(20, 20);
    s->addChild(child);
    s->setVisible(false);
    frame();
    EXPECT_TRUE(near(px(100, 100), kBlack));
}

}  // namespace
