// Sprite throughput: N sprites from four textures (four runs of one texture,
// so batching can work), each moving back and forth and spinning forever, on
// a 960 x 640 design screen.
//
// Headless (default): Google Benchmark on EGL; per-frame CPU time of the
// update (actions), the visit (quad building and queueing), the render call
// (sort, merge, upload, GL submission), the GPU finish, and draw calls.
//
// Windowed: bench_render_sprites --window N SIZE FRAMES
// opens an SDL window with vsync off and prints the mean frame time of
// FRAMES frames after a warm-up, the main thread's CPU time a frame and the
// flushes the renderer made inside the last frame; bench/love/ has the same
// scene for LÖVE. BENCH_FLUSH_QUADS=N sets the renderer's flush-in-pieces size
// (0: none) in every mode.
// BENCH_SPLIT=1 first runs FRAMES frames step by step and prints where they
// go: update, visit, render (batching, upload, the driver's vertex work),
// finish (rasterising) and swap.
//
// Counted: bench_render_sprites --frames N SIZE FRAMES
// the same frames headless, for an instruction profiler: the measured frames
// run inside runMeasuredFrames, so only they are counted with
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*runMeasuredFrames*'.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/renderer/sdl/GLViewSDL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace pb;
using Clock = std::chrono::steady_clock;

namespace {

// A disc with a light cap, so rotation shows; same recipe as bench/love/main.lua.
Texture2D* discTexture(int n, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> d(static_cast<size_t>(n) * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = x + 0.5f - n / 2.0f, dy = y + 0.5f - n / 2.0f;
            if (dx * dx + dy * dy > n * n / 4.0f) continue;
            uint8_t* p = &d[(static_cast<size_t>(y) * n + x) * 4];
            bool cap = y < n / 4;
            p[0] = cap ? 255 : r;
            p[1] = cap ? 255 : g;
            p[2] = cap ? 255 : b;
            p[3] = 255;
        }
    return Texture2D::createWithData(d.data(), n, n, true);
}

// The same generator as the Lua script, so both place sprites alike.
struct Lcg {
    uint32_t s = 12345;
    float next() {
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 8) & 0xffff) / 65536.0f;
    }
};

Scene* buildScene(int n, int size) {
    Scene* scene = Scene::create();
    Texture2D* tex[4] = {discTexture(size, 230, 60, 60), discTexture(size, 60, 200, 80), discTexture(size, 60, 90, 230),
                         discTexture(size, 240, 200, 40)};
    Lcg rng;
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::createWithTexture(tex[i * 4 / n]);
        float x = 20 + rng.next() * 920, y = 20 + rng.next() * 600;
        float dx = (rng.next() - 0.5f) * 80, dy = (rng.next() - 0.5f) * 80;
        float period = 1.0f + rng.next();
        s->setPosition(x, y);
        auto* move = Sequence::create(MoveBy::create(period, Vec2(dx, dy)), MoveBy::create(period, Vec2(-dx, -dy)), nullptr);
        auto* spin = RotateBy::create(2 * period, 360);
        s->runAction(RepeatForever::create(Spawn::create(move, spin, nullptr)));
        scene->addChild(s);
    }
    return scene;
}

GLViewEGL* headlessView() {
    static GLViewEGL* v = [] {
        GLViewEGL* view = GLViewEGL::create(Size(960, 640));
        if (view) view->retain();
        return view;
    }();
    return v;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: the main thread's own share of a frame
// (llvmpipe's vertex and triangle work runs on it, its rasteriser on others).
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// BENCH_FLUSH_QUADS=N overrides the renderer's flush-in-pieces size (0: none).
void applyFlushSetting() {
    if (const char* v = std::getenv("BENCH_FLUSH_QUADS"))
        Renderer::shared()->setFlushEvery(static_cast<unsigned>(std::strtoul(v, nullptr, 10)));
}

// One frame done by hand, timed in parts: update, visit, render (our queue and
// the GL calls), and the driver finishing it.
struct FrameSplit {
    double update = 0, visit = 0, render = 0, finish = 0;
};
FrameSplit splitFrame(Director* d, GLView* view, Scene* scene, Renderer* r) {
    auto a = Clock::now();
    d->getActionManager()->beginFrame();
    d->getScheduler()->beginFrame();
    d->getScheduler()->update(1.0f / 30);
    auto b = Clock::now();
    Renderer::TargetState main;
    main.viewport = view->getViewportRect();
    main.size = view->getDesignResolutionSize();
    r->resetStats();
    r->setTarget(main);
    r->clear(0, 0, 0, 1);
    scene->visit(r, AffineTransform::identity(), 0);
    auto c = Clock::now();
    r->render();
    auto e = Clock::now();
    glFinish();
    auto f = Clock::now();
    return {ms(b - a), ms(c - b), ms(e - c), ms(f - e)};
}

void BM_Frame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    GLViewEGL* view = headlessView();
    if (!view) {
        state.SkipWithError("no EGL context");
        return;
    }
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    Scene* scene = buildScene(n, size);
    d->runWithScene(scene);
    d->mainLoop(1.0f / 30);  // enter, first draw
    Renderer* r = Renderer::shared();
    double upd = 0, vis = 0, ren = 0, gpu = 0;
    unsigned calls = 0;
    for (auto _ : state) {
        const FrameSplit t = splitFrame(d, view, scene, r);
        upd += t.update;
        vis += t.visit;
        ren += t.render;
        gpu += t.finish;
        calls = r->getDrawCalls();
    }
    double it = static_cast<double>(state.iterations());
    state.counters["update_ms"] = upd / it;
    state.counters["visit_ms"] = vis / it;
    state.counters["render_ms"] = ren / it;
    state.counters["cpu_ms"] = (upd + vis + ren) / it;
    state.counters["gpu_finish_ms"] = gpu / it;
    state.counters["draw_calls"] = calls;
    Director::destroyInstance();
}

