// A turned (rotated, skewed, or inside a turned parent) sprite of a compiled
// picture draws the watertight mesh of its non-empty cells, and puts on
// screen what the whole picture drawn as one quad does, pixel by pixel: no
// crack between pieces, only the last-bit rounding of filtering.
#include "engine/scene/Sprite.h"

#include <cmath>

#include "engine/renderer/RenderFixture.h"

using namespace pb;

namespace {

constexpr int kW = 320, kH = 256;
constexpr int kMargin = 3;  // clear pixels all round

// Cells of 16 px left empty: holes moving from row to row, so that the runs of
// neighbouring rows end at different columns.
bool holeCell(int cellX, int cellY) {
    return cellY >= 1 && cellY <= 8 && (cellX == 2 + cellY || cellX == 12 - cellY / 2);
}
// A pixel of a hole (or the pixel of margin round it that filtering reads), or
// of a clear wedge at the top right whose edge steps from row to row.
bool hole(int x, int y) {
    if (x - y > 40) return true;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (holeCell((x + dx) / 16, (y + dy) / 16)) return true;
    return false;
}

// Straight alpha. Opaque: a gradient with dark lines on the cell edges (a gap
// between pieces would show there), except for the holes; a soft disc.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> d(static_cast<size_t>(kW) * kH * 4, 0);
    for (int y = kMargin; y < kH - kMargin; ++y)
        for (int x = kMargin; x < kW - kMargin; ++x) {
            uint8_t* p = &d[(static_cast<size_t>(y) * kW + x) * 4];
            if (!hole(x, y)) {
                const bool line = x % 16 == 0 || x % 16 == 15 || y % 16 == 0 || y % 16 == 15;
                p[0] = line ? 30 : static_cast<uint8_t>(x);
                p[1] = line ? 20 : static_cast<uint8_t>(y + 60);
                p[2] = line ? 60 : 150;
                p[3] = 255;
            }
            const float dx = x - 150.0f, dy = y - 120.0f, r = std::sqrt(dx * dx + dy * dy);
            if (r < 30) {
                p[0] = 250;
                p[1] = 200;
                p[2] = 40;
                p[3] = static_cast<uint8_t>(r < 20 ? 255 : (30 - r) * 25);
            }
        }
    return d;
}

// Flat opaque green with holes, for finding cracks over a magenta ground.
std::vector<uint8_t> slab() {
    std::vector<uint8_t> d(static_cast<size_t>(kW) * kH * 4, 0);
    for (int y = kMargin; y < kH - kMargin; ++y)
        for (int x = kMargin; x < kW - kMargin; ++x) {
            if (hole(x, y)) continue;
            uint8_t* p = &d[(static_cast<size_t>(y) * kW + x) * 4];
            p[1] = 200;
            p[3] = 255;
        }
    return d;
}

// A full-screen ground that is not marked opaque, so blending shows.
Texture2D* ground(bool flat) {
    std::vector<uint8_t> d(960 * 640 * 4);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 960; ++x) {
            uint8_t* p = &d[(static_cast<size_t>(y) * 960 + x) * 4];
            p[0] = flat ? 255 : static_cast<uint8_t>(x / 4);
            p[1] = flat ? 0 : static_cast<uint8_t>(y / 3);
            p[2] = flat ? 255 : static_cast<uint8_t>((x + y) / 7);
            p[3] = 255;
        }
    return Texture2D::createWithData(d.data(), 960, 640, true);
}

struct Pose {
    explicit Pose(const char* n) : name(n) {}
    Pose& turn(float deg) { return rotation = deg, *this; }
    Pose& at(float x, float y) { return pos = Vec2(x, y), *this; }
    Pose& scale(float x, float y) { return scaleX = x, scaleY = y, *this; }
    Pose& flip(bool x, bool y) { return flipX = x, flipY = y, *this; }
    Pose& tint(const Color3B& c) { return color = c, *this; }
    Pose& fade(uint8_t o) { return opacity = o, *this; }
    Pose& blending(const BlendFunc& b) { return blend = b, *this; }
    Pose& skewed(float k) { return skew = k, *this; }
    Pose& inTurnedParent(float deg) { return parentRotation = deg, *this; }
    Pose& drawnWhole() { return meshed = false, *this; }

