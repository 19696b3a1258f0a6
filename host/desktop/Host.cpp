#include "host/desktop/Host.h"

#include <cxxabi.h>
#include <cerrno>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <typeinfo>

#include "engine/base/Log.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/network/InFlight.h"
#include "engine/platform/openurl/OpenURL.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/GLView.h"
#include "engine/platform/audio/sdl/SdlMixerAudio.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/renderer/sdl/GLViewSDL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "game/app/AppDelegate.h"
#include "game/app/GameConfig.h"
#include "host/desktop/FrameStats.h"
#include "host/desktop/JavaStandIn.h"
#include "host/desktop/NodeFinder.h"
#include "host/desktop/Options.h"
#include "host/desktop/Script.h"
#include "host/desktop/ScriptPlayer.h"
#include "host/desktop/TouchFilter.h"

namespace tt::host {

namespace {

// In fast runs a frame waits at most this long (wall time) for each transfer.
constexpr double kNetworkWaitSeconds = 10.0;

// __cxa_demangle allocates the text it returns, so it is freed here after copying. If it fails,
// the mangled name is returned as it is.
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    std::free(d);
    return out;
}

// Class of the scene's layer: its first child.
std::string layerClass(pb::Scene* scene) {
    if (!scene) return "";
    // Returns in its first pass; the loop form only covers a scene without children, which falls
    // through to the scene's own class.
    for (pb::Node* c : scene->getChildren()) return demangle(typeid(*c).name());
    return demangle(typeid(*scene).name());
}

// Compiled assets: beside the bin folder in a build tree, under share/ once installed.
std::string defaultAssets(const char* argv0) {
    std::error_code ec;
    // Resolves links, so the assets are found from the real place of the program however it was
    // started. argv0 serves only where /proc cannot be read.
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    // Drops the file name and its folder: /opt/x/bin/app gives /opt/x, and the candidates are
    // /opt/x/assets and /opt/x/share/tinytown/assets.
    const auto prefix = exe.parent_path().parent_path();
    const auto built = prefix / "assets";
    const auto installed = prefix / "share" / "tinytown" / "assets";
    // The build tree wins when both exist. With neither, its path is returned anyway, and runHost
    // names it in the error.
    if (!std::filesystem::is_directory(built, ec) && std::filesystem::is_directory(installed, ec))
        return installed.string();
    return built.string();
}

// A compiled assets folder holds the layouts in their runtime form; the
// sources (assets/ of the repository) hold only their text form.
bool isCompiledAssets(const std::string& dir) {
    std::error_code ec;
    // Looks at the top level only. A folder that cannot be opened gives an empty iteration and so
    // counts as not compiled.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".csb") return true;
    return false;
}

// False with the reason (a folder, missing, unreadable) when it cannot be read.
bool readWholeFile(const std::string& path, std::string& text, std::string& why) {
    // On Linux a folder opens for reading without error and fails only at the first fread, so a
    // successful open proves little and ferror decides below.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f);
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) why = std::strerror(err);
    return !failed;
}

// The script's view of the running game.
class GameScriptHost : public ScriptHost {
public:
    explicit GameScriptHost(pb::GLView* view) : _view(view), _edge(960, 640) {}

    // During a transition the running scene is the transition itself, so the incoming scene is
    // used and scripts act on the screen that is about to show. Null when no scene runs.
    pb::Node* root() const {
        pb::Scene* s = pb::Director::getInstance()->getRunningScene();
        if (auto* t = dynamic_cast<pb::TransitionScene*>(s)) s = t->getInScene();
        return s;
    }

    // Matches on the stand-ins' overlay (drawn over the scene) before the scene's own.
    std::vector<NodeMatch> find(const NodeRef& ref) const {
        auto found = findNodes(pb::Director::getInstance()->getOverlay(), ref, pb::Size(960, 640));
        auto inScene = findNodes(root(), ref, pb::Size(960, 640));
        found.insert(found.end(), inScene.begin(), inScene.end());
        // Visible matches move to the front and each part keeps its order. Callers use found[0],
        // so a visible node in the scene wins over a hidden one on the overlay.
        std::stable_partition(found.begin(), found.end(), [](const NodeMatch& m) { return m.visible; });
        return found;
    }

