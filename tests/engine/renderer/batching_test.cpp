// The renderer's batching: whatever it merges, copies or splits, the frame
// must come out exactly as drawing one command at a time in global z-order,
// and neighbours that share texture, program and blend must still merge.
#include "engine/renderer/Renderer.h"

#include <algorithm>

#include "engine/base/RefPtr.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/RenderFixture.h"

using namespace pb;

namespace {

using Batching = tt::test::RenderTest;

struct Command {
    int tex;  // index into the fixture's textures
    float z;
    BlendFunc blend;
    std::vector<Quad> quads;
};

// An axis-aligned w x h square at (x, y), tinted.
Quad square(float x, float y, float w, float h, Color4B c) {
    Quad q;
    setQuadGeometry(q, AffineTransform::identity(), x, y, x + w, y + h);
    setQuadTexCoords(q, 0, 1, 0, 1);
    setQuadColor(q, c);
    return q;
}

// A row of overlapping translucent squares, so the order of every one shows.
std::vector<Quad> row(float x, float y, int n, Color4B c) {
    std::vector<Quad> out;
    for (int i = 0; i < n; ++i) out.push_back(square(x + i * 7.0f, y + (i % 3) * 4.0f, 12, 12, c));
    return out;
}

class BatchingScenes : public Batching {
protected:
    void SetUp() override {
        Batching::SetUp();
        tex[0] = solid(255, 255, 255, 255, 4, 4);
        tex[1] = solid(200, 40, 40, 200, 4, 4);
        tex[2] = solid(20, 120, 220, 128, 4, 4);
        for (auto* t : tex) t->retain();
    }
    void TearDown() override {
        for (auto* t : tex) t->release();
        Batching::TearDown();
    }

    void begin() {
        Renderer::TargetState main;
        main.viewport = view->getViewportRect();
        main.size = view->getDesignResolutionSize();
        renderer()->resetStats();
        renderer()->setTarget(main);
        renderer()->clear(0.1f, 0.2f, 0.3f, 1);
    }
    void add(const Command& c) {
        renderer()->addQuads(c.quads.data(), c.quads.size(), tex[c.tex], nullptr, c.blend, c.z);
    }
    std::vector<uint8_t> screen() { return renderer()->readPixels(0, 0, 960, 640); }

    // All queued, one render: the batched frame and its draw calls.
    std::vector<uint8_t> batched(const std::vector<Command>& cmds, unsigned& calls) {
        begin();
        for (const auto& c : cmds) add(c);
        renderer()->render();
        calls = renderer()->getDrawCalls();
        return screen();
    }
    // One command per render, in global z-order (ties in queued order).
    std::vector<uint8_t> oneByOne(std::vector<Command> cmds) {
        std::stable_sort(cmds.begin(), cmds.end(), [](const Command& a, const Command& b) { return a.z < b.z; });
        begin();
        for (const auto& c : cmds) {
            add(c);
            renderer()->render();
        }
        return screen();
    }

    Texture2D* tex[3] = {};
};

const BlendFunc kPm = BlendFunc::ALPHA_PREMULTIPLIED;
const Color4B kWhite(255, 255, 255, 255);

}  // namespace

TEST_F(BatchingScenes, DrawExactlyAsOneCommandAtATime) {
    const Color4B half(128, 64, 0, 128);
    struct Case {
        const char* name;
        std::vector<Command> cmds;
        unsigned drawCalls;
    };
    std::vector<Command> many;
    for (int i = 0; i < 40; ++i) many.push_back({i % 3, static_cast<float>(i % 4), kPm, row(20.0f + i * 20, 300, 5, half)});
    const std::vector<Case> cases = {
        {"queued order, neighbours merge",
         {{1, 0, kPm, row(10, 10, 6, kWhite)}, {1, 0, kPm, row(60, 10, 6, half)}, {2, 0, kPm, row(110, 10, 6, kWhite)}},
         2},
        {"brought together by z-order, still merged",
         {{1, 0, kPm, row(10, 50, 6, kWhite)}, {2, 1, kPm, row(20, 52, 6, kWhite)}, {1, 0, kPm, row(30, 54, 6, half)},
          {2, 1, kPm, row(40, 56, 6, half)}},
         2},
        {"a blend change splits a run",
         {{1, 0, kPm, row(10, 90, 4, kWhite)}, {1, 0, BlendFunc::ADDITIVE, row(20, 92, 4, half)},
          {1, 0, kPm, row(30, 94, 4, kWhite)}},
         3},
        {"negative and positive z around the default", {{0, 2, kPm, row(10, 130, 5, half)}, {1, -1, kPm, row(12, 131, 5, kWhite)},
          {2, 0, kPm, row(14, 132, 5, half)}, {0, 2, kPm, row(16, 133, 5, kWhite)}}, 3},
        {"forty commands over four z levels", many, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned calls = 0;
        std::vector<uint8_t> a = batched(c.cmds, calls);
        std::vector<uint8_t> b = oneByOne(c.cmds);
        EXPECT_TRUE(a == b) << "the batched frame differs";
        if (c.drawCalls) {
            EXPECT_EQ(calls, c.drawCalls);
        }
    }
}

TEST_F(BatchingScenes, MoreQuadsThanOneDrawCanIndexAreAllDrawn) {
    // Whole draws only: the count below is of the index split, not of pieces.
    renderer()->setFlushEvery(0);
    // 20000 one-point squares of one texture: more than 16-bit indices reach.
    Command c{0, 0, kPm, {}};
    for (int i = 0; i < 20000; ++i)
        c.quads.push_back(square(static_cast<float>(i % 200), static_cast<float>(i / 200), 1, 1,
                                 Color4B(static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i / 200), 90, 255)));
    unsigned calls = 0;
    // Something first, so the big run does not start at the buffer's start.
    std::vector<Command> cmds = {{1, 0, kPm, row(400, 400, 3, kWhite)}, c};
    std::vector<uint8_t> a = batched(cmds, calls);
    EXPECT_EQ(calls, 3u) << "the small run, then 20000 quads in two draws";
    EXPECT_EQ(renderer()->getQuadsDrawn(), 20003u);
    EXPECT_TRUE(a == oneByOne(cmds));
    // The very last square is there, in its own colour.
    const size_t at = (static_cast<size_t>(99) * 960 + 199) * 4;
    EXPECT_EQ(a[at], 19999 % 251);
    EXPECT_EQ(a[at + 1], 99);
    renderer()->setFlushEvery(-1);
}