    const char* name;
    Vec2 pos = Vec2(480, 320);
    float rotation = 0, scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;
    Color3B color = Color3B(255, 255, 255);
    uint8_t opacity = 255;
    BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
    float skew = 0;            // x += skew * y, after the node's own transform
    float parentRotation = 0;  // inside a turned (and scaled) parent
    bool meshed = true;  // else so small that the one quad costs less
};

struct Shot {
    std::vector<uint8_t> frame;
    double fill = 0;  // the sprite's own
};

class TurnedCellSprite : public tt::test::RenderTest {
protected:
    void SetUp() override {
        tt::test::RenderTest::SetUp();
        if (HasFatalFailure()) return;
        // The same pixels twice: as a plain file (no cell table, drawn whole)
        // and compiled (with one).
        const std::vector<uint8_t> art = picture(), flat = slab();
        writePng("whole.png", kW, kH, art);
        writePng("slab-whole.png", kW, kH, flat);
        compiled = compilePicture("cells.png", kW, kH, art) && compilePicture("slab-cells.png", kW, kH, flat);
    }

    Shot draw(const std::string& file, const Pose& p, Texture2D* back) {
        scene->removeAllChildren();
        addSprite(back, 480, 320);
        Sprite* s = Sprite::create(file);
        EXPECT_NE(s, nullptr);
        if (!s) return {};
        s->setRotation(p.rotation);
        s->setScale(p.scaleX, p.scaleY);
        s->setFlippedX(p.flipX);
        s->setFlippedY(p.flipY);
        s->setColor(p.color);
        s->setOpacity(p.opacity);
        s->setBlendFunc(p.blend);
        if (p.skew != 0) s->setAdditionalTransform(AffineTransform::make(1, 0, p.skew, 1, 0, 0));
        if (p.parentRotation != 0) {
            Node* parent = Node::create();
            parent->setPosition(p.pos);
            parent->setRotation(p.parentRotation);
            parent->setScale(1.3f, 0.8f);
            parent->addChild(s);
            s->setRotation(p.rotation);
            scene->addChild(parent);
        } else {
            s->setPosition(p.pos);
            scene->addChild(s);
        }
        renderer()->setCountFill(true);
        renderer()->setHideCovered(false);  // the sprite's whole fill, whatever it hides
        frame();
        Shot shot{frameBuffer(), renderer()->getFillPixels() - 960.0 * 640};
        renderer()->setCountFill(false);
        renderer()->setHideCovered(true);
        return shot;
    }

    bool compiled = false;
};

struct Difference {
    int worst = 0;
    size_t overOne = 0;  // pixels more than one step apart
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int m = 0;
        for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(int(a[i + c]) - int(b[i + c])));
        d.worst = std::max(d.worst, m);
        d.overOne += m > 1;
    }
    return d;
}

}  // namespace

TEST_F(TurnedCellSprite, DrawsWhatTheWholePictureDrawsAtEveryTurn) {
    if (!compiled) GTEST_SKIP() << "no picture tool";
    ASSERT_FALSE(TextureCache::getInstance()->addImage("cells.png")->getTurnedCellMesh(false).empty())
        << "the compiler wrote a table, and the picture's edge is clear";
    Texture2D* back = ground(false);
    back->retain();
    const Pose poses[] = {
        Pose("half a degree").turn(0.5f),
        Pose("45 degrees").turn(45),
        Pose("89.9 degrees").turn(89.9f),
        Pose("a quarter turn").turn(90),
        Pose("a half turn").turn(180),
        Pose("skewed").skewed(0.35f),
        Pose("turned and flipped across").turn(30).flip(true, false),
        Pose("turned and flipped upside down").turn(-20).flip(false, true),
        Pose("turned, 0.37 times").turn(12).scale(0.37f, 0.37f).drawnWhole(),
        Pose("turned, 0.9 times").turn(-12).scale(0.9f, 0.9f),
        Pose("turned, 2.5 times").turn(7).scale(2.5f, 2.5f),
        Pose("turned at a sub-pixel place").turn(3).at(480.37f, 320.71f),
        Pose("turned, partly off screen").turn(15).at(40, 600).scale(1.6f, 1.6f),
        Pose("turned and tinted").turn(20).tint(Color3B(255, 150, 80)),
        Pose("turned and faded").turn(-40).fade(130),
        Pose("turned, additive").turn(60).blending(BlendFunc::ADDITIVE),
        Pose("in a turned parent").turn(10).inTurnedParent(25),
    };
    for (const Pose& p : poses) {
        const Shot whole = draw("whole.png", p, back), cells = draw("cells.png", p, back);
        ASSERT_EQ(whole.frame.size(), cells.frame.size()) << p.name;
        const Difference d = compare(whole.frame, cells.frame);
        // Pieces interpolate their coordinates afresh: a filter weight may
        // round a step apart at a sharp edge. A crack, or a piece sampling the
        // wrong texels, would differ by far more.
        EXPECT_LE(d.worst, 2) << p.name << ": " << d.overOne << " pixels more than a step apart";
        if (p.meshed) {
            EXPECT_LT(cells.fill, whole.fill * 0.9) << p.name << ": the clear cells are not drawn";
        } else {
            EXPECT_NEAR(cells.fill, whole.fill, 1) << p.name;
            EXPECT_EQ(d.worst, 0) << p.name;
        }
    }
    back->release();
}

