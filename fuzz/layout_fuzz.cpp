// libFuzzer target: any bytes given to the layout loader and its timeline
// must give a tree or null with a diagnostic, never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/scene/Node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        pb::setLogQuiet(true);
        // Embedded names resolve inside an empty folder: nothing is found.
        auto dir = std::filesystem::temp_directory_path() / "pb-layout-fuzz";
        std::filesystem::create_directories(dir);
        pb::FileUtils::getInstance()->setAssetRoot(dir.string());
        return true;
    }();
    (void)ready;
    pb::AutoreleasePool pool;
    pb::Node* root = pb::LayoutLoader::createNodeFromData(data, size, "fuzz.csb");
    pb::Timeline* tl = pb::LayoutLoader::createTimelineFromData(data, size, "fuzz.csb");
    if (root && tl) {
        tl->startWithTarget(root);
        for (const auto& name : tl->getAnimationNames()) {
            tl->play(name, true);
            for (int i = 0; i < 4; ++i) tl->step(1.0f / 7);
        }
        tl->gotoFrameAndPause(tl->getDuration() / 2);
        tl->gotoFrameAndPlay(0, tl->getDuration(), 1, true);
        tl->step(0.5f);
        tl->stop();
    }
    return 0;
}