    // A hidden node resolves too, with its visibility noted in the trace. When nothing matches, p
    // is left alone and error is set.
    bool resolve(const NodeRef& ref, DesignPoint& p, std::string& error) override {
        auto found = find(ref);
        if (found.empty()) {
            error = "no node matches " + ref.text;
            return false;
        }
        p = {found[0].centre.x, found[0].centre.y};
        pb::Trace::event("resolve").str("ref", ref.text).real("x", p.x).real("y", p.y)
            .boolean("visible", found[0].visible).emit();
        return true;
    }
    RefState refState(const NodeRef& ref) override {
        auto found = find(ref);
        if (found.empty()) return RefState::Absent;
        return found[0].visible ? RefState::Visible : RefState::Hidden;
    }
    // Takes design points and queues window coordinates, for touch id 0 only, so a script has a
    // single finger. Events the filter does not pass are dropped before they reach the game.
    void touch(Phase phase, DesignPoint p) override {
        if (!_edge.pass(phase, p)) return;
        pb::Vec2 w = _view->convertToWindow(pb::Vec2(p.x, p.y));
        pb::TouchPhase ph = phase == Phase::Down ? pb::TouchPhase::Began
                            : phase == Phase::Move ? pb::TouchPhase::Moved
                                                   : pb::TouchPhase::Ended;
        pb::Director::getInstance()->queueTouch(ph, 0, w);
    }
    void keyBack() override {
        pb::Director::getInstance()->queueKey(pb::KeyCode::Back, true);
        // Read by afterFrame once mainLoop has run, so that press and release do not fall into the
        // same frame.
        _releaseKey = true;
    }
    // Reports at once only what can be checked at once, such as a folder that cannot be written.
    // The picture comes later, and a failure then goes into lateError, which runHost looks at
    // after each frame.
    bool screenshot(const std::string& file, std::string& error) override {
        if (!_view->hasGL()) {
            // Counts as success, so the same script also runs to its end without a renderer.
            pb::logWarning("tinytown: screenshot %s skipped: nothing is drawn with --no-render", file.c_str());
            pb::Trace::event("capture").str("path", file).boolean("ok", false).emit();
            return true;
        }
        std::error_code ec;
        // Made absolute because a bare name such as shot.png has an empty parent path, which the
        // access check could not use.
        std::filesystem::path target = std::filesystem::absolute(file, ec);
        const std::filesystem::path folder = target.parent_path();
        if (ec || ::access(folder.c_str(), W_OK) != 0) {
            error = "cannot write into " + folder.string() + ": " + (ec ? ec.message() : std::strerror(errno));
            return false;
        }
        // The engine writes captures only inside the writable folder: capture
        // there, then move the picture where the script asked for it.
        std::string temp = "host-screenshot-" + std::to_string(++_shots) + ".png";
        // The callback runs after this method has returned and uses this, so the script host must
        // outlive any pending capture. The one in runHost exists until the process exits.
        pb::captureScreen(
            [this, file, target](bool ok, const std::string& full) {
                std::error_code ec;
                if (ok) {
                    // A rename cannot cross file systems, so when it fails the picture is copied
                    // over and the temporary one deleted.
                    std::filesystem::rename(full, target, ec);
                    if (ec) {
                        ec.clear();
                        std::filesystem::copy_file(full, target, std::filesystem::copy_options::overwrite_existing, ec);
                        std::filesystem::remove(full);
                    }
                }
                if (!ok) _lateError = "screenshot " + file + ": the frame could not be captured";
                else if (ec) _lateError = "screenshot " + file + ": " + ec.message();
                pb::Trace::event("screenshot").str("path", file).boolean("ok", ok && !ec).emit();
            },
            temp, pb::CaptureOf::Screen);
        return true;
    }
    // A screenshot that failed after its line ran (the picture comes a frame later).
    const std::string& lateError() const { return _lateError; }
    void quit() override { pb::Director::getInstance()->end(); }

