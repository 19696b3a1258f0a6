// Partial redraw (Damage.h): a frame is drawn only where its draw list
// changed. The render fixture draws every partially drawn frame whole again
// and compares the two exactly, so each case here is also checked pixel for
// pixel; the cases say which frames may be partial and which must be whole.
#include "engine/renderer/Damage.h"

#include <fstream>
#include <functional>
#include <random>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/RenderFixture.h"
#include "engine/scene/Transition.h"

using namespace pb;

namespace {

// --- the comparison, without GL ------------------------------------------------

const PixelRect kFrame{0, 0, 960, 640};

// White and mapped to the full texture, so squares differ by position and size alone; whatever
// tells two of them apart otherwise has to be passed beside the quad.
Quad square(float x, float y, float w, float h) {
    Quad q;
    setQuadGeometry(q, AffineTransform::identity(), x, y, x + w, y + h);
    setQuadTexCoords(q, 0, 1, 0, 1);
    q.tl.color = q.bl.color = q.tr.color = q.br.color = Color4B(255, 255, 255, 255);
    return q;
}

// One entry of a draw list. The tex value stands for the picture: the same square with another tex
// must count as changed, as in "new texture content".
struct El {
    uint64_t tex;
    float x, y;
};
// Shared by the recorded quads and the expected boxes, so a position is enough to find an
// element's box again.
const float kSide = 40;

// The viewport equals the 960 x 640 design size, so a unit is a pixel. With the margin, an element
// at x = 100 takes the columns from 99 up to, not including, 141.
PixelRect boxOf(const El& e) {
    return quadPixelBox(square(e.x, e.y, kSide, kSide), Rect(0, 0, 960, 640), Size(960, 640), kFrame);
}

// The order of els is the draw order, which the comparison must notice too. Clearing first lets a
// tracker's own list be filled again for a new frame.
void fill(DamageList& l, const std::vector<El>& els) {
    l.clear();
    for (const El& e : els)
        l.add(square(e.x, e.y, kSide, kSide), e.tex, 0, 0, BlendFunc::ALPHA_PREMULTIPLIED, boxOf(e));
}

// Tests the union of the rectangles pixel by pixel, because a box may be split among several of
// them with none holding it whole. Upper edges are exclusive, and a whole region covers whatever
// is asked.
bool covers(const DamageRegion& r, const PixelRect& box) {
    if (r.isWhole()) return true;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            bool in = false;
            for (const PixelRect& d : r.rects()) in = in || (x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1);
            if (!in) return false;
        }
    return true;
}

TEST(DamageList, DamagesWhatChangedInEitherFrameAndNothingElse) {
    // a and b overlap in x 120 to 140 and y 110 to 140, so their order matters; far touches
    // neither. moved keeps a's tex at another place, while retextured keeps its place with another
    // tex.
    const El a{1, 100, 100}, b{2, 120, 110}, far{3, 600, 400}, moved{1, 300, 100}, retextured{9, 100, 100};
    struct Case {
        const char* name;
        std::vector<El> prev, cur;
        // Boxes in damaged must be covered to the last pixel, and those in clean not touched at
        // all. An element partly under another's damage goes in neither list, as a does when b
        // appears over it.
        std::vector<El> damaged, clean;
    };
    const Case cases[] = {
        {"unchanged", {a, b, far}, {a, b, far}, {}, {a, b, far}},
        {"moved", {a, far}, {moved, far}, {a, moved}, {far}},
        {"new texture content", {a, far}, {retextured, far}, {a}, {far}},
        // Same elements, other order: where they overlap the other one is on top.
        {"order swapped", {a, b, far}, {b, a, far}, {a}, {far}},
        {"appears", {a, far}, {a, b, far}, {b}, {far}},
        {"goes", {a, b, far}, {a, far}, {b}, {far}},
        {"two alike, one goes", {a, far, a}, {a, far}, {a}, {far}},
    };
    for (const Case& c : cases) {
        DamageList prev, cur;
        fill(prev, c.prev);
        fill(cur, c.cur);
        DamageRegion r;
        // Damage has to come from both lists: for "moved", the old place at x = 100 must be
        // cleared and the new one at x = 300 drawn.
        DamageList::diff(prev, cur, r);
        EXPECT_FALSE(r.isWhole()) << c.name;
        for (const El& e : c.damaged) EXPECT_TRUE(covers(r, boxOf(e))) << c.name;
        for (const El& e : c.clean) EXPECT_FALSE(r.intersects(boxOf(e))) << c.name;
        // The loops above would pass with stray damage somewhere between the elements; with
        // nothing changed the region must be truly empty.
        if (c.damaged.empty()) {
            EXPECT_TRUE(r.isEmpty()) << c.name;
        }
    }
    // Code in either pass cannot be compared.
    DamageList prev, cur;
    // Both lists hold the same element, so without the setOpaque call below the region would be
    // empty; the mark alone must force a whole redraw.
    fill(prev, {a});
    fill(cur, {a});
    cur.setOpaque();
    DamageRegion r;
    DamageList::diff(prev, cur, r);
    EXPECT_TRUE(r.isWhole());
}

