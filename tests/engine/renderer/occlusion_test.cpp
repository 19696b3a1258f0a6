// Hidden-surface removal: what later opaque quads cover is left out or cut to
// what shows, and nothing that shows is ever removed (colour and opacity,
// blending, programs, render targets, custom commands and fades all drawn
// exactly as without it).
#include "engine/renderer/Occlusion.h"

#include <cstring>
#include <functional>

#include "engine/renderer/GLProgram.h"
#include "engine/renderer/RenderFixture.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/scene/Transition.h"

using namespace pb;

namespace {

// An axis-aligned quad over [x0, x1] x [y0, y1] with texture coordinates
// running 0..1 left to right and top to bottom.
Quad rectQuad(float x0, float y0, float x1, float y1) {
    Quad q;
    q.tl = {x0, y1, Color4B(255, 255, 255, 255), 0, 0};
    q.bl = {x0, y0, Color4B(255, 255, 255, 255), 0, 1};
    q.tr = {x1, y1, Color4B(255, 255, 255, 255), 1, 0};
    q.br = {x1, y0, Color4B(255, 255, 255, 255), 1, 1};
    return q;
}

// The same quad turned by a few degrees about its centre.
Quad turned(const Quad& q, float degrees) {
    const float cx = (q.bl.x + q.tr.x) / 2, cy = (q.bl.y + q.tr.y) / 2, a = degrees * 3.14159265f / 180;
    Quad r = q;
    for (V2F_C4B_T2F* v : {&r.tl, &r.bl, &r.tr, &r.br}) {
        const float x = v->x - cx, y = v->y - cy;
        v->x = cx + x * std::cos(a) - y * std::sin(a);
        v->y = cy + x * std::sin(a) + y * std::cos(a);
    }
    return r;
}

float area(const Quad& q) { return std::abs((q.br.x - q.bl.x) * (q.tl.y - q.bl.y)); }

}  // namespace

