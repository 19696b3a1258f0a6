// The activity layouts as the asset build makes them: a corner control (home,
// next) never lies over a touch area that is on screen at rest, or a tap meant
// for the thing under it leaves the activity.
#include "engine/layout/LayoutLoader.h"

#include <filesystem>
#include <string>
#include <vector>

#include "LayoutSupport.h"
#include "engine/scene/Node.h"

namespace {

class ControlMarginTest : public tt::test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(tt::test::assetsDir() + "/shopping.csb"))
            << "build the 'assets' target first";
        pb::FileUtils::getInstance()->setAssetRoot(tt::test::assetsDir());
    }
};

bool isTouchArea(const std::string& name) {
    auto ends = [&](const char* s) {
        std::string t(s);
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return name.rfind("dummy", 0) == 0 || ends("Rect") || ends("Dummy");
}

void collectTouchAreas(pb::Node* n, std::vector<pb::Node*>& out) {
    for (pb::Node* c : n->getChildren()) {
        if (!c->isVisible()) continue;
        if (isTouchArea(c->getName())) out.push_back(c);
        collectTouchAreas(c, out);
    }
}

TEST_F(ControlMarginTest, CornerControlsLieOverNoTouchAreaOnScreen) {
    const pb::Rect screen(0, 0, 960, 640);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tt::test::assetsDir())) {
        if (entry.path().extension() != ".csb") continue;
        const std::string file = entry.path().filename().string();
        pb::Node* root = pb::LayoutLoader::createNode(file);
        if (!root) continue;
        root->retain();
        std::vector<pb::Node*> areas;
        collectTouchAreas(root, areas);
        for (const char* control : {"home", "next"}) {
            pb::Node* c = root->getChildByName(control);
            if (!c || !c->isVisible()) continue;
            ++checked;
            const pb::Rect box = c->getBoundingBoxInWorld();
            for (pb::Node* a : areas) {
                const pb::Rect area = a->getBoundingBoxInWorld();
                if (!area.intersectsRect(screen) || area.size.width <= 0 || area.size.height <= 0) continue;
                EXPECT_FALSE(box.intersectsRect(area))
                    << file << ": \"" << control << "\" lies over \"" << a->getName() << "\"";
            }
        }
        root->release();
    }
    // The layouts that place their own controls were found and looked at.
    EXPECT_GT(checked, 0);
}

}  // namespace