TEST(DamageRegion, KeepsAFewRectanglesCoveringEveryBoxWithNoPixelTwice) {
    // A fixed seed repeats the same boxes on each run, so a failing round can be reproduced by its
    // number.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 900), size(1, 120);
    for (int round = 0; round < 20; ++round) {
        DamageRegion r;
        std::vector<PixelRect> boxes;
        for (int i = 0; i < 12; ++i) {
            // x reaches 900 and y 599, so with sides of up to 120 a box can run past the frame, to
            // 1020 or 719. Clipping cuts that off but leaves at least one pixel, as the corner
            // lies inside.
            const int x = pos(rng), y = pos(rng) % 600;
            boxes.push_back(PixelRect{x, y, x + size(rng), y + size(rng)}.clipped(kFrame));
            r.add(boxes.back());
        }
        // The rectangles are read after finish, and the limits below are asked of its result: at
        // most twice kMaxRects of them, with no two overlapping.
        r.finish();
        ASSERT_LE(r.rects().size(), 2 * DamageRegion::kMaxRects);
        for (const PixelRect& b : boxes) EXPECT_TRUE(covers(r, b)) << "round " << round;
        // Compares each pair once. Where two rectangles overlapped, a blended quad drawn for both
        // would be blended twice and come out wrong.
        for (size_t i = 0; i < r.rects().size(); ++i)
            for (size_t j = i + 1; j < r.rects().size(); ++j)
                EXPECT_FALSE(r.rects()[i].intersects(r.rects()[j])) << "round " << round;
    }
}

TEST(DamageRegion, QuadBoxesRoundOutWithAPixelOfMarginInsideTheFrame) {
    // A 960 x 640 target over a viewport twice its size.
    const Rect viewport(0, 0, 1920, 1280);
    const PixelRect frame{0, 0, 1920, 1280};
    // The scale is 2: x 10.2 to 20.2 becomes 20.4 to 40.4, rounds out to 20 and 41, and the margin
    // makes it 19 and 42. Likewise y 41.4 to 61.4 gives 40 and 63.
    EXPECT_EQ(quadPixelBox(square(10.2f, 20.7f, 10, 10), viewport, Size(960, 640), frame),
              (PixelRect{19, 40, 42, 63}));
    // Off two edges: x -100 to 100 becomes 0 to 101, and y 1260 to 1460 becomes 1259 to 1280. The
    // margin stays on the sides that lie inside the frame and is cut off at its edges.
    EXPECT_EQ(quadPixelBox(square(-50, 630, 100, 100), viewport, Size(960, 640), frame), (PixelRect{0, 1259, 101, 1280}));
    Quad broken = square(0, 0, 10, 10);
    // One corner that is not a number leaves no box to trust, so the answer is the full frame:
    // drawing too much is harmless, while missing a pixel is not.
    broken.br.x = std::nanf("");
    EXPECT_EQ(quadPixelBox(broken, viewport, Size(960, 640), frame), frame);
}