BENCHMARK(BM_Frame)
    ->ArgNames({"n", "px"})
    ->Args({1000, 6})
    ->Args({10000, 6})
    ->Args({1000, 48})
    ->Args({10000, 48})
    ->Unit(benchmark::kMillisecond);

// Kept out of line so a profiler can count only these frames.
__attribute__((noinline)) void runMeasuredFrames(Director* d, GLView* view, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (!view->pollEvents()) break;
        d->mainLoop(1.0f / 30);
    }
}

int runCounted(int n, int size, int frames) {
    GLViewEGL* view = headlessView();
    if (!view) {
        std::fprintf(stderr, "no EGL context\n");
        return 1;
    }
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    d->runWithScene(buildScene(n, size));
    applyFlushSetting();
    for (int i = 0; i < 10; ++i) d->mainLoop(1.0f / 30);
    auto t0 = Clock::now();
    runMeasuredFrames(d, view, frames);
    glFinish();
    std::printf("headless n=%d px=%d frame_ms=%.3f draw_calls=%u\n", n, size, ms(Clock::now() - t0) / frames,
                Renderer::shared()->getDrawCalls());
    Director::destroyInstance();
    return 0;
}

int runWindowed(int n, int size, int frames) {
    GLViewSDL* view = GLViewSDL::create("render_sprites", Size(960, 640), false);
    if (!view) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    view->setSwapInterval(0);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    d->runWithScene(buildScene(n, size));
    applyFlushSetting();
    for (int i = 0; i < 60; ++i) {
        view->pollEvents();
        d->mainLoop(1.0f / 30);
    }
    if (std::getenv("BENCH_SPLIT")) {
        Renderer* r = Renderer::shared();
        Scene* scene = d->getRunningScene();
        double upd = 0, vis = 0, ren = 0, fin = 0, swp = 0;
        for (int i = 0; i < frames; ++i) {
            const FrameSplit t = splitFrame(d, view, scene, r);
            auto f = Clock::now();
            view->swapBuffers();
            upd += t.update; vis += t.visit; ren += t.render; fin += t.finish; swp += ms(Clock::now() - f);
        }
        std::printf("split update %.3f visit %.3f render %.3f finish %.3f swap %.3f\n", upd / frames, vis / frames,
                    ren / frames, fin / frames, swp / frames);
    }
    auto t0 = Clock::now();
    const double cpu0 = threadCpuMs();
    runMeasuredFrames(d, view, frames);
    double total = ms(Clock::now() - t0);
    const double cpu = threadCpuMs() - cpu0;
    std::printf("ours n=%d px=%d frame_ms=%.3f main_cpu_ms=%.3f flushes=%u (%s)\n", n, size, total / frames,
                cpu / frames, Renderer::shared()->getPieceFlushes(), view->usesEGL() ? "EGL" : "GLX");
    // BENCH_SHOT=dir/ keeps a picture of the last frame, to look at.
    if (const char* shot = std::getenv("BENCH_SHOT")) {
        FileUtils::getInstance()->setWritablePath(shot);
        captureScreen([](bool ok, const std::string& p) { std::printf("shot %s %s\n", ok ? "ok" : "failed", p.c_str()); },
                      "render_sprites.png");
        d->mainLoop(1.0f / 30);
    }
    Director::destroyInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--window") == 0)
        return runWindowed(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 5 && std::strcmp(argv[1], "--frames") == 0)
        return runCounted(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
