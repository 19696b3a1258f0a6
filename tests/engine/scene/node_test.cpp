// Scene graph: transforms, anchors, ordering, cascades, lifecycle and ownership.
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

using namespace pb;

namespace {

// Nodes made with create() live in the current pool until it is cleared, so tests can use raw
// pointers. Clearing between tests stops leftovers from being released during a later test and
// upsetting its Ref::liveCount() figures.
class NodeTest : public ::testing::Test {
protected:
    void TearDown() override {
        PoolManager::getInstance()->currentPool()->clear();
        Director::destroyInstance();
    }
};

// The tolerance is absolute; rotations go through float sine and cosine, so exact equality could
// fail on rounding.
void expectNear(const Vec2& a, const Vec2& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST_F(NodeTest, TransformAppliesAnchorScaleRotationAndPosition) {
    // Expected points are (local - anchor * size), scaled, rotated, then moved by the position. In
    // the third case the anchor is (50, 25), so local (100, 50) becomes (50, 25), then (100, 25)
    // after the x scale of 2, and lands at (300, 125). In the last case 180 degrees turns (50, 25)
    // into (-50, -25), giving (150, 75).
    struct Case {
        Vec2 anchor;
        float scaleX, scaleY, rotation;
        Vec2 local, expectedInParent;
    };
    // Node of 100x50 at (200, 100).
    const Case cases[] = {
        {{0, 0}, 1, 1, 0, {0, 0}, {200, 100}},
        {{0.5f, 0.5f}, 1, 1, 0, {0, 0}, {150, 75}},
        {{0.5f, 0.5f}, 2, 1, 0, {100, 50}, {300, 125}},
        // 90 degrees clockwise: local +x maps to parent -y.
        {{0, 0}, 1, 1, 90, {10, 0}, {200, 90}},
        {{0.5f, 0.5f}, 1, 1, 180, {100, 50}, {150, 75}},
    };
    for (const auto& c : cases) {
        Node* n = Node::create();
        n->setContentSize(Size(100, 50));
        n->setPosition(200, 100);
        n->setAnchorPoint(c.anchor);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setRotation(c.rotation);
        expectNear(n->getNodeToParentAffineTransform().apply(c.local), c.expectedInParent);
    }
}

TEST_F(NodeTest, LayerIsPlacedByOriginAndScalesAboutItsAnchor) {
    Layer* layer = Layer::create();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(960, 640));
    // Default anchor is the centre, but the origin stays where the position says.
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
    layer->setAnchorPoint(Vec2(0, 0));
    layer->setScaleY(0.75f);
    // Anchor (0,0) + vertical squash: shrinks towards the bottom edge.
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0));
    expectNear(layer->convertToWorldSpace(Vec2(960, 640)), Vec2(960, 480));
    // The pivot is now (480, 320), so y = 320 + (0 - 320) * 0.75 = 80. An ordinary node with this
    // anchor would also shift by half its size, as in the second case of the transform test.
    layer->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Centre pivot: the squash is symmetric about y = 320.
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 80));
}

TEST_F(NodeTest, WorldConversionsRoundTripThroughNestedNodes) {
    Node* a = Node::create();
    Node* b = Node::create();
    a->setPosition(100, 50);
    a->setScale(2);
    a->setRotation(30);
    b->setPosition(10, 20);
    b->setRotation(-45);
    b->setScaleX(0.5f);
    a->addChild(b);
    Vec2 p(3, 7);
    // The point passes through the transforms of both b and a, and convertToNodeSpace has to undo
    // both, including b's uneven scale.
    Vec2 w = b->convertToWorldSpace(p);
    expectNear(b->convertToNodeSpace(w), p);
    // The bounding box in the parent follows the transformed corners.
    b->setContentSize(Size(40, 40));
    // Undoes the turn and the 0.5 x scale, or the box width would not be 40. The scale and
    // rotation of a don't count, because the box is in a's space. An origin at b's own x of 10
    // also shows that a plain node's default anchor is its corner.
    b->setRotation(0);
    b->setScale(1);
    Rect box = b->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 10);
    EXPECT_FLOAT_EQ(box.size.width, 40);
}