// A first pass of one element at x, with or without a later pass (an
// overlay) drawn over it.
const DamageRegion& frameWith(DamageTracker& t, int age, float x, bool overlay, DamageTracker::PassState s = {}) {
    // The order matters: beginFrame, fill the list, firstPass, then the later list and laterPass,
    // and endFrame last. The region is asked for before the overlay's list is filled, so what it
    // must cover there comes from earlier frames.
    t.beginFrame(age, 960, 640, true, Renderer::kFramesKept);
    fill(t.list(), {{1, x, 100}});
    const DamageRegion& r = t.firstPass(s);
    if (overlay) {
        // Placed at (700, 500), away from the first pass's element, so damage at this box can be
        // told from damage the element causes.
        fill(t.laterList(), {{5, 700, 500}});
        t.laterPass();
    }
    t.endFrame();
    return r;
}

TEST(DamageTracker, RedrawsWhatChangedSinceTheFrameTheSurfaceHolds) {
    struct Case {
        const char* name;
        // How many frames old the surface's contents are: 1 means it holds the previous frame, and
        // 0 that nothing is known of it.
        int age;
        bool whole;
        std::vector<float> damagedAt;  // x of elements whose box must be drawn
    };
    // Frames with the element at x = 100, 200, 300, then 400.
    const Case cases[] = {
        {"age unknown", 0, true, {}},
        {"the last frame", 1, false, {300, 400}},
        {"two frames ago", 2, false, {200, 300, 400}},
        {"older than kept", Renderer::kFramesKept + 1, true, {}},
    };
    for (const Case& c : cases) {
        DamageTracker t;
        // These frames build the history, and their regions are ignored. With age 2 the surface
        // then holds the frame with x = 200, so 200, 300 and 400 need drawing.
        for (float x : {100.0f, 200.0f, 300.0f}) frameWith(t, c.age, x, false);
        // Copied, because the helper hands back a reference and the tracker goes on to other
        // frames.
        DamageRegion r = frameWith(t, c.age, 400, false);
        EXPECT_EQ(r.isWhole(), c.whole) << c.name;
        for (float x : c.damagedAt) EXPECT_TRUE(covers(r, boxOf({1, x, 100}))) << c.name << " x " << x;
        // The element left x = 100 before the frame the surface holds, in both partial cases, so
        // drawing there would be wasted work.
        if (!c.whole) {
            EXPECT_FALSE(r.intersects(boxOf({1, 100, 100}))) << c.name;
        }
    }
    // Where the last frame's overlay drew, the first pass is drawn again.
    DamageTracker t;
    // The element stays at x = 100 in both frames, so damage at the overlay's box can come from
    // nothing but the overlay that went away.
    frameWith(t, 1, 100, true);
    DamageRegion r = frameWith(t, 1, 100, false);
    EXPECT_TRUE(covers(r, boxOf({5, 700, 500})));
    EXPECT_FALSE(r.intersects(boxOf({1, 100, 100})));
    // Another projection, clear colour or mask: nothing compares.
    DamageTracker::PassState other;
    // A single differing component of the clear colour is enough to stop the comparison.
    other.clear[0] = 1;
    EXPECT_TRUE(frameWith(t, 1, 100, false, other).isWhole());
    // The frame before now has the same state, so comparing resumes at once: a change of state
    // costs one whole frame, not a run of them.
    EXPECT_FALSE(frameWith(t, 1, 100, false, other).isWhole());
}

// --- on the GL frame buffer -------------------------------------------------------

class PartialRedraw : public tt::test::RenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a scene that may not be there.
        if (HasFatalFailure()) return;
        // Opaque and below the rest, it gives the colour (30, 60, 90) that the tests expect
        // wherever something has gone.
        auto* back = LayerColor::create(Color4B(30, 60, 90, 255), 960, 640);
        scene->addChild(back, -10);
        // Something blended that stays put everywhere, to be drawn again
        // exactly where the damage is.
        RefPtr<Texture2D> soft(solid(100, 50, 0, 128, 64, 64));
        // Scaled to 160 wide and set 150 apart, neighbours overlap, so a wrong redraw order or a
        // double blend would show. Even turned they stay above y = 200, clear of the pixels
        // checked at y = 100.
        for (int i = 0; i < 6; ++i) {
            Sprite* s = addSprite(soft.get(), 80.0f + i * 150, 320);
            s->setScale(2.5f);
            s->setRotation(i * 11.0f);
        }
    }
    // Frames until the scene has settled: the next one changes nothing.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    // A sprite in this case's own node.
    Sprite* put(Texture2D* tex, float x, float y) {
        // The sprite goes under holder, which must be set before the call; removing that one node
        // then clears away a case's sprites.
        auto* s = Sprite::createWithTexture(tex);
        s->setPosition(x, y);
        holder->addChild(s);
        return s;
    }
    bool whole() { return renderer()->wasDrawnWhole(); }
    double damage() { return renderer()->getDamagePixels(); }
    Node* holder = nullptr;
};

