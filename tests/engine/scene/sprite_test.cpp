// Sprite, SpriteFrame and Animation: each holds what it shows exactly once,
// lets go of what it no longer shows, and nothing outlives its last holder.
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Animation.h"
#include "engine/scene/Director.h"

using namespace pb;

namespace {

class SpriteOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        // The first sprite makes the shared standard program and its state,
        // which stay: make them before anything is counted.
        (void)Sprite::create();
        // Without this the first sprite would still be in the pool when a test takes its baseline
        // count.
        drain();
    }
    void TearDown() override {
        drain();
        Director::destroyInstance();
    }
    // What create() put in the pool goes, so counts show only real holders.
    static void drain() { PoolManager::getInstance()->currentPool()->clear(); }
};

TEST_F(SpriteOwnership, ASpriteHoldsOnlyTheTextureItShows) {
    const long live = Ref::liveCount();
    {
        RefPtr<Texture2D> a(Texture2D::createPlaceholder(8, 8));
        RefPtr<Texture2D> b(Texture2D::createPlaceholder(16, 4));
        RefPtr<Sprite> s(Sprite::createWithTexture(a.get()));
        RefPtr<SpriteFrame> f(SpriteFrame::createWithTexture(b.get(), Rect(0, 0, 8, 4)));
        // Each create() leaves a reference in the pool; until those go, the counts below would
        // read one higher.
        drain();
        EXPECT_EQ(a->getReferenceCount(), 2u) << "ours and the sprite's";
        EXPECT_EQ(b->getReferenceCount(), 2u) << "ours and the frame's";

        s->setTexture(a.get());
        EXPECT_EQ(a->getReferenceCount(), 2u) << "the same texture again is not held twice";

        // The third hold on b is the sprite's, beside ours and the frame's. The size comes from
        // the frame's 8x4 rect, not from the 16x4 texture.
        s->setSpriteFrame(f.get());
        EXPECT_EQ(a->getReferenceCount(), 1u) << "the texture it stopped showing is let go";
        EXPECT_EQ(b->getReferenceCount(), 3u);
        EXPECT_EQ(s->getContentSize(), Size(8, 4));
        EXPECT_TRUE(s->isFrameDisplayed(f.get()));

        s->setTexture(nullptr);
        EXPECT_EQ(b->getReferenceCount(), 2u);
        EXPECT_EQ(s->getContentSize(), Size(0, 0));

        // Brings b back to 3, so that dropping the sprite and then the frame takes it to 2 and
        // then 1.
        s->setSpriteFrame(f.get());
        s = nullptr;
        f = nullptr;
        EXPECT_EQ(b->getReferenceCount(), 1u) << "sprite and frame let go when they die";
    }
    EXPECT_EQ(Ref::liveCount(), live);
}

TEST_F(SpriteOwnership, AnAnimationAndItsCloneEachHoldEveryFrame) {
    const long live = Ref::liveCount();
    {
        RefPtr<Texture2D> tex(Texture2D::createPlaceholder(8, 8));
        RefPtr<SpriteFrame> f1(SpriteFrame::createWithTexture(tex.get(), Rect(0, 0, 4, 8)));
        RefPtr<SpriteFrame> f2(SpriteFrame::createWithTexture(tex.get(), Rect(4, 0, 4, 8)));
        // f1 is listed twice and each place holds it separately: 1 + 2 = 3, against 1 + 1 = 2 for
        // f2.
        RefPtr<Animation> anim(Animation::createWithSpriteFrames({f1.get(), f2.get(), f1.get()}, 0.1f));
        drain();
        EXPECT_EQ(f1->getReferenceCount(), 3u) << "ours and one per place in the animation";
        EXPECT_EQ(f2->getReferenceCount(), 2u);

        // The clone shares the frame objects instead of copying them, as the pointer comparison
        // below shows, so f1 gains two holds and goes from 3 to 5.
        RefPtr<Animation> copy(anim->clone());
        drain();
        EXPECT_EQ(f1->getReferenceCount(), 5u);
        ASSERT_EQ(copy->getFrames().size(), 3u);
        EXPECT_EQ(copy->getFrames()[1].get(), f2.get());

        // After the drain this pointer is the original's last holder, so the animation dies here
        // and gives back two holds on f1. The clone's two remain: 5 - 2 = 3.
        anim = nullptr;
        EXPECT_EQ(f1->getReferenceCount(), 3u);
        copy = nullptr;
        EXPECT_EQ(f1->getReferenceCount(), 1u);
        EXPECT_EQ(f2->getReferenceCount(), 1u);
    }
    EXPECT_EQ(Ref::liveCount(), live);
}

}  // namespace
