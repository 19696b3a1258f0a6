// The banner stand-in's strip fills the band a squeezed scene leaves above it,
// whatever the window's size is now (the squeeze was worked out at the size the
// scene was made at); over an unsqueezed scene it takes the reported height.
#include "host/desktop/JavaStandIn.h"

#include <gtest/gtest.h>

#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace {

TEST(HostStandIn, BannerStripMatchesTheSqueezeAtEveryWindowSize) {
    struct Case {
        const char* name;
        float squeezedAtHeight;  // frame height the scene was squeezed for; 0: not squeezed
        float frameHeight;       // frame height now
        float strip;             // design points
    };
    const Case cases[] = {
        {"squeezed at this size", 640, 640, 100},
        {"window grew after the squeeze", 640, 800, 100},
        {"window shrank after the squeeze", 800, 640, 80},
        {"unsqueezed, 640 high", 0, 640, 100},
        {"unsqueezed, 800 high", 0, 800, 80},
    };
    for (const auto& c : cases) {
        auto* d = pb::Director::getInstance();
        pb::GLView* view = pb::GLView::createNull(pb::Size(960, c.frameHeight));
        view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        d->setOpenGLView(view);
        auto* scene = pb::Scene::create();
        auto* layer = pb::Layer::create();
        if (c.squeezedAtHeight > 0) {
            layer->setAnchorPoint(pb::Vec2(0, 0));
            layer->setScaleY(1.0f - 100.0f / c.squeezedAtHeight);  // a 100-pixel banner
        }
        scene->addChild(layer);
        d->runWithScene(scene);
        tt::host::JavaStandIn standIn(tt::host::AdsMode::Auto, 100, [] { return 0.0; });
        EXPECT_NEAR(standIn.bannerStripHeight(), c.strip, 0.01) << c.name;
        pb::Director::destroyInstance();
    }
}

}  // namespace