TEST_F(PartialRedraw, DrawsOnlyWhatChangedAndGetsItRight) {
    // The output depends on u_red and the texture's alpha but not on the vertex colour, so the
    // change of uniform is visible in nothing the quad itself carries.
    const char* tintFsh = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_red;
void main() {
    gl_FragColor = vec4(u_red, 0.0, 0.0, 1.0) * texture2D(u_texture, v_texCoord).a;
}
)";
    std::ofstream(dir + "tint.fsh") << tintFsh;
    struct Case {
        const char* name;
        // Builds what the change acts on; returns the change.
        std::function<std::function<void()>(PartialRedraw&)> setUp;
        int x, y;       // a pixel the change shows at
        tt::test::Px want;
    };
    const Case cases[] = {
        {"a sprite moves",
         [](PartialRedraw& t) {
             // 30 wide, it goes from x 185-215 to 245-275. The two places do not touch, so both
             // need damage.
             Sprite* s = t.put(solid(255, 0, 0, 255, 30, 30), 200, 100);
             return std::function<void()>([s] { s->setPosition(260, 100); });
         },
         260, 100, {255, 0, 0, 255}},
        {"the same texture gets new pixels",
         [](PartialRedraw& t) {
             Texture2D* tex = solid(255, 0, 0, 255, 30, 30);
             t.put(tex, 200, 100);
             // The sprite, its quad and the texture object stay the same; the new contents alone
             // must cause the damage.
             return std::function<void()>([tex] {
                 std::vector<uint8_t> blue(30 * 30 * 4);
                 for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
                 ASSERT_TRUE(tex->initWithData(blue.data(), 30, 30, true));
             });
         },
         200, 100, {0, 0, 255, 255}},
        // The driver may give the new texture the old one's name.
        {"a texture is deleted and another made in its place",
         [](PartialRedraw& t) {
             Sprite* s = t.put(solid(255, 0, 0, 255, 30, 30), 200, 100);
             return std::function<void()>([s] {
                 s->setTexture(nullptr);  // the red one is deleted here
                 RefPtr<Texture2D> green(solid(0, 255, 0, 255, 30, 30));
                 s->setTexture(green.get());
                 s->setTextureRect(Rect(0, 0, 30, 30));
             });
         },
         200, 100, {0, 255, 0, 255}},
        {"two overlapping sprites swap places in z",
         [](PartialRedraw& t) {
             // Red covers x 185 to 215 and blue 195 to 225, so the pixel at 205 lies in both.
             // Blue, added later, is on top until red's z order rises to 5; no quad moves.
             Sprite* red = t.put(solid(255, 0, 0, 255, 30, 30), 200, 100);
             t.put(solid(0, 0, 255, 255, 30, 30), 210, 100);
             return std::function<void()>([red] { red->setLocalZOrder(5); });
         },
         205, 100, {255, 0, 0, 255}},
        {"something appears",
         [](PartialRedraw& t) {
             Sprite* s = t.put(solid(255, 0, 0, 255, 30, 30), 200, 100);
             s->setVisible(false);
             return std::function<void()>([s] { s->setVisible(true); });
         },
         200, 100, {255, 0, 0, 255}},
        {"something goes",
         [](PartialRedraw& t) {
             Sprite* s = t.put(solid(255, 0, 0, 255, 30, 30), 200, 100);
             return std::function<void()>([s] { s->setVisible(false); });
         },
         200, 100, {30, 60, 90, 255}},
        {"a label's text changes (a new picture of the same size)",
         [](PartialRedraw& t) {
             Sprite* s = t.put(solid(255, 255, 255, 255, 60, 12), 200, 100);
             return std::function<void()>([s] { s->setTexture(solid(255, 255, 0, 255, 60, 12)); });
         },
         200, 100, {255, 255, 0, 255}},
        {"a uniform changes",
         [](PartialRedraw& t) {
             Sprite* s = t.put(solid(255, 255, 255, 255, 30, 30), 200, 100);
             s->setGLProgramState(GLProgramState::create(GLProgram::createWithFragmentFilename("tint.fsh")));
             // Set before the scene settles, so that the quiet frame already has a value and the
             // later step from 0.2 to 1.0 is the one difference.
             s->getGLProgramState()->setUniformFloat("u_red", 0.2f);
             return std::function<void()>([s] { s->getGLProgramState()->setUniformFloat("u_red", 1.0f); });
         },
         200, 100, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (holder) holder->removeFromParent();
        holder = Node::create();
        scene->addChild(holder);
        std::function<void()> change = c.setUp(*this);
        settle();
        // With nothing changed, not even a draw call may be made. This also proves the scene has
        // settled, without which the damage measured after the change would mean little.
        frame();
        EXPECT_FALSE(whole());
        EXPECT_EQ(damage(), 0) << "nothing changed";
        EXPECT_EQ(renderer()->getDrawCalls(), 0u);
        // Read after the quiet frame: the count going up by exactly one shows that the changed
        // frame really was compared with a whole redraw.
        const unsigned checked = renderer()->getCheckedFrames();
        change();
        frame();
        EXPECT_FALSE(whole());
        EXPECT_GT(damage(), 0);
        // The limit is 30,720 pixels. The moving sprite, the widest change, needs about two boxes
        // of 32 x 32, some 2,000 pixels.
        EXPECT_LT(damage(), 0.05 * 960 * 640) << "only around the change";
        EXPECT_EQ(renderer()->getCheckedFrames(), checked + 1);
        EXPECT_TRUE(tt::test::near(px(c.x, c.y), c.want, 2));
    }
}