TEST(Occlusion, QuadsUnderACoverGoAndPartlyCoveredOnesAreCutToWhatShows) {
    const Rect screen(0, 0, 960, 640);
    Occlusion occ(&screen);
    occ.addCover(rectQuad(100, 100, 500, 400));
    std::vector<Quad> out;

    occ.visibleParts(rectQuad(200, 200, 300, 300), out);
    EXPECT_TRUE(out.empty()) << "inside the cover";
    occ.visibleParts(rectQuad(100, 100, 500, 400), out);
    EXPECT_TRUE(out.empty()) << "edges along the cover's take the same pixels";
    occ.visibleParts(turned(rectQuad(200, 200, 300, 300), 20), out);
    EXPECT_TRUE(out.empty()) << "turned, well inside";
    occ.visibleParts(rectQuad(-50, 450, 40, 500), out);
    EXPECT_EQ(out.size(), 1u) << "beside the cover: kept as it is";
    out.clear();
    occ.visibleParts(rectQuad(-300, 700, -10, 900), out);
    EXPECT_TRUE(out.empty()) << "wholly off the target";

    // Half under the cover: cut, and the parts sample as the whole quad did.
    const Quad whole = rectQuad(300, 0, 700, 200);  // covered where x < 500 and y > 100
    occ.visibleParts(whole, out);
    ASSERT_FALSE(out.empty());
    float shown = 0;
    for (const Quad& p : out) {
        shown += area(p);
        for (const V2F_C4B_T2F& v : {p.tl, p.bl, p.tr, p.br}) {
            EXPECT_NEAR(v.u, (v.x - 300) / 400, 1e-5f);
            EXPECT_NEAR(v.v, (200 - v.y) / 200, 1e-5f);
            EXPECT_FALSE(v.x > 100 && v.x < 500 && v.y > 100 && v.y < 400) << "a corner under the cover";
        }
    }
    EXPECT_FLOAT_EQ(shown, 400 * 200 - 200 * 100);

    // A turned quad that only reaches the cover's edge may take a pixel there
    // the cover leaves; small quads are never cut (cheaper to draw whole).
    out.clear();
    occ.visibleParts(turned(rectQuad(420, 300, 500, 380), 45), out);
    EXPECT_EQ(out.size(), 1u);
    out.clear();
    occ.visibleParts(rectQuad(490, 200, 505, 210), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(area(out[0]), 15 * 10);

    occ.reset();
    out.clear();
    occ.visibleParts(rectQuad(200, 200, 300, 300), out);
    EXPECT_EQ(out.size(), 1u) << "after a reset nothing hides it";

    // A slightly turned cover (a swaying opaque picture) hides the upright
    // box that fits inside it, and nothing near its corners.
    occ.addCover(turned(rectQuad(100, 100, 500, 400), 3));
    out.clear();
    occ.visibleParts(rectQuad(200, 200, 400, 300), out);
    EXPECT_TRUE(out.empty()) << "well inside the turned cover";
    occ.visibleParts(rectQuad(100, 100, 140, 130), out);
    EXPECT_FALSE(out.empty()) << "at a corner the turn leaves open";
    Occlusion upright(&screen);
    upright.addCover(turned(rectQuad(100, 100, 500, 400), 45));
    out.clear();
    upright.visibleParts(rectQuad(290, 240, 310, 260), out);
    EXPECT_EQ(out.size(), 1u) << "steeply turned: no cover at all";
}

// Whether (x, y) lies inside the parallelogram q by at least `by` units.
bool insideBy(const Quad& q, float x, float y, float by) {
    const V2F_C4B_T2F* c[4] = {&q.bl, &q.br, &q.tr, &q.tl};
    float sign = 0;
    for (int i = 0; i < 4; ++i) {
        const float ex = c[(i + 1) % 4]->x - c[i]->x, ey = c[(i + 1) % 4]->y - c[i]->y;
        const float d = (ex * (y - c[i]->y) - ey * (x - c[i]->x)) / std::sqrt(ex * ex + ey * ey);
        if (sign == 0) sign = d > 0 ? 1 : -1;
        if (d * sign < by) return false;
    }
    return true;
}

// A slightly turned cover hides bands across its long sides, each the widest
// upright box over its height: far more than the one centred box would, and
// never a pixel outside it.
TEST(Occlusion, ASlightlyTurnedCoverHidesBandsAlongItsLongSidesAndNothingOutsideIt) {
    const Rect screen(0, 0, 960, 640);
    struct Case {
        const char* name;
        Quad cover;
        Rect inside;   // within the cover, beyond what one centred box hides
        Rect outside;  // just beyond the cover's side
        float hidden;  // share of the cover a sweep of small probes finds hidden
    };
    const Case cases[] = {
        {"tall, turned 2 degrees", turned(rectQuad(380, 20, 580, 620), 2), Rect(383, 250, 6, 60), Rect(372, 316, 6, 8),
         0.93f},
        {"wide, turned -3 degrees", turned(rectQuad(130, 245, 830, 395), -3), Rect(440, 384, 60, 5),
         Rect(476, 398, 8, 5), 0.9f},
        {"a square turned 5 degrees", turned(rectQuad(330, 170, 630, 470), 5), Rect(), Rect(470, 150, 20, 10), 0.8f},
        {"turned 40 degrees: nothing", turned(rectQuad(380, 20, 580, 620), 40), Rect(), Rect(0, 0, 10, 10), 0},
    };
    auto probe = [](const Rect& r) { return rectQuad(r.getMinX(), r.getMinY(), r.getMaxX(), r.getMaxY()); };
    for (const Case& c : cases) {
        Occlusion occ(&screen);
        occ.addCover(c.cover);
        std::vector<Quad> out;
        if (c.inside.size.width > 0) {
            ASSERT_TRUE(insideBy(c.cover, c.inside.getMinX(), c.inside.getMinY(), 0.5f)) << c.name;
            occ.visibleParts(probe(c.inside), out);
            EXPECT_TRUE(out.empty()) << c.name << ": near the long side, inside";
        }
        out.clear();
        occ.visibleParts(probe(c.outside), out);
        EXPECT_EQ(out.size(), 1u) << c.name << ": beyond the side";
        // Probes of 2 x 2 (too small to be cut: kept or dropped whole).
        float dropped = 0;
        for (float y = 0; y < 640; y += 2)
            for (float x = 0; x < 960; x += 2) {
                out.clear();
                occ.visibleParts(rectQuad(x, y, x + 2, y + 2), out);
                if (!out.empty()) continue;
                dropped += 4;
                for (float cx : {x, x + 2})
                    for (float cy : {y, y + 2})
                        ASSERT_TRUE(insideBy(c.cover, cx, cy, 0.005f)) << c.name << ": hid " << x << "," << y;
            }
        const float whole = std::abs((c.cover.br.x - c.cover.bl.x) * (c.cover.tl.y - c.cover.bl.y) -
                                     (c.cover.br.y - c.cover.bl.y) * (c.cover.tl.x - c.cover.bl.x));
        EXPECT_GE(dropped, c.hidden * whole) << c.name;
        if (c.hidden == 0) {
            EXPECT_EQ(dropped, 0) << c.name;
        }
    }
}

// The part of a sprite's quad over a range of its texture: a parallelogram
// at the same place the whole quad draws those texels, or nothing for other
// shapes, ranges it does not reach, or parts too small to be worth a cover.
TEST(Occlusion, APartOverATextureRangeLiesWhereTheQuadDrawsThoseTexels) {
    Quad flipped = rectQuad(100, 50, 300, 250);
    std::swap(flipped.tl.u, flipped.tr.u);
    std::swap(flipped.bl.u, flipped.br.u);
    Quad skewedCoords = rectQuad(100, 50, 300, 250);
    skewedCoords.tl.u = 0.1f;
    struct Case {
        const char* name;
        Quad q;
        float u0, u1, v0, v1;
        bool found;
        float area;
    };
    const Case cases[] = {
        {"upright", rectQuad(100, 50, 300, 250), 0.25f, 0.75f, 0.5f, 1, true, 100 * 100},
        {"mirrored", flipped, 0.1f, 0.3f, 0, 1, true, 40 * 200},
        {"turned", turned(rectQuad(100, 50, 300, 250), 17), 0.2f, 0.6f, 0.3f, 0.8f, true, 80 * 100},
        {"reaching past the quad: cut to it", rectQuad(100, 50, 300, 250), -0.5f, 0.5f, 0.5f, 2, true, 100 * 100},
        {"beside the quad's range", rectQuad(100, 50, 300, 250), 1.2f, 1.5f, 0, 1, false, 0},
        {"smaller than asked for", rectQuad(100, 50, 300, 250), 0.5f, 0.52f, 0.5f, 0.52f, false, 0},
        {"coordinates not along its sides", skewedCoords, 0.25f, 0.75f, 0.25f, 0.75f, false, 0},
    };
    for (const Case& c : cases) {
        Quad part;
        ASSERT_EQ(Occlusion::partOver(c.q, c.u0, c.u1, c.v0, c.v1, 256, part), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_NEAR(std::abs((part.br.x - part.bl.x) * (part.tl.y - part.bl.y) -
                             (part.br.y - part.bl.y) * (part.tl.x - part.bl.x)),
                    c.area, 0.05f)
            << c.name;
        const float ex = c.q.br.x - c.q.bl.x, ey = c.q.br.y - c.q.bl.y, fx = c.q.tl.x - c.q.bl.x,
                    fy = c.q.tl.y - c.q.bl.y;
        for (const V2F_C4B_T2F& v : {part.tl, part.bl, part.tr, part.br}) {
            EXPECT_GE(v.u, std::max(c.u0, 0.0f) - 1e-6f) << c.name;
            EXPECT_LE(v.u, std::min(c.u1, 1.0f) + 1e-6f) << c.name;
            EXPECT_GE(v.v, std::max(c.v0, 0.0f) - 1e-6f) << c.name;
            EXPECT_LE(v.v, std::min(c.v1, 1.0f) + 1e-6f) << c.name;
            // Where the whole quad puts those coordinates.
            const float s = (v.u - c.q.bl.u) / (c.q.br.u - c.q.bl.u), t = (v.v - c.q.bl.v) / (c.q.tl.v - c.q.bl.v);
            EXPECT_NEAR(v.x, c.q.bl.x + s * ex + t * fx, 1e-3f) << c.name;
            EXPECT_NEAR(v.y, c.q.bl.y + s * ey + t * fy, 1e-3f) << c.name;
        }
    }
}

TEST(Occlusion, ACoverThatDoesNotCutStillDropsWhatIsWhollyUnderItAndCutsOnlyUnblendedQuads) {
    const Rect screen(0, 0, 960, 640);
    Occlusion occ(&screen);
    occ.addCover(rectQuad(100, 100, 500, 400), false);
    std::vector<Quad> out;
    occ.visibleParts(rectQuad(200, 200, 300, 300), out);
    EXPECT_TRUE(out.empty()) << "wholly under it";
    const Quad half = rectQuad(300, 0, 700, 200);
    occ.visibleParts(half, out);
    ASSERT_EQ(out.size(), 1u) << "blended, partly under: drawn as queued";
    EXPECT_EQ(std::memcmp(&out[0], &half, sizeof(Quad)), 0);
    out.clear();
    occ.visibleParts(half, out, true);
    float shown = 0;
    for (const Quad& p : out) shown += area(p);
    EXPECT_FLOAT_EQ(shown, area(half) - 200 * 100) << "unblended: cut to what shows";
}

TEST(Occlusion, APassHidesOnlyWithinStretchesWithoutCommandsAndClipsOnlyItsOwnTarget) {
    using Span = Occlusion::Span;
    // Each case: spans of one quad each (B barrier, [ and ] a render-target
    // pass, d a quad, D a covering quad), all quads the same rectangle unless
    // off (far off the target); which quads remain.
    struct Case {
        const char* name;
        const char* spans;
        const char* kept;  // one letter a draw: k kept, g gone
        bool off = false;
    };
    const Case cases[] = {
        {"a cover hides what came before", "ddD", "ggk"},
        {"not what comes after", "Ddd", "kkk"},
        {"a blended quad covers nothing", "ddd", "kkk"},
        {"a custom command between", "dBD", "kk"},
        {"a render-target pass between", "d[d]D", "kkk"},
        {"inside a render-target pass", "[dD]", "gk"},
        {"off the target: gone", "dd", "gg", true},
        {"off the target inside a pass: drawn", "[d]", "k", true},
        {"off the target after a custom command: drawn", "Bd", "k", true},
    };
    // One object for every pass, as the renderer keeps it: nothing of a pass
    // may stay for the next.
    Occlusion occ;
    for (const Case& c : cases) {
        std::vector<Quad> quads;
        std::vector<Span> spans;
        for (const char* p = c.spans; *p; ++p) {
            Span s;
            switch (*p) {
                case 'B': s.kind = Span::Barrier; break;
                case '[': s.kind = Span::GroupBegin; break;
                case ']': s.kind = Span::GroupEnd; break;
                default:
                    s.covers = *p == 'D';
                    s.first = static_cast<uint32_t>(quads.size());
                    s.count = 1;
                    quads.push_back(c.off ? rectQuad(2000, 2000, 2100, 2100) : rectQuad(10, 10, 200, 200));
            }
            spans.push_back(s);
        }
        std::vector<Quad> shown;
        occ.hideCovered(quads, shown, spans, Size(960, 640));
        quads.swap(shown);
        std::string kept;
        uint32_t next = 0;
        for (const Span& s : spans)
            if (s.kind == Span::Draw) {
                kept += s.count ? 'k' : 'g';
                if (s.count) {
                    EXPECT_EQ(s.first, next) << c.name << ": the quads stay in drawing order";
                }
                next += s.count;
            }
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(quads.size(), next) << c.name;
    }
}

// --- on screen ------------------------------------------------------------

namespace {

class HiddenSurfaces : public tt::test::RenderTest {
protected:
    void TearDown() override {
        renderer()->setHideCovered(true);
        tt::test::RenderTest::TearDown();
    }

    // The director's drawing of the running scene, without its logic step.
    void drawNow() {
        Renderer* r = renderer();
        r->resetStats();
        Renderer::TargetState t;
        t.viewport = view->getViewportRect();
        t.size = view->getDesignResolutionSize();
        r->setTarget(t);
        r->setColorMask(true, true, true, true);
        r->clear(0, 0, 0, 1);
        director()->getRunningScene()->visit(r, AffineTransform::identity(), 0);
        r->render();
    }

    // Steps a frame, then draws it without and with hiding; the two must be
    // alike to the bit. Returns the fill with hiding ÷ the fill without.
    double drawBothWays(const char* name) {
        frame();  // the logic's step; then the same frame drawn twice
        renderer()->setCountFill(true);
        renderer()->setHideCovered(false);
        drawNow();
        const double fillAll = renderer()->getFillPixels();
        const std::vector<uint8_t> all = frameBuffer();
        renderer()->setHideCovered(true);
        drawNow();
        const double fillHidden = renderer()->getFillPixels();
        const std::vector<uint8_t> hidden = frameBuffer();
        renderer()->setCountFill(false);
        size_t differ = 0;
        for (size_t i = 0; i < all.size(); i += 4)
            if (std::memcmp(&all[i], &hidden[i], 4) != 0) ++differ;
        EXPECT_EQ(differ, 0u) << name << ": pixels changed by leaving hidden quads out";
        return fillAll > 0 ? fillHidden / fillAll : 1;
    }

    // A picture with a soft gradient and a transparent hole, so blending and
    // sampling show.
    static Texture2D* picture(int w, int h, bool hole) {
        std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &d[(static_cast<size_t>(y) * w + x) * 4];
                const bool clear = hole && x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3;
                const uint8_t a = clear ? 0 : 255;
                p[0] = static_cast<uint8_t>((x * 255 / w) * a / 255);
                p[1] = static_cast<uint8_t>((y * 255 / h) * a / 255);
                p[2] = static_cast<uint8_t>(120 * a / 255);
                p[3] = a;
            }
        return Texture2D::createWithData(d.data(), w, h, true);
    }
};

}  // namespace

TEST_F(HiddenSurfaces, NothingThatShowsIsLeftOut) {
    // The cover: a compiled opaque picture, drawn unblended at full opacity.
    std::vector<uint8_t> green(400 * 300 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i] = 20;
        green[i + 1] = static_cast<uint8_t>(100 + (i / 4) % 400 / 4);
        green[i + 2] = 90;
        green[i + 3] = 255;
    }
    if (!compilePicture("cover.png", 400, 300, green)) GTEST_SKIP() << "no picture tool";
    auto cover = [this](float x, float y) {
        Sprite* s = Sprite::create("cover.png");
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    };
    ASSERT_TRUE(cover(0, 0)->getTexture()->isOpaque());
    // Under every case: a full-screen background and a blended sprite.
    auto base = [this] {
        scene->removeAllChildren();
        addSprite(picture(960, 640, false), 480, 320);
        addSprite(picture(300, 200, true), 300, 300);
    };
    // Draws into a render target each frame, between what is below and the cover.
    struct Painter : Node {
        RefPtr<RenderTexture> target;
        RefPtr<Sprite> brush;
        void draw(Renderer* r, const AffineTransform&, uint32_t) override {
            target->beginWithClear(0, 0, 1, 1);
            brush->visit(r, AffineTransform::identity(), 0);
            target->end();
        }
    };
    // Sets the colour mask at its place in the order.
    struct Mask : Node {
        bool green = true;
        void draw(Renderer* r, const AffineTransform&, uint32_t) override {
            bool g = green;
            r->addCustom(getGlobalZOrder(), [r, g] { r->setColorMask(true, g, true, true); });
        }
    };
    struct Case {
        const char* name;
        std::function<void()> build;
        bool hides;  // less is drawn
    };
    const std::vector<Case> cases = {
        {"an opaque sprite", [&] { cover(300, 300); }, true},
        {"tinted, still opaque", [&] { cover(300, 300)->setColor(Color3B(255, 128, 0)); }, true},
        {"partly off screen", [&] { cover(900, 600); }, true},
        {"at opacity 200: blended", [&] { cover(300, 300)->setOpacity(200); }, false},
        {"turned: covers the upright box inside it", [&] { cover(300, 300)->setRotation(10); }, true},
        {"turned steeply: covers nothing", [&] { cover(300, 300)->setRotation(40); }, false},
        {"additive blending", [&] { cover(300, 300)->setBlendFunc(BlendFunc::ADDITIVE); }, false},
        {"a program that discards", [&] {
             GLProgram* p = GLProgram::createWithByteArrays(
                 "attribute vec4 a_position; attribute vec2 a_texCoord; uniform mat4 u_PMatrix; varying vec2 v;"
                 "void main() { gl_Position = u_PMatrix * a_position; v = a_texCoord; }",
                 "uniform sampler2D u_texture; varying vec2 v;"
                 "void main() { if (v.x > 0.5) discard; gl_FragColor = texture2D(u_texture, v); }");
             ASSERT_NE(p, nullptr);
             Sprite* s = cover(300, 300);
             s->setGLProgram(p);
             s->setBlendFunc(BlendFunc::DISABLE);
         }, false},
        {"a glow drawn over the cover", [&] {
             cover(300, 300);
             addSprite(picture(200, 200, true), 300, 300)->setBlendFunc(BlendFunc::ADDITIVE);
         }, true},
        {"a solid layer", [&] {
             auto* l = LayerColor::create(Color4B(10, 20, 200, 255), 500, 300);
             l->setPosition(100, 100);
             scene->addChild(l);
         }, true},
        {"a half-faded layer", [&] { scene->addChild(LayerColor::create(Color4B(10, 20, 200, 128), 500, 300)); }, false},
        {"a render target between", [&] {
             auto* rt = RenderTexture::create(200, 200);
             ASSERT_NE(rt, nullptr);
             auto* painter = new Painter();
             painter->autorelease();
             painter->target = RefPtr<RenderTexture>(rt);
             painter->brush = RefPtr<Sprite>(Sprite::createWithTexture(solid(255, 255, 0, 255, 50, 50)));
             painter->brush->setPosition(100, 100);
             scene->addChild(painter);
             rt->setPosition(750, 500);  // clear of the cover
             scene->addChild(rt);
             cover(300, 300);
         }, false},
        {"a colour mask around the cover", [&] {
             auto* on = new Mask();
             on->autorelease();
             on->green = false;
             scene->addChild(on);
             cover(300, 300);
             auto* off = new Mask();
             off->autorelease();
             scene->addChild(off);
         }, false},
    };
    for (const Case& c : cases) {
        base();
        c.build();
        const double ratio = drawBothWays(c.name);
        if (c.hides) {
            EXPECT_LT(ratio, 0.95) << c.name << ": what the cover hides should be left out";
        } else {
            EXPECT_NEAR(ratio, 1, 0.001) << c.name << ": nothing covers";
        }
    }
}

