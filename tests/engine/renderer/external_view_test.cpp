// A view on a context that someone else made and presents (a phone's GL
// surface): here the fixture's headless context stands in for the platform's.
#include "engine/renderer/external/GLViewExternal.h"

#include "engine/renderer/RenderFixture.h"

using tt::test::Px;

namespace {

using ExternalView = tt::test::RenderTest;

// The view and its design size are both 960 x 640 with EXACT_FIT, so design coordinates equal
// pixels and the probe at (300, 200) hits the middle of the 40 x 40 sprite.
TEST_F(ExternalView, DrawsOnThePlatformsContextAndDropsItsTexturesAtTheEnd) {
    auto* ext = pb::GLViewExternal::create(pb::Size(960, 640));
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(ext->hasGL());
    ext->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
    director()->setOpenGLView(ext);
    addSprite(solid(0, 200, 0, 255, 40, 40), 300, 200);
    frame();
    EXPECT_EQ(px(300, 200), (Px{0, 200, 0, 255}));
    EXPECT_EQ(px(100, 500), (Px{0, 0, 0, 255})) << "the rest of the frame is cleared";

    // 64 bytes are 4 x 4 pixels of 4 channels. The cache needs an entry here, or its being empty
    // after end() would prove nothing.
    pb::TextureCache::getInstance()->addImage(writePng("a.png", 4, 4, std::vector<uint8_t>(64, 255)));
    ASSERT_GT(pb::TextureCache::getInstance()->size(), 0u);
    ext->end();
    EXPECT_FALSE(ext->hasGL());
    EXPECT_EQ(pb::TextureCache::getInstance()->size(), 0u) << "GL objects go while the context is still current";
    // The director still points at the ended view, so it gets the fixture's own view back before
    // teardown.
    director()->setOpenGLView(view);
}

TEST_F(ExternalView, DrawsOnlyWhatChangedOnceThePlatformSaysWhatItsSurfaceHolds) {
    auto* ext = pb::GLViewExternal::create(pb::Size(960, 640));
    ASSERT_NE(ext, nullptr);
    ext->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
    director()->setOpenGLView(ext);
    pb::Sprite* s = addSprite(solid(0, 200, 0, 255, 40, 40), 300, 200);
    // Age 0 must force a whole redraw, while 1 and 2 must allow a partial one. Three still frames
    // come before each move, so the move is the only change in the frame checked.
    for (int age : {0, 1, 2}) {
        SCOPED_TRACE(age);
        ext->setBufferAge(age);
        for (int i = 0; i < 3; ++i) frame();
        s->setPositionX(s->getPositionX() + 10);
        frame();
        EXPECT_EQ(renderer()->wasDrawnWhole(), age == 0);
        EXPECT_EQ(px(static_cast<int>(s->getPositionX()), 200), (Px{0, 200, 0, 255}));
    }
    ext->end();
    director()->setOpenGLView(view);
}

}  // namespace