TEST_F(PartialRedraw, DrawsWholeWhatCannotBeCompared) {
    struct Case {
        const char* name;
        std::function<void(Renderer*)> change;
    };
    const Case cases[] = {
        {"a custom command", [](Renderer* r) { r->addCustom(0, [] {}); }},
        {"partial redraw turned off", [](Renderer* r) { r->setPartialRedraw(false); }},
        {"hidden-surface removal turned off", [](Renderer* r) { r->setHideCovered(false); }},
        {"drawn into the frame buffer between frames", [](Renderer* r) { r->clear(1, 1, 1, 1); }},
        {"frames forgotten", [](Renderer* r) { r->forgetFrames(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        frame();
        // Makes sure the frame before was partial, so that the whole one after it is owed to the
        // change.
        ASSERT_FALSE(whole());
        c.change(renderer());
        frame();
        EXPECT_TRUE(whole());
        EXPECT_NEAR(damage(), 960.0 * 640, 1);
        // The two switches outlast a frame, so they are put back for the next case, whose own
        // check needs partial frames again.
        renderer()->setPartialRedraw(true);
        renderer()->setHideCovered(true);
    }
    // While a pass has code in it, every frame is drawn whole.
    settle();
    // The command is queued anew before each frame, as it lasts for one; the second round has code
    // in the previous frame as well as in its own.
    for (int i = 0; i < 2; ++i) {
        renderer()->addCustom(0, [] {});
        frame();
        EXPECT_TRUE(whole());
    }
}

// A cover that moved is held back while frames are compared (what it would
// cut stays the same quads); drawn whole, it hides as much as a still one.
TEST_F(PartialRedraw, AMovingCoverHidesWhatIsUnderItWhenFramesAreDrawnWhole) {
    auto* cover = LayerColor::create(Color4B(255, 0, 0, 255), 200, 200);
    cover->setPosition(200, 200);
    scene->addChild(cover);
    renderer()->setCountFill(true);
    // Moves the cover after settling, so the frame measured is the one where it differs from the
    // last, and resets the counts so the settling frames are left out.
    auto fillOf = [&](bool partial, bool move) {
        renderer()->setPartialRedraw(partial);
        settle();
        if (move) cover->setPosition(cover->getPosition().x + 40, 200);
        renderer()->resetStats();
        frame();
        return renderer()->getFillPixels();
    };
    const double still = fillOf(false, false);
    EXPECT_NEAR(fillOf(false, true), still, 200.0) << "the background is cut around the moved cover";
    // The bound is 20,000 pixels, half the cover's area: far more than the 200 allowed above, so
    // cutting and holding back cannot be confused.
    EXPECT_GT(fillOf(true, true), still + 0.5 * 200 * 200) << "held back while compared";
    renderer()->setCountFill(false);
    renderer()->setPartialRedraw(true);
}

TEST_F(PartialRedraw, AFadeBetweenScenesIsRightInEveryFrame) {
    settle();
    Scene* next = Scene::create();
    auto* back = LayerColor::create(Color4B(200, 180, 20, 255), 960, 640);
    next->addChild(back);
    Sprite* s = Sprite::createWithTexture(solid(0, 0, 255, 255, 50, 50));
    s->setPosition(480, 320);
    next->addChild(s);
    director()->replaceScene(TransitionFade::create(0.5, next));
    // Taken before the first frame of the fade, so a mismatch in any of the 25 frames raises it.
    const unsigned mismatches = renderer()->getCheckMismatches();
    for (int i = 0; i < 25; ++i) {
        frame();
        // Moves the sprite late in the run, so the remaining frames have a real change to draw in
        // the new scene.
        if (i == 20) s->setPosition(500, 320);
    }
    EXPECT_EQ(renderer()->getCheckMismatches(), mismatches);
    EXPECT_FALSE(whole()) << "the fade is over: the next scene draws partially";
    EXPECT_TRUE(tt::test::near(px(500, 320), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(tt::test::near(px(100, 100), {200, 180, 20, 255}, 2));
}

TEST_F(PartialRedraw, AGameCaptureHasNoneOfTheOverlayItWasDrawnUnder) {
    auto* overlay = Node::create();
    auto* strip = LayerColor::create(Color4B(0, 0, 255, 255), 960, 100);
    strip->setPosition(0, 540);
    overlay->addChild(strip);
    director()->setOverlay(overlay);
    Sprite* s = addSprite(solid(255, 0, 0, 255, 30, 30), 200, 100);
    settle();
    // A capture of the game draws the overlay after the game, apart; the
    // second in a row starts on a frame buffer with the overlay drawn over
    // the game it compares with.
    for (float x : {230.0f, 260.0f}) {
        SCOPED_TRACE(x);
        s->setPosition(x, 100);
        // The capture is asked for first and made by the next frame, so the file can be read once
        // that frame has returned.
        pb::captureScreen([](bool, const std::string&) {}, "game.png", CaptureOf::Game);
        frame();
        if (x == 260) {
            EXPECT_FALSE(whole());
        }
        Image img;
        ASSERT_TRUE(img.initWithFile(dir + "game.png"));
        // Image rows run from the top, so row 5 lies at about y = 635, inside the strip's 540 to
        // 640. Finding the backdrop's colour there proves the strip was left out.
        const uint8_t* top = img.pixel(480, 5);
        EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{30, 60, 90}));
        // Turns the scene's y = 100, counted from the bottom, into the image's row 540.
        const uint8_t* moved = img.pixel(static_cast<int>(x), 640 - 100);
        EXPECT_EQ((std::array<int, 3>{moved[0], moved[1], moved[2]}), (std::array<int, 3>{255, 0, 0}));
        EXPECT_TRUE(tt::test::near(px(480, 635), {0, 0, 255, 255})) << "the screen shows it";
    }
    frame();
    EXPECT_TRUE(tt::test::near(px(480, 635), {0, 0, 255, 255}));
    // Nothing in the game changes here, yet the strip's area must be drawn again to bring back the
    // backdrop it hid.
    director()->setOverlay(nullptr);
    frame();
    EXPECT_TRUE(tt::test::near(px(480, 635), {30, 60, 90, 255}));
}

}  // namespace