// Opaque green with holes over magenta, turned through many angles, places
// and sizes: wherever the whole picture shows its green, so does the mesh; a
// pixel falling between two pieces would show the ground.
TEST_F(TurnedCellSprite, NoGroundShowsBetweenItsPieces) {
    if (!compiled) GTEST_SKIP() << "no picture tool";
    Texture2D* back = ground(true);
    back->retain();
    size_t checked = 0;
    for (int i = 0; i < 40; ++i) {
        const float size = 0.9f + 0.05f * (i % 9);
        const Pose p = Pose("sweep")
                           .turn(0.5f + i * 9.13f)
                           .at(480 + 0.1f * (i % 7), 320 + 0.13f * (i % 5))
                           .scale(size, size * (i % 4 ? 1.0f : 1.7f))
                           .skewed(i % 5 == 0 ? 0.2f : 0);
        const Shot whole = draw("slab-whole.png", p, back), cells = draw("slab-cells.png", p, back);
        ASSERT_EQ(whole.frame.size(), cells.frame.size());
        size_t ground = 0;
        for (size_t k = 0; k + 3 < whole.frame.size(); k += 4) {
            const uint8_t* w = &whole.frame[k];
            if (!(w[0] == 0 && w[1] == 200 && w[2] == 0)) continue;  // not wholly inside the green
            ++checked;
            const uint8_t* c = &cells.frame[k];
            if (c[0] > 1 || c[2] > 1 || std::abs(int(c[1]) - 200) > 1) ++ground;
        }
        EXPECT_EQ(ground, 0u) << "at " << p.rotation << " degrees, scale " << p.scaleX << " x " << p.scaleY;
        EXPECT_LT(cells.fill, whole.fill) << p.rotation;
    }
    EXPECT_GT(checked, 40u * 10000) << "the green covered the screen's middle";
    back->release();
}

// A turned picture whose content reaches its edge keeps the single quad: the
// mesh's outer vertices could take or leave a pixel of that edge.
TEST_F(TurnedCellSprite, APictureReachingItsEdgeIsDrawnWholeWhenTurned) {
    std::vector<uint8_t> art = picture();
    for (int y = 40; y < 60; ++y) art[(static_cast<size_t>(y) * kW) * 4 + 3] = 255;  // the left edge
    writePng("edge-whole.png", kW, kH, art);
    if (!compilePicture("edge-cells.png", kW, kH, art)) GTEST_SKIP() << "no picture tool";
    Texture2D* t = TextureCache::getInstance()->addImage("edge-cells.png");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->getCellParts().empty()) << "upright, it still draws its cells";
    EXPECT_TRUE(t->getTurnedCellMesh(false).empty());
    Texture2D* back = ground(false);
    back->retain();
    const Pose p = Pose("turned").turn(25);
    const Shot whole = draw("edge-whole.png", p, back), cells = draw("edge-cells.png", p, back);
    EXPECT_EQ(compare(whole.frame, cells.frame).worst, 0);
    EXPECT_NEAR(cells.fill, whole.fill, 1);
    back->release();
}
