// libFuzzer target: bridge message text through the JSON conversions and the
// whole receive path (parse, queue, dispatch, banner reply, callback), with
// the Java side replaced by an in-process peer.
#include <cstdlib>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/platform/jni/JniHelper.h"
#include "engine/renderer/GLView.h"
#include "fuzz/BridgeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        pb::setLogQuiet(true);
        if (!pb::KeyValueStore::useBackend("null")) std::abort();
        auto dir = std::filesystem::temp_directory_path() / "tt-bridge-fuzz";
        std::filesystem::create_directories(dir);
        pb::KeyValueStore::getInstance()->setPath(dir.string() + "/");
        pb::JniHelper::setPeer([](const std::string&, const std::string&, const std::string&) {});
        auto* view = pb::GLView::createNull(pb::Size(960, 640));
        view->retain();
        view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        auto* director = pb::Director::getInstance();
        director->setOpenGLView(view);
        director->setFixedStep(true);
        director->setAnimationInterval(1.0 / 30);
        director->runWithScene(pb::Scene::create());
        director->mainLoop(1.0f / 30);
        return true;
    }();
    (void)ready;
    if (!ttfuzz::conversionRoundTrip(data, size)) __builtin_trap();
    if (!ttfuzz::receivePath(data, size)) __builtin_trap();
    return 0;
}
