// Scene build time beside the decode floor of the scene's own pictures.
//
// For every scene the game changes to, on headless EGL: the scene it is
// reached from runs first (so the cache holds what a player's run would
// hold), then one timed frame creates the new scene, starts the fade to it and
// draws. The files the cache decoded in that frame are then decoded again with
// libpng alone, one after another on one thread and spread over every core;
// the build time is printed beside both, as ratios. The main thread's CPU time
// in the build frame is also given beside the CPU time of the one-thread decode. Each figure is the best
// of REPEATS runs (a shared machine is noisy; compare the ratios).
//
// Last, a frame that captures the screen is timed beside an ordinary one.
//
//   bench_scene_switch [REPEATS] [SCENE]   (default 3, every scene)
//
// SCENE picks one case by name ("activity 4", or "capture" for the capture). Under callgrind the build frame
// is the function buildFrame:
//   valgrind --tool=callgrind --separate-threads=yes
//     --toggle-collect='*buildFrame*' build/bin/bench_scene_switch 1 'activity 4'
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/ActivityRegistry.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/GamePlaySceneSnapShot.h"
#include "game/scenes/LevelUp.h"
#include "game/scenes/MainMenu.h"
#include "game/scenes/Splash.h"

using Clock = std::chrono::steady_clock;


namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of the calling thread: steadier than the clock on a loaded machine.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Case {
    std::string name;
    std::function<pb::Scene*()> from;  // the scene the change starts in
    // Builds the new scene (or popup) inside the timed frame.
    std::function<void()> build;
};

void frame() { pb::Director::getInstance()->mainLoop(1.0f / 30); }

void change(pb::Scene* s) { pb::Director::getInstance()->replaceScene(pb::TransitionFade::create(0.5, s)); }

// The timed frame: the new scene built, then one frame drawn. Kept out of line
// so a profiler can collect exactly this.
__attribute__((noinline)) void buildFrame(const Case& c, double& createMs, Clock::time_point t0) {
    c.build();
    createMs = msSince(t0);
    frame();
}

// Runs `from` as the only scene, lets it settle, then times one frame that
// builds the case. Returns the frame's ms and the files decoded in it.
double timeCase(const Case& c, std::vector<std::string>& files, double& createMs, double& cpuMs) {
    auto* d = pb::Director::getInstance();
    auto* cache = pb::TextureCache::getInstance();
    cache->removeAllTextures();
    d->runWithScene(c.from());
    for (int i = 0; i < 3; ++i) frame();
    cache->takeLoadedFiles();
    auto t0 = Clock::now();
    double c0 = threadCpuMs();
    buildFrame(c, createMs, t0);
    double ms = msSince(t0);
    cpuMs = threadCpuMs() - c0;
    files = cache->takeLoadedFiles();
    // Let the fade end so the old scene is gone before the next case.
    for (int i = 0; i < 20; ++i) frame();
    return ms;
}

double decodeOneThread(const std::vector<std::string>& files, double& cpuMs) {
    auto t0 = Clock::now();
    double c0 = threadCpuMs();
    for (const auto& f : files) {
        pb::Image img;
        if (!img.initWithFile(f)) std::fprintf(stderr, "scene_switch: cannot decode %s\n", f.c_str());
    }
    cpuMs = threadCpuMs() - c0;
    return msSince(t0);
}