// Handed to the driver in pieces (a flush every so many quads, cutting draws
// where a piece ends), a frame is the very frame drawn whole.
TEST_F(BatchingScenes, FlushedInPiecesTheFrameIsTheSame) {
    const Color4B half(128, 64, 0, 128);
    std::vector<Command> cmds;
    for (int i = 0; i < 40; ++i) cmds.push_back({i % 3, static_cast<float>(i % 4), kPm, row(20.0f + i * 20, 300, 5, half)});
    Command big{0, 1, kPm, {}};
    for (int i = 0; i < 20000; ++i)
        big.quads.push_back(square(static_cast<float>(i % 200) * 2, static_cast<float>(i / 200) * 2, 3, 3,
                                   Color4B(static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i / 200), 90, 200)));
    cmds.push_back(big);
    unsigned calls = 0;
    renderer()->setFlushEvery(0);
    const std::vector<uint8_t> whole = batched(cmds, calls);
    const unsigned quads = renderer()->getQuadsDrawn();
    EXPECT_EQ(renderer()->getPieceFlushes(), 0u);
    struct Case {
        int every;
        unsigned minFlushes;
    };
    // Pieces smaller than a command, about one draw, and larger than any.
    for (const Case& c : {Case{7, 2800}, Case{2048, 9}, Case{30000, 0}}) {
        SCOPED_TRACE(c.every);
        renderer()->setFlushEvery(c.every);
        EXPECT_TRUE(batched(cmds, calls) == whole) << "the frame drawn in pieces differs";
        EXPECT_EQ(renderer()->getQuadsDrawn(), quads);
        EXPECT_GE(renderer()->getPieceFlushes(), c.minFlushes);
    }
    // Quads larger than kMaxPieceQuadPixels on average: the frame stays whole.
    Command large{1, 0, kPm, {}};
    for (int i = 0; i < 3000; ++i)
        large.quads.push_back(square(static_cast<float>(i % 100) * 9, static_cast<float>(i / 100) * 20, 20, 20, half));
    renderer()->setFlushEvery(0);
    const std::vector<uint8_t> largeWhole = batched({large}, calls);
    renderer()->setFlushEvery(2048);
    EXPECT_TRUE(batched({large}, calls) == largeWhole);
    EXPECT_EQ(renderer()->getPieceFlushes(), 0u) << "large quads are not cut into pieces";
    EXPECT_EQ(calls, 1u);
    renderer()->setFlushEvery(-1);
    // Mesa's software rasteriser (these tests' headless GL) gets pieces by itself.
    batched(cmds, calls);
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (name && std::string(name).find("llvmpipe") != std::string::npos) {
        EXPECT_EQ(renderer()->getFlushEvery(), Renderer::kSoftwareFlushQuads);
        EXPECT_GT(renderer()->getPieceFlushes(), 0u);
    }
}