TEST_F(NodeTest, ChildrenSortByLocalZThenArrival) {
    Node* parent = Node::create();
    std::vector<Node*> kids;
    // The index serves as tag and arrival order. Tags 1 and 4 sit at z -1, 2 at z 0, and 0 and 3
    // at z 2.
    const int zs[] = {2, -1, 0, 2, -1};
    for (int i = 0; i < 5; ++i) {
        Node* n = Node::create();
        n->setTag(i);
        parent->addChild(n, zs[i]);
        kids.push_back(n);
    }
    std::vector<int> order;
    for (Node* n : parent->getChildren()) order.push_back(n->getTag());
    EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 0, 3}));
    // Re-ordering moves a node to the end of its new z band.
    kids[1]->setLocalZOrder(2);
    order.clear();
    for (Node* n : parent->getChildren()) order.push_back(n->getTag());
    EXPECT_EQ(order, (std::vector<int>{4, 2, 0, 3, 1}));
    EXPECT_EQ(parent->getChildByTag(3), kids[3]);
}

TEST_F(NodeTest, LookupByNameAndTag) {
    Node* root = Node::create();
    Node* bone = Node::create();
    Node* skin = Node::create();
    root->addChild(bone, 0, std::string("faceBone"));
    bone->addChild(skin, 0, std::string("frontHair"));
    EXPECT_EQ(root->getChildByName("faceBone"), bone);
    // This lookup covers direct children only, so the grandchild needs the search that goes down
    // the tree.
    EXPECT_EQ(root->getChildByName("frontHair"), nullptr);
    EXPECT_EQ(root->findDescendantByName("frontHair"), skin);
    EXPECT_EQ(root->getChildByTag(99), nullptr);
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    child->setOpacity(200);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 200);
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 100);  // 200 × 128 / 255 = 100.4
    parent->setColor(Color3B(255, 0, 128));
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
    // A child added later inherits the cascaded values.
    Node* late = Node::create();
    parent->addChild(late);
    // A new node starts at full opacity: 255 × 128 / 255 = 128.
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
}

// The hooks and the destructor all write through log, which is null until make() sets it. Build
// these nodes with make() and keep the vector alive longer than they are.
struct HookNode : Node {
    std::vector<std::string>* log = nullptr;
    std::string id;
    static HookNode* make(std::vector<std::string>* l, const std::string& id) {
        auto* n = createObject<HookNode>();
        n->log = l;
        n->id = id;
        return n;
    }
    void onEnter() override { Node::onEnter(); log->push_back(id + ":enter"); }
    void onEnterTransitionDidFinish() override { Node::onEnterTransitionDidFinish(); log->push_back(id + ":finish"); }
    // Logs before the base call, which passes the exit on to the children, so the parent's line
    // comes first.
    void onExit() override { log->push_back(id + ":exit"); Node::onExit(); }
    void cleanup() override { log->push_back(id + ":cleanup"); Node::cleanup(); }
    ~HookNode() override { log->push_back(id + ":dtor"); }
};

TEST_F(NodeTest, LifecycleHooksAndOwnership) {
    std::vector<std::string> log;
    long before = Ref::liveCount();
    {
        Scene* scene = Scene::create();
        // Our own hold, balanced by release() below; without that release the final live count
        // would be too high.
        scene->retain();
        Director::getInstance()->runWithScene(scene);
        HookNode* a = HookNode::make(&log, "a");
        scene->addChild(a);  // entering a running scene runs the enter hooks
        HookNode* b = HookNode::make(&log, "b");
        a->addChild(b);
        // Drops the pool's references, so that only the scene holds a and only a holds b.
        // Otherwise removeFromParent would leave both alive and no dtor line would appear.
        PoolManager::getInstance()->currentPool()->clear();
        EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:finish", "b:enter", "b:finish"}));
        log.clear();
        a->removeFromParent();  // exit, cleanup, then the last reference goes
        EXPECT_EQ(log, (std::vector<std::string>{"a:exit", "b:exit", "a:cleanup", "b:cleanup", "a:dtor", "b:dtor"}));
        scene->release();
    }
    Director::destroyInstance();
    PoolManager::getInstance()->currentPool()->clear();
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(NodeTest, WeakPtrKnowsWhenTheNodeIsGone) {
    WeakPtr<Node> weak;
    {
        Node* n = Node::create();
        weak = WeakPtr<Node>(n);
        EXPECT_EQ(weak.get(), n);
        // The pool held the only reference and the weak pointer adds none, so the node dies here
        // and n dangles.
        PoolManager::getInstance()->currentPool()->clear();
    }
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_TRUE(weak.expired());
}

TEST_F(NodeTest, CreateReturnsNullWhenInitFails) {
    struct Failing : Node {
        bool init() override { return false; }
    };
    long before = Ref::liveCount();
    // No pool is cleared before the count below, so the failed object must be destroyed inside
    // createObject, not left in the pool.
    EXPECT_EQ(createObject<Failing>(), nullptr);
    EXPECT_EQ(Ref::liveCount(), before);
}

}  // namespace
