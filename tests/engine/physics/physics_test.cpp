// Physics: a scene's world, a static edge box on a node, a falling body, and
// contact listeners deciding whether bodies collide.
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include "engine/events/EventsFixture.h"
#include "engine/events/EventListenerPhysicsContact.h"

using namespace pb;
using namespace pb::test;

namespace {

class PhysicsTest : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        world_scene = Scene::createWithPhysics();
        ASSERT_NE(world_scene, nullptr);
        layer = Layer::create();
        world_scene->addChild(layer);
        // The activities' frame: an edge box the size of the screen, 3 points
        // thick, on a plain node at the centre.
        Node* edgeNode = Node::create();
        edgeNode->setPosition(Vec2(480, 320));
        edge = PhysicsBody::createEdgeBox(Size(960, 640), PhysicsMaterial(0.1f, 0, 0.5f), 3);  // no bounce
        edge->attachTo(edgeNode);
        layer->addChild(edgeNode);

        ball = Node::create();
        ball->setPosition(Vec2(480, 200));
        ballBody = PhysicsBody::createCircle(10, PhysicsMaterial(1, 0, 0.5f));
        ballBody->setVelocity(Vec2(0, -400));
        ballBody->attachTo(ball);
        layer->addChild(ball);
        d->replaceScene(world_scene);
        frames();  // now running
    }
    Scene* world_scene = nullptr;
    Layer* layer = nullptr;
    PhysicsBody* edge = nullptr;
    PhysicsBody* ballBody = nullptr;
    Node* ball = nullptr;
};

TEST_F(PhysicsTest, EdgeBoxStopsAFallingBodyAndReportsTheContact) {
    PhysicsWorld* world = world_scene->getPhysicsWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->getAllBodies().size(), 2u);
    EXPECT_FALSE(edge->isDynamic());
    EXPECT_EQ(PhysicsBody::getBody(ball), ballBody);

    struct Case {
        const char* what;
        bool collide;
    };
    for (const Case c : {Case{"begin returns true: it lands", true}, Case{"begin returns false: it falls through", false}}) {
        SCOPED_TRACE(c.what);
        dispatcher->removeAllEventListeners();
        int begins = 0, separates = 0, presolves = 0;
        bool sawEdge = false;
        auto* l = EventListenerPhysicsContact::create();
        l->onContactBegin = [&, c](PhysicsContact& contact) {
            ++begins;
            sawEdge = contact.getBodyA() == edge || contact.getBodyB() == edge;
            return c.collide;
        };
        l->onContactPreSolve = [&](PhysicsContact&, PhysicsContactPreSolve&) {
            ++presolves;
            return true;
        };
        l->onContactSeparate = [&](PhysicsContact&) { ++separates; };
        dispatcher->addEventListenerWithSceneGraphPriority(l, layer);

        ball->setPosition(Vec2(480, 200));  // moving the node moves its body
        ballBody->setVelocity(Vec2(0, -400));
        frames(45);  // 1.5 s
        EXPECT_GE(begins, 1);
        EXPECT_TRUE(sawEdge);
        if (c.collide) {
            EXPECT_GT(ball->getPositionY(), 0.0f) << "rests on the floor";
            EXPECT_LT(ball->getPositionY(), 20.0f);
            EXPECT_GT(presolves, 0);
        } else {
            EXPECT_LT(ball->getPositionY(), -20.0f) << "passed the floor";
            EXPECT_EQ(presolves, 0) << "a refused contact gets no pre-solve";
            EXPECT_GE(separates, 1);
        }
    }
}

TEST_F(PhysicsTest, BodiesLeaveTheWorldWithTheirNodes) {
    PhysicsWorld* world = world_scene->getPhysicsWorld();
    // Removing a node from inside a contact callback must wait for the step.
    auto* l = EventListenerPhysicsContact::create();
    l->onContactBegin = [&](PhysicsContact&) {
        if (ball) ball->removeFromParent();
        ball = nullptr;
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(l, layer);
    frames(30);
    EXPECT_EQ(ball, nullptr);
    EXPECT_EQ(world->getAllBodies().size(), 1u);

    // A body attached to a running node joins at once, and detach takes it out.
    Node* box = Node::create();
    box->setPosition(Vec2(300, 300));
    layer->addChild(box);
    auto* b = PhysicsBody::createBox(Size(20, 20));
    b->attachTo(box);
    EXPECT_EQ(b->getWorld(), world);
    EXPECT_EQ(world->getAllBodies().size(), 2u);
    frames(3);
    EXPECT_LT(box->getPositionY(), 300.0f) << "gravity pulls it down";
    b->detach();
    EXPECT_EQ(PhysicsBody::getBody(box), nullptr);
    EXPECT_EQ(world->getAllBodies().size(), 1u);

    // Replacing the scene takes the world down with its bodies: a body kept
    // alive past its scene belongs to no world afterwards.
    auto* kept = PhysicsBody::createBox(Size(20, 20));
    kept->attachTo(box);
    kept->retain();
    ASSERT_EQ(kept->getWorld(), world);
    d->replaceScene(Scene::create());
    frames(2);
    EXPECT_EQ(kept->getWorld(), nullptr);
    kept->release();
}

}  // namespace