// A pass of blended quads only hides nothing, but what lies wholly outside
// the target (or covers no area) is still left out, and the frame is the one
// drawn with nothing left out.
TEST_F(BatchingScenes, BlendedOnlyPassesLeaveOutJustWhatCannotShow) {
    const Color4B half(128, 64, 0, 128);
    struct Case {
        const char* name;
        Quad extra;
        unsigned drawn;  // of 6 + 1
        float z = 0;     // of the extra quad; below 0 it is drawn first, out of the order queued
    };
    const std::vector<Case> cases = {
        {"inside", square(500, 500, 20, 20, half), 7},
        {"partly outside", square(950, 630, 20, 20, half), 7},
        {"wholly right of it", square(961, 100, 20, 20, half), 6},
        {"wholly below it", square(100, -30, 20, 20, half), 6},
        {"of no width", square(300, 300, 0, 20, half), 6},
        {"inside, drawn first", square(20, 12, 20, 20, half), 7, -1},
        {"wholly right of it, drawn first", square(961, 100, 20, 20, half), 6, -1},
        {"wholly right of it, drawn last", square(961, 100, 20, 20, half), 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Command> cmds = {{1, 0, kPm, row(10, 10, 3, half)}, {2, c.z, kPm, {c.extra}},
                                     {1, 0, kPm, row(40, 10, 3, kWhite)}};
        unsigned calls = 0;
        renderer()->setHideCovered(false);
        const std::vector<uint8_t> all = batched(cmds, calls);
        EXPECT_EQ(renderer()->getQuadsDrawn(), 7u);
        renderer()->setHideCovered(true);
        EXPECT_TRUE(batched(cmds, calls) == all);
        EXPECT_EQ(renderer()->getQuadsDrawn(), c.drawn);
    }
}

// Several renders in one frame (render targets, the overlay), with commands
// that bind buffers of their own in between: each draws its own vertices.
TEST_F(BatchingScenes, SeveralRendersInAFrameEachDrawTheirOwnQuads) {
    begin();
    GLuint other = 0;
    glGenBuffers(1, &other);
    for (int i = 0; i < 5; ++i) {
        add({i % 3, 0, kPm, row(10.0f + i * 100, 200, 8, kWhite)});
        renderer()->addCustom(0, [other] {
            // As a command drawing by itself would: its own buffer and layout.
            glBindBuffer(GL_ARRAY_BUFFER, other);
            glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STREAM_DRAW);
            glVertexAttribPointer(GLProgram::kAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        });
        add({i % 3, 0, kPm, row(10.0f + i * 100, 240, 8 + i, kWhite)});
        renderer()->render();
    }
    std::vector<uint8_t> a = screen();
    glDeleteBuffers(1, &other);

    begin();
    for (int i = 0; i < 5; ++i) {
        add({i % 3, 0, kPm, row(10.0f + i * 100, 200, 8, kWhite)});
        renderer()->render();
        add({i % 3, 0, kPm, row(10.0f + i * 100, 240, 8 + i, kWhite)});
        renderer()->render();
    }
    EXPECT_TRUE(a == screen());
}

// Opaque white quads of the standard program draw with a program that skips
// the colour. Turned, scaled and soft-edged, with and without blending, they
// must give the very pixels the full program gives (here its twin with the
// projection as a uniform, which never takes the short cut).
TEST_F(Batching, UntintedQuadsDrawTheSamePixelsWithoutTheColour) {
    std::vector<uint8_t> soft(static_cast<size_t>(24) * 24 * 4);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t* p = &soft[(static_cast<size_t>(y) * 24 + x) * 4];
            const int a = (x * 11 + y * 7) % 256;
            p[0] = static_cast<uint8_t>(a * x / 23);
            p[1] = static_cast<uint8_t>(a * (23 - y) / 23);
            p[2] = static_cast<uint8_t>(a / 2);
            p[3] = static_cast<uint8_t>(a);
        }
    RefPtr<Texture2D> tex(Texture2D::createWithData(soft.data(), 24, 24, true));
    auto* bg = LayerColor::create(Color4B(40, 160, 90, 255));
    scene->addChild(bg, -1);
    auto place = [&](GLProgramState* state) {
        std::vector<Sprite*> out;
        for (int i = 0; i < 12; ++i) {
            Sprite* s = addSprite(tex.get(), 40.0f + i * 70, 300.0f + (i % 3) * 17.3f);
            s->setRotation(i * 13.7f);
            s->setScale(0.6f + i * 0.31f);
            if (i % 4 == 3) s->setBlendFunc(BlendFunc::ADDITIVE);
            if (state) s->setGLProgramState(state);
            out.push_back(s);
        }
        return out;
    };
    auto sprites = place(nullptr);
    frame();
    EXPECT_GT(renderer()->getUntintedDrawCalls(), 0u);
    std::vector<uint8_t> shortCut = renderer()->readPixels(0, 0, 960, 640);
    for (Sprite* s : sprites) s->removeFromParent();
    place(GLProgramState::create(GLProgram::getStandardMVP()));
    frame();
    EXPECT_EQ(renderer()->getUntintedDrawCalls(), 0u);
    std::vector<uint8_t> full = renderer()->readPixels(0, 0, 960, 640);
    EXPECT_TRUE(shortCut == full) << "the untinted program changed some pixel";
    EXPECT_NE(full, std::vector<uint8_t>(full.size(), 0));
}