    // Builds a fresh picture of the scene for the script player: boxes to keep off, named nodes
    // with centre, half size and group, whether the scene is covered, and where the hint hand
    // points. Overlay nodes are not included, as only root() is walked.
    SceneView view() override {
        SceneView v;
        const pb::Size screen(960, 640);
        std::map<pb::Node*, int> groups;  // by the node that heads the group
        for (pb::Node* n : nodesInDrawOrder(root())) {
            const std::string& name = n->getName();
            const std::string image = shownImage(n);
            const pb::Rect box = n->getBoundingBoxInWorld();
            if (box.size.width <= 0 || box.size.height <= 0) continue;
            // The controls that end the visit count even while hidden: some
            // hit tests look only at the box.
            if (name == "home" || name == "next" || name == "next_btn" || name == "replay" || name == "yes" ||
                endsWith(image, "home.png") || endsWith(image, "next.png")) {
                // Listed here and skipped for the rest, so these controls do not turn up among
                // v.nodes as things to touch.
                v.keepOut.push_back({box.getMinX(), box.getMinY(), box.getMaxX(), box.getMaxY()});
                continue;
            }
            if (!isShown(n, screen)) continue;
            // Only a node that is really shown sets this, and it is still added to v.nodes below.
            if (name == "no" || name == "adClose") v.covered = true;
            if (endsWith(image, "hand-XS.png")) {
                // For a box from (100, 50) to (200, 250) the fingertip is taken at (145, 230). If
                // several hands are shown, the last one visited wins.
                v.hint = true;
                // The hand points up: its fingertip is near the top, a little left of the middle.
                v.hintPoint = {box.getMinX() + 0.45f * box.size.width, box.getMaxY() - 0.1f * box.size.height};
                v.hintCentre = {box.getMidX(), box.getMidY()};
            }
            if (!name.empty()) {
                // Grouped by the ancestor three levels down (scene, layer,
                // layout, thing): a character's parts are one thing.
                std::vector<pb::Node*> chain;
                for (pb::Node* p = n; p; p = p->getParent()) chain.push_back(p);
                // The chain runs from the node up to the scene, so size - 4 lies three levels
                // below the scene: entry 3 in a chain of 7. With four entries or fewer the node
                // heads its own group.
                pb::Node* top = chain.size() > 4 ? chain[chain.size() - 4] : n;
                // A new head gets the number of groups so far, which gives 0, 1, 2 and so on;
                // emplace leaves a known head with its old number. Numbers hold only within one
                // view.
                auto g = groups.emplace(top, static_cast<int>(groups.size())).first->second;
                v.nodes.push_back({name, {box.getMidX(), box.getMidY()}, box.size.width / 2, box.size.height / 2, g});
            }
        }
        // Hint events come from here, so they are traced only when somebody asks for the view.
        noteHint(v);
        return v;
    }
    // Writes only the fields a gesture has: back has no point, and drag, rub and hint-tap have a
    // second one.
    void noteInput(const std::string& kind, DesignPoint a, DesignPoint b, const std::string& node) override {
        auto e = pb::Trace::event("input");
        e.str("gesture", kind);
        if (kind != "back") e.real("x", a.x).real("y", a.y);
        if (kind == "drag" || kind == "rub" || kind == "hint-tap") e.real("x2", b.x).real("y2", b.y);
        if (!node.empty()) e.str("node", node);
        e.emit();
    }

    // Key up the frame after the key down.
    void afterFrame() {
        if (_releaseKey) {
            pb::Director::getInstance()->queueKey(pb::KeyCode::Back, false);
            _releaseKey = false;
        }
    }

private:
    // The tail must be the whole file name: ui/home.png ends with home.png, ui/gohome.png does
    // not.
    static bool endsWith(const std::string& s, const char* tail) {
        const size_t n = std::strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0 && (s.size() == n || s[s.size() - n - 1] == '/');
    }
    // A "hint" event when the hand appears, moves to another place or goes.
    void noteHint(const SceneView& v) {
        // Shifts of up to 20 design points count as the same place, so a swaying hand does not
        // fill the trace. _hintAt changes only when an event is written, so a slow drift adds up
        // and is reported once it exceeds 20.
        const bool moved = v.hint && _hintShown &&
                           std::hypot(v.hintPoint.x - _hintAt.x, v.hintPoint.y - _hintAt.y) > 20;
        if (v.hint == _hintShown && !moved) return;
        _hintShown = v.hint;
        _hintAt = v.hintPoint;
        auto e = pb::Trace::event("hint");
        e.boolean("shown", v.hint);
        if (v.hint) e.real("x", v.hintPoint.x).real("y", v.hintPoint.y);
        e.emit();
    }

