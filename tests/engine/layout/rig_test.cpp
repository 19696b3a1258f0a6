// The character rigs as the asset build makes them: every bone path the scenes
// look up exists, and the standard animations pose the bones.
#include "engine/layout/LayoutLoader.h"

#include <filesystem>

#include "LayoutSupport.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace {

// Works on the built assets, not on files written by the test.
class RigTest : public tt::test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so missing assets give this
        // hint instead of a row of null results.
        ASSERT_TRUE(std::filesystem::exists(tt::test::assetsDir() + "/rigs/girl1.csb"))
            << "build the 'assets' target first";
        // Must come after the base SetUp, which points the asset root at the fresh folder.
        pb::FileUtils::getInstance()->setAssetRoot(tt::test::assetsDir());
    }
};

// Follows child names down from n and gives null at the first one missing, so a broken path fails
// a check instead of crashing. An empty path returns n itself.
pb::Node* at(pb::Node* n, std::initializer_list<const char*> path) {
    for (const char* p : path) {
        if (!n) return nullptr;
        n = n->getChildByName(p);
    }
    return n;
}

TEST_F(RigTest, EveryRigHasTheBonesAndSkinsTheScenesLookUp) {
    using Path = std::initializer_list<const char*>;
    // Paths start below the rig's root node. The right arm is left out because its bone is not
    // named alike in every rig.
    const Path common[] = {
        {"centreBone", "shirtBone", "shirt"}, {"centreBone", "shirtBone", "shirt_0"},
        {"centreBone", "shirtBone", "shirt_0_0"}, {"centreBone", "shirtBone", "shirtBackBone"},
        {"centreBone", "rightLegBone", "rightShoes"}, {"centreBone", "leftLegBone", "leftShoes"},
        {"centreBone", "faceBone", "capBone", "cap"}, {"centreBone", "faceBone", "capBone", "heart"},
        {"centreBone", "faceBone", "glassesBone", "glasses"}, {"centreBone", "faceBone", "dirt"},
        {"centreBone", "faceBone", "hairBone", "frontHair"}, {"centreBone", "faceBone", "hairBone", "frontHair_0"},
        {"centreBone", "faceBone", "hairBackBone", "hairBack"},
        {"centreBone", "faceBone", "hairBackBone", "hairBack_0"},
        {"centreBone", "faceBone", "rightHairBone", "rightHair"},
        {"centreBone", "faceBone", "leftHairBone", "lefthairHair"},
        {"centreBone", "leftArmBone", "leftSleve"}, {"centreBone", "leftArmBone", "leftArmBone1", "leftSleve1"},
        {"centreBone", "leftArmBone", "leftArmBone1", "glove"},
    };
    // rightArm is the one bone name that differs: girl2 has "rightArmBone1" where the others have
    // "rightArmBone".
    struct Rig { const char* file; const char* rightArm; };
    for (const Rig& rig : {Rig{"rigs/girl1.csb", "rightArmBone"}, Rig{"rigs/girl2.csb", "rightArmBone1"},
                           Rig{"rigs/boy.csb", "rightArmBone"}}) {
        SCOPED_TRACE(rig.file);
        pb::Node* root = pb::LayoutLoader::createNode(rig.file);
        ASSERT_NE(root, nullptr);
        for (const Path& p : common) {
            pb::Node* n = at(root, p);
            // Labels a failure with the last name of the path; *(p.end() - 1) needs a path that is
            // not empty.
            EXPECT_NE(n, nullptr) << *(p.end() - 1);
        }
        EXPECT_NE(at(root, {"centreBone", rig.rightArm, "rightSleve"}), nullptr);
        EXPECT_NE(at(root, {"centreBone", rig.rightArm, "rightHandBone", "rightSleve1"}), nullptr);
        // Skins are sprites; the dress-up items start hidden.
        EXPECT_NE(dynamic_cast<pb::Sprite*>(at(root, {"centreBone", "shirtBone", "shirt_0"})), nullptr);
        EXPECT_FALSE(at(root, {"centreBone", "faceBone", "capBone", "cap"})->isVisible());
        EXPECT_FALSE(at(root, {"centreBone", "faceBone", "dirt"})->isVisible());
        // Drawn large: the scenes show them at about a quarter.
        EXPECT_GE(root->getContentSize().height, 1000);
        // At a quarter scale, 1000 to 1300 gives about 250 to 325 points on screen.
        EXPECT_LE(root->getContentSize().height, 1300);

        pb::Timeline* tl = pb::LayoutLoader::createTimeline(rig.file);
        ASSERT_NE(tl, nullptr);
        for (const char* a : {"breathing", "ani1", "ani2", "ani3", "ani4", "eat", "drinkMilk", "charSleep"})
            EXPECT_TRUE(tl->hasAnimation(a)) << a;
        // Reactions fit the 3.33 s the scenes wait before "breathing" again.
        for (const char* a : {"ani1", "ani2", "ani3", "ani4"}) {
            // 200 frames in 3.33 s means 60 frames a second.
            auto info = tl->getAnimationInfo(a);
            EXPECT_LE(info.endIndex - info.startIndex, 200) << a;
        }
        // Holds both objects while the timeline is stepped; the matching releases are at the end
        // of the loop body.
        root->retain();
        tl->retain();
        tl->startWithTarget(root);
        pb::Node* arm = at(root, {"centreBone", rig.rightArm});
        // Read before "ani1" plays, so that it is the pose to which the arm must return.
        const float rest = arm->getRotation();
        tl->play("ani1", false);  // the jump raises the arms
        // Thirty steps make one second, when the arm must be more than 90 degrees beyond its rest
        // angle.
        for (int i = 0; i < 30; ++i) tl->step(1.0f / 30);
        EXPECT_GT(arm->getRotation(), rest + 90);
        // Another 2.67 s brings the total to 3.67 s, past the 3.33 s that the longest allowed
        // reaction can last, so playback must have stopped.
        for (int i = 0; i < 80; ++i) tl->step(1.0f / 30);
        EXPECT_FALSE(tl->isPlaying());
        EXPECT_NEAR(arm->getRotation(), rest, 0.01) << "reactions end on the rest pose";
        tl->release();
        root->release();
    }
}

}  // namespace