double decodeAllThreads(const std::vector<std::string>& files, unsigned threads) {
    std::atomic<size_t> next{0};
    auto t0 = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            for (size_t k; (k = next.fetch_add(1)) < files.size();) {
                pb::Image img;
                if (!img.initWithFile(files[k]))
                    std::fprintf(stderr, "scene_switch: cannot decode %s\n", files[k].c_str());
            }
        });
    for (auto& t : pool) t.join();
    return msSince(t0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A frame that captures the screen beside an ordinary frame of the same
// scene, in real time (the encoder's completion comes in a later frame).
void timeCapture(int repeats) {
    auto* d = pb::Director::getInstance();
    d->runWithScene(activity::createActivityScene(4));
    for (int i = 0; i < 20; ++i) frame();
    d->setFixedStep(false);
    // The rasterizer finishes an ordinary frame behind the main thread's back;
    // a read-back waits for it. "finished" is an ordinary frame waited for
    // (glFinish), so the capture's own cost is its difference to that.
    std::vector<double> wall[3], cpu[3];
    for (int r = 0; r < repeats * 5; ++r) {
        for (int k = 0; k < 3; ++k) {
            bool done = false;
            if (k == 2)
                pb::captureScreen([&done](bool, const std::string&) { done = true; }, "bench-capture.png");
            d->requestDraw();
            glFinish();  // nothing of earlier frames left to draw
            auto t0 = Clock::now();
            double c0 = threadCpuMs();
            frame();
            if (k == 1) glFinish();
            cpu[k].push_back(threadCpuMs() - c0);
            wall[k].push_back(msSince(t0));
            for (int i = 0; k == 2 && !done && i < 1000; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                frame();
            }
        }
    }
    d->setFixedStep(true);
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    pb::Size size = d->getOpenGLView()->getFrameSize();
    std::printf("\ncapture of a %.0fx%.0f frame, %zu of each (best / median ms)\n", size.width, size.height,
                wall[2].size());
    std::printf("%-16s %9s %9s %9s %9s\n", "frame", "wall", "", "main cpu", "");
    const char* names[3] = {"ordinary", "finished", "with a capture"};
    for (int k = 0; k < 3; ++k)
        std::printf("%-16s %9.1f %9.1f %9.1f %9.1f\n", names[k], best(wall[k]), median(wall[k]), best(cpu[k]),
                    median(cpu[k]));
    std::printf("%-16s %9.1f %9.1f %9.1f %9.1f\n", "capture-finished", best(wall[2]) - best(wall[1]),
                median(wall[2]) - median(wall[1]), best(cpu[2]) - best(cpu[1]), median(cpu[2]) - median(cpu[1]));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    auto dir = std::filesystem::temp_directory_path() / ("bench-scene-switch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto* fu = pb::FileUtils::getInstance();
    fu->setAssetRoot(std::string(TT_BINARY_DIR) + "/assets/");
    fu->setWritablePath(dir.string() + "/");

    pb::GLViewEGL* view = pb::GLViewEGL::create(pb::Size(960, 640));
    if (!view) {
        std::fprintf(stderr, "no headless EGL context\n");
        return 1;
    }
    view->retain();
    view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
    auto* d = pb::Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    d->setAnimationInterval(1.0 / 30);
    StoredSettings::writePolicyStartValues();

    // The photo scene shows the last capture: opaque, as captures are, and
    // with some detail so it compresses like a picture.
    {
        std::vector<uint8_t> px(960 * 640 * 4, 255);
        for (size_t i = 0; i < px.size(); i += 4) {
            size_t x = (i / 4) % 960, y = (i / 4) / 960;
            px[i] = static_cast<uint8_t>(x * 7 + y);
            px[i + 1] = static_cast<uint8_t>((x / 40 + y / 40) % 2 ? 200 : 60);
            px[i + 2] = static_cast<uint8_t>(y * 3);
        }
        pb::Image img;
        (void)img.initWithRawData(px.data(), 960, 640, true);  // fixed size and data: cannot fail
        img.saveToPng(dir.string() + "/" + GamePlaySceneSnapShot::kCaptureFile);
    }

    std::vector<Case> cases;
    cases.push_back({"MainMenu", [] { return Splash::createScene(); }, [] { change(MainMenu::createScene()); }});
    cases.push_back({"Selection", [] { return MainMenu::createScene(); },
                     [] { change(GamePlaySceneSelection::createScene()); }});
    for (int n = 1; n <= 10; ++n)
        cases.push_back({"activity " + std::to_string(n), [] { return GamePlaySceneSelection::createScene(); },
                         [n] { change(activity::createActivityScene(n)); }});
    cases.push_back({"LevelUp popup", [] { return activity::createActivityScene(4); }, [] {
                         pb::Scene* s = pb::Director::getInstance()->getRunningScene();
                         pb::Layer* layer = nullptr;
                         for (pb::Node* c : s->getChildren())
                             if ((layer = dynamic_cast<pb::Layer*>(c))) break;
                         if (!layer) return;
                         LevelUp* popup = LevelUp::createLevelUp(nullptr, layer, 4);
                         if (!popup) return;
                         layer->addChild(popup, 20);
                         popup->showLevel();
                     }});
    cases.push_back({"SnapShot", [] { return activity::createActivityScene(10); },
                     [] { change(GamePlaySceneSnapShot::createScene()); }});

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = -1;
    std::printf("load average %.1f on %u cores; best of %d\n", load[0], threads, repeats);
    std::printf("%-14s %5s %6s %9s %9s %9s %9s %9s %8s %9s %9s\n", "scene", "files", "Mpx", "create ms", "frame ms",
                "1-thr ms", "all ms", "frame/1", "frame/all", "main cpu", "cpu/1-cpu");
    if (!only.empty() && only != "capture" &&
        std::none_of(cases.begin(), cases.end(), [&](const Case& c) { return c.name == only; })) {
        std::fprintf(stderr, "no scene named '%s'\n", only.c_str());
        return 2;
    }
    for (const auto& c : cases) {
        if (!only.empty() && c.name != only) continue;
        double build = 1e30, create = 1e30, cpu = 1e30, one = 1e30, oneCpu = 1e30, all = 1e30;
        std::vector<std::string> files;
        for (int r = 0; r < repeats; ++r) {
            double cr = 0, cp = 0;
            build = std::min(build, timeCase(c, files, cr, cp));
            create = std::min(create, cr);
            cpu = std::min(cpu, cp);
        }
        double mpx = 0;
        for (const auto& f : files) {
            int w = 0, h = 0;
            if (pb::Image::readPngSize(f, w, h)) mpx += w * double(h) / 1e6;
        }
        for (int r = 0; r < repeats; ++r) {
            double cp = 0;
            one = std::min(one, decodeOneThread(files, cp));
            oneCpu = std::min(oneCpu, cp);
            all = std::min(all, decodeAllThreads(files, threads));
        }
        std::printf("%-14s %5zu %6.2f %9.1f %9.1f %9.1f %9.1f %9.2f %8.2f %9.1f %9.2f\n", c.name.c_str(), files.size(),
                    mpx, create, build, one, all, one > 0 ? build / one : 0, all > 0 ? build / all : 0, cpu,
                    oneCpu > 0 ? cpu / oneCpu : 0);
        std::fflush(stdout);
    }
    if (only.empty() || only == "capture") timeCapture(repeats);
    pb::Director::destroyInstance();
    std::filesystem::remove_all(dir);
    std::_Exit(0);
}