    pb::GLView* _view;
    TouchFilter _edge;  // the frame in design points
    bool _hintShown = false;
    DesignPoint _hintAt;
    bool _releaseKey = false;
    int _shots = 0;
    std::string _lateError;
};

// Measures the calling thread alone, so both readings around mainLoop have to come from the main
// thread.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void chooseAudio(const Options& o) {
    if (o.headless || o.noRender || o.fast) return;  // the null backend (default)
    pb::registerSdlMixerAudio();
    auto* audio = pb::SimpleAudio::getInstance();
    // The driver variable matters when SDL opens its audio, so it is set between this try and the
    // second one.
    if (audio->useBackend("sdl")) return;
    // No sound card: a silent SDL device keeps the same code path.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!audio->useBackend("sdl")) pb::logInfo("tinytown: no audio device; playing silently");
}

}  // namespace

// Returns only for help, version and start-up failures. Once the main loop has begun the process
// leaves through _Exit, so the caller cannot count on getting control back. Options, assets and
// script are checked before a view is opened, so a wrong argument fails quickly and without a
// window.
int runHost(int argc, const char* const* argv) {
#ifdef __GLIBC__
    // Decoded pictures (megabytes each) are freed once uploaded; with a fixed
    // threshold they go straight back to the system instead of staying in the
    // heap (glibc raises the threshold after such frees by default).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    Options o;
    std::string err;
    if (!parseOptions(argc, argv, o, err)) {
        std::fprintf(stderr, "tinytown: %s\n", err.c_str());
        return kExitBadOption;
    }
    if (o.help) {
        std::fputs(usageText().c_str(), stdout);
        std::printf("data folder here: %s\n",
                    o.writable.empty() ? pb::FileUtils::defaultWritablePath().c_str() : o.writable.c_str());
        return kExitOk;
    }
    if (o.version) {
        std::puts(versionText().c_str());
        return kExitOk;
    }
    // Verbose wins when both verbose and quiet are given.
    pb::setLogShownLevel(o.verbose ? pb::LogLevel::Debug : o.quiet ? pb::LogLevel::Error : pb::LogLevel::Warning);
    // Worked out even when an assets folder was given, because the message below may suggest it.
    const std::string builtAssets = defaultAssets(argv[0]);
    if (o.assets.empty()) o.assets = builtAssets;
    std::error_code ec;
    if (!std::filesystem::is_directory(o.assets, ec)) {
        std::fprintf(stderr, "tinytown: assets folder '%s' not found (build it with ./dev.sh build, or pass --assets DIR)\n",
                     o.assets.c_str());
        return kExitNoAssets;
    }
    if (!isCompiledAssets(o.assets)) {
        std::fprintf(stderr, "tinytown: '%s' is not a compiled assets folder; did you mean %s?\n", o.assets.c_str(),
                     isCompiledAssets(builtAssets) ? builtAssets.c_str() : "build/assets (made by ./dev.sh build)");
        return kExitNoAssets;
    }

    std::vector<ScriptCommand> commands;
    if (!o.script.empty()) {
        std::string text, why;
        if (!readWholeFile(o.script, text, why)) {
            std::fprintf(stderr, "tinytown: cannot read script '%s': %s\n", o.script.c_str(), why.c_str());
            return kExitBadScript;
        }
        ParseError pe;
        if (!parseScript(text, commands, pe)) {
            std::fprintf(stderr, "tinytown: %s\n", pe.format(o.script).c_str());
            return kExitBadScript;
        }
    }

    auto* director = pb::Director::getInstance();
    // Events carry the director's time and not the wall clock, so in a fast run the times follow
    // the simulated steps.
    pb::Trace::setClock([director] { return director->getTotalTime(); });
    if (!o.trace.empty()) {
        if (!pb::Trace::open(o.trace)) {
            std::fprintf(stderr, "tinytown: cannot write trace '%s': %s\n", o.trace.c_str(), std::strerror(errno));
            return kExitFailure;
        }
        pb::Trace::setLogMirror(true);
    }

    // Opened now so that a statistics file that cannot be written fails the
    // start, not the end of a long run.
    std::FILE* statsFile = nullptr;
    if (!o.stats.empty()) {
        statsFile = std::fopen(o.stats.c_str(), "w");
        if (!statsFile) {
            std::fprintf(stderr, "tinytown: cannot write stats '%s': %s\n", o.stats.c_str(), std::strerror(errno));
            return kExitFailure;
        }
    }

    auto* files = pb::FileUtils::getInstance();
    files->setAssetRoot(o.assets);
    if (!o.writable.empty()) {
        std::filesystem::create_directories(o.writable, ec);
        // Makes sure that a plain file at this path ends in an error, whatever create_directories
        // reports for it.
        if (!ec && !std::filesystem::is_directory(o.writable)) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            std::fprintf(stderr, "tinytown: cannot make writable folder '%s': %s\n", o.writable.c_str(),
                         ec.message().c_str());
            return kExitFailure;
        }
        files->setWritablePath(o.writable);
    }
    // Belongs after the writable path is set, which decides whose store is removed, and before the
    // app starts and reads its settings.
    if (o.reset) {
        std::string why;
        if (!pb::KeyValueStore::removeFiles(files->getWritablePath(), why)) {
            std::fprintf(stderr, "tinytown: --reset: cannot remove %s\n", why.c_str());
            return kExitFailure;
        }
        pb::logInfo("tinytown: saved store removed from %s", files->getWritablePath().c_str());
    }
    long seed = o.hasSeed ? o.seed : static_cast<long>(std::time(nullptr));
    // Seeds both C generators, since the drand48 family and rand keep separate states. The same
    // seed then repeats both sequences.
    srand48(seed);
    std::srand(static_cast<unsigned>(seed));
    GameConfig::setPromotionHost(o.promoHost);
    if (!o.privacyUrl.empty()) GameConfig::setPrivacyPolicyUrl(o.privacyUrl);
    GameConfig::setGrownUpsGate(o.grownUpsGate);
    pb::OpenURL::setHandOffToDesktop(o.openLinks);
    chooseAudio(o);

    AppDelegate* app = appNativeInit();
    // Comes before any view is created, because context attributes count only while the context is
    // being made.
    app->initGLContextAttrs();
    const pb::Size frame(static_cast<float>(o.width), static_cast<float>(o.height));
    pb::GLView* view = nullptr;
    if (o.noRender) {
        view = pb::GLView::createNull(frame);
    } else if (o.headless) {
        view = pb::GLViewEGL::create(frame);
    } else {
        auto* sdl = pb::GLViewSDL::create("Tiny Town Tales", frame, true);
        if (sdl) {
            sdl->setSwapInterval(o.fast ? 0 : 1);
            pb::Image icon;
            // A missing or unreadable icon is ignored and the window opens without it.
            if (icon.initWithFile(o.assets + "/windowIcon.png"))
                sdl->setIcon(icon.getData().data(), icon.getWidth(), icon.getHeight());
            if (o.fullscreen) sdl->setFullscreen(true);
        }
        view = sdl;
    }
    if (!view) {
        std::fprintf(stderr, "tinytown: cannot open the %s view\n", o.noRender ? "logic-only" : o.headless ? "headless EGL" : "SDL window");
        return kExitFailure;
    }
    app->setGLView(view);

    // Frame statistics by scene class (FrameStats.h).
    std::vector<FrameStat> stats;
    FillByScene fillByScene;
    MemoryWatch memoryWatch;
    // Each drawn frame's draws, for finding what fills the most (a text file
    // named by TINYTOWN_DRAW_DUMP; with --stats only).
    DrawWatch drawWatch;
    if (!o.stats.empty()) {
        const char* dump = std::getenv("TINYTOWN_DRAW_DUMP");
        std::string why;
        if (dump && *dump && !drawWatch.openDump(dump, why)) {
            std::fprintf(stderr, "tinytown: cannot write draw dump '%s': %s\n", dump, why.c_str());
            return kExitFailure;
        }
        pb::Renderer::shared()->setCountFill(true);
        // The observer refers to the local drawWatch, so it is taken off after the loop, before
        // the dump is closed.
        pb::Renderer::shared()->setDrawObserver([&drawWatch](const pb::Renderer::DrawSeen& d) { drawWatch.seen(d); });
    }
    pb::Renderer::shared()->setPartialRedraw(!o.fullRedraw);
    // Tests: every frame drawn partially is drawn whole too and compared.
    if (const char* check = std::getenv("TINYTOWN_CHECK_REDRAW"); check && *check == '1')
        pb::Renderer::shared()->setCheckPartialRedraw(true);
    std::string currentScene;
    bool sceneEnteredThisFrame = false;
    // Set before the app launches, so a scene entered during launch already gives currentScene its
    // name and the trace an event.
    director->setSceneEnteredHook([&](pb::Scene* s) {
        currentScene = layerClass(s);
        sceneEnteredThisFrame = true;
        pb::Trace::event("scene").str("class", currentScene).emit();
    });

    int exitStatus = kExitOk;
    // A quit from the game does not stop the process at once. It notes the status and ends the
    // director, so the current pass still finishes and the normal shutdown follows.
    GameConfig::setQuitHandler([&exitStatus, director](int status) {
        exitStatus = status;
        director->end();
    });

    JavaStandIn standIn(o.ads, o.bannerHeight, [director] { return director->getTotalTime(); });
    standIn.install();

    app->applicationDidFinishLaunching();

    GameScriptHost scriptHost(view);
    std::unique_ptr<ScriptPlayer> player;
    if (!o.script.empty()) player = std::make_unique<ScriptPlayer>(commands, scriptHost);
    if (o.fast) director->setFixedStep(true);
    // Transfers are held and settled only when time is simulated and there is a host to talk to;
    // otherwise they run at their own pace.
    const bool settleNetwork = o.fast && !o.promoHost.empty();
    pb::net::InFlight::setHolding(settleNetwork);
    // Scripted test runs skip drawing the frames no screenshot or capture needs.
    if (o.headless && o.fast) {
        const char* lazy = std::getenv("TINYTOWN_DRAW_WHEN_NEEDED");
        if (lazy && *lazy == '1') director->setDrawOnDemand(true);
    }

    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!director->isEnding()) {
        if (!view->pollEvents()) break;  // window closed
        const double interval = director->getAnimationInterval();
        if (!director->isAnimating()) {
            // In the background: no frames, no script time.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Moved along while paused, or the first frame afterwards would count the whole pause
            // as elapsed time.
            last = clock::now();
            continue;
        }
        const double now = director->getTotalTime();
        if (player) {
            // Runs ahead of mainLoop, so the touches and keys it queues are waiting when this
            // frame starts. False means a script line failed, and the reason is in error().
            if (!player->step(now, interval)) {
                std::fprintf(stderr, "tinytown: %s: %s\n", o.script.c_str(), player->error().c_str());
                exitStatus = kExitScriptFailed;
                break;
            }
        }
        // The small tolerance absorbs rounding in the summed steps: a total a hair below the limit
        // would otherwise cost one more frame.
        if (o.quitAfter > 0 && now >= o.quitAfter - 1e-9) break;
        standIn.update();
        float dt;
        if (o.fast) {
            // Each frame advances by the same step however long it really took, which keeps fast
            // runs repeatable.
            dt = static_cast<float>(interval);
        } else {
            auto t = clock::now();
            dt = static_cast<float>(std::chrono::duration<double>(t - last).count());
            last = t;
            // A stall of 3 s advances the game by 0.25 s only.
            if (dt > 0.25f) dt = 0.25f;  // after a stall, don't jump the game ahead
        }
        // Fixed steps with a promotion host: the network never runs ahead of or
        // behind the simulated clock.
        if (settleNetwork) pb::net::InFlight::settle(kNetworkWaitSeconds);
        // Cleared right before mainLoop, so only a scene entered inside this frame marks its
        // record with the enter prefix.
        sceneEnteredThisFrame = false;
        // Compared with the count after the frame to tell whether this frame made a capture.
        const unsigned grabbed = pb::capturesGrabbed();
        const double thread0 = threadCpuMs();
        auto cpu0 = clock::now();
        director->mainLoop(dt);
        double ms = std::chrono::duration<double, std::milli>(clock::now() - cpu0).count();
        if (!o.stats.empty()) {
            FrameStat f;
            f.ms = ms;
            f.cpuMs = threadCpuMs() - thread0;
            if (auto* r = director->getRenderer()) {
                f.draws = r->getDrawCalls();
                f.fillMpx = r->getFillPixels() / 1e6;
                f.fillDrawnMpx = r->getFillDrawnPixels() / 1e6;
                f.damageMpx = r->getDamagePixels() / 1e6;
                f.drawnWhole = r->wasDrawnWhole();
                // The record is pushed last, so stats.size() is this frame's index; the dump and
                // the memory watch get the same number. The call is also needed without a dump, as
                // it resets the totals.
                f.fillKinds = drawWatch.endFrame(stats.size(), sceneEnteredThisFrame ? "enter:" + currentScene : currentScene);
                // Passes the scene without the enter prefix, the same key that writeFrameStats
                // looks up.
                addFrameFill(fillByScene, currentScene, r->getFillByTexture());
                r->resetStats();  // a frame drawn only when needed must not count twice
            }
            f.textures = pb::Texture2D::liveCount();
            f.textureBytes = pb::Texture2D::liveBytes();
            f.capture = pb::capturesGrabbed() != grabbed;
            f.scene = sceneEnteredThisFrame ? "enter:" + currentScene : currentScene;
            f.residentKb = residentKb();
            auto* audio = pb::SimpleAudio::peekInstance();
            f.soundBytes = audio ? audio->getDecodedSoundBytes() : 0;
            memoryWatch.afterFrame(stats.size(), f.scene, f.textureBytes, f.soundBytes);
            stats.push_back(std::move(f));
        }
        scriptHost.afterFrame();
        // Trace writes report no failure at the call, so the error is polled here and ends the run
        // early instead of leaving a cut trace at the end.
        if (!o.trace.empty() && !pb::Trace::writeError().empty()) {
            std::fprintf(stderr, "tinytown: cannot write trace '%s': %s\n", o.trace.c_str(),
                         pb::Trace::writeError().c_str());
            exitStatus = kExitFailure;
            break;
        }
        // Checked after the frame, because a capture's callback fails long after the script line
        // that asked for it.
        if (!scriptHost.lateError().empty()) {
            std::fprintf(stderr, "tinytown: %s: %s\n", o.script.c_str(), scriptHost.lateError().c_str());
            exitStatus = kExitScriptFailed;
            break;
        }
        if (!o.fast) {
            // Counts from the start of this frame: with an interval of 16 ms and 5 ms of work it
            // sleeps about 11 ms. After a frame that ran over, the moment has passed and the call
            // returns at once.
            auto next = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
            std::this_thread::sleep_until(next);
        }
    }
    standIn.uninstall();
    pb::Renderer::shared()->setDrawObserver(nullptr);
    drawWatch.closeDump();
    if (statsFile) {
        std::string why;
        if (!writeFrameStats(statsFile, stats, memoryWatch, fillByScene, why)) {
            std::fprintf(stderr, "tinytown: cannot write stats '%s': %s\n", o.stats.c_str(), why.c_str());
            // Keeps an earlier failure's status, so a script error is not replaced by a later
            // statistics error.
            if (exitStatus == kExitOk) exitStatus = kExitFailure;
        }
    }
    // Written after the statistics so that their failure is included, and before the trace is
    // closed.
    pb::Trace::event("exit").integer("status", exitStatus).emit();
    // close() stands first so that it runs in any case. The message is left out when the status is
    // already kExitFailure, which avoids repeating a trace error reported in the loop.
    if (!pb::Trace::close() && exitStatus != kExitFailure) {
        std::fprintf(stderr, "tinytown: cannot write trace '%s': %s\n", o.trace.c_str(),
                     pb::Trace::writeError().c_str());
        if (exitStatus == kExitOk) exitStatus = kExitFailure;
    }
    // Closing the store checkpoints its log into the file.
    pb::KeyValueStore::destroyInstance();
    // _Exit does not flush stdio buffers, so the streams are flushed by hand; the dump and the
    // statistics file were closed above for the same reason.
    std::fflush(stdout);
    std::fflush(stderr);
    // The engine's singletons hold GL and audio resources; leave without
    // running their destructors in an arbitrary order.
    std::_Exit(exitStatus);
}

}  // namespace tt::host