TEST_F(HiddenSurfaces, AFadeBetweenScenesDrawsAsWithoutIt) {
    addSprite(picture(960, 640, false), 480, 320);
    addSprite(solid(200, 30, 30, 255, 300, 300), 480, 320);
    Scene* next = Scene::create();
    auto* bg = Sprite::createWithTexture(picture(960, 640, true));
    bg->setPosition(480, 320);
    next->addChild(bg);
    auto* panel = Sprite::createWithTexture(solid(30, 30, 200, 255, 500, 200));
    panel->setPosition(480, 200);
    next->addChild(panel);
    director()->replaceScene(TransitionFade::create(1.0, next, Color3B(255, 255, 255)));
    // Frames through the fade: the veil at every opacity, full white at the turn.
    for (int i = 0; i < 36; i += 3) {
        for (int k = 0; k < 2; ++k) frame();
        drawBothWays(("fade frame " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(director()->getRunningScene(), next) << "the fade has ended";
}

// A blended sprite too small to draw its opaque cells apart still hides what
// lies under them: those quads sample only opaque texels at full opacity.
// They cut unblended quads and drop blended ones only when wholly under.
// Drawn whole (turned), the part of its quad over the opaque middle does.
TEST_F(HiddenSurfaces, OpaqueCellsOfABlendedSpriteHideWhatIsUnderThem) {
    // 112 x 112: a soft border around an opaque 80 x 80 middle (five cells a
    // side, with their margin), too little to be drawn unblended on its own.
    const int n = 112;
    std::vector<uint8_t> badge(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &badge[(static_cast<size_t>(y) * n + x) * 4];
            const int edge = std::min({x, y, n - 1 - x, n - 1 - y});
            p[0] = static_cast<uint8_t>(40 + x);
            p[1] = static_cast<uint8_t>(200 - y);
            p[2] = 60;
            p[3] = static_cast<uint8_t>(edge >= 15 ? 255 : 40 + edge * 10);
        }
    if (!compilePicture("badge.png", n, n, badge)) GTEST_SKIP() << "no picture tool";
    // Under them: an opaque picture (drawn unblended, so cut) and a blended one.
    ASSERT_TRUE(compilePicture("ground.png", 960, 640, screenRamp(150)));
    struct Case {
        const char* name;
        std::function<void(Sprite*)> set;
        bool hides;
    };
    const std::vector<Case> cases = {
        {"as it is", [](Sprite*) {}, true},
        {"tinted", [](Sprite* s) { s->setColor(Color3B(255, 90, 0)); }, true},
        {"mirrored", [](Sprite* s) { s->setFlippedX(true); }, true},
        {"at opacity 254", [](Sprite* s) { s->setOpacity(254); }, false},
        {"additive", [](Sprite* s) { s->setBlendFunc(BlendFunc::ADDITIVE); }, false},
        {"turned: drawn whole, its middle still hides", [](Sprite* s) { s->setRotation(4); }, true},
    };
    for (const Case& c : cases) {
        scene->removeAllChildren();
        Sprite* bg = Sprite::create("ground.png");
        bg->setPosition(480, 320);
        scene->addChild(bg);
        ASSERT_TRUE(bg->getTexture()->isOpaque());
        addSprite(picture(300, 200, true), 300, 300);
        addSprite(picture(30, 30, true), 200, 280);  // wholly under the first badge's middle
        for (int i = 0; i < 4; ++i) {
            Sprite* s = Sprite::create("badge.png");
            ASSERT_NE(s, nullptr);
            ASSERT_FALSE(s->getTexture()->getCellParts().empty()) << "the picture has its cells";
            s->setPosition(200 + 130 * i, 280 + 0.25f * i);  // across the blended sprite too
            c.set(s);
            scene->addChild(s);
        }
        const double ratio = drawBothWays(c.name);
        if (c.hides) {
            EXPECT_LT(ratio, 0.97) << c.name << ": the opaque middles should hide what is under them";
        } else {
            EXPECT_NEAR(ratio, 1, 0.001) << c.name << ": nothing covers";
        }
    }
}
