/*
 * Gives scenes their fade change, a touch gate, ready-made node actions, a blur shader and
 * geometry tests. The gate is a flag in the key-value store, so instances share it, and
 * constructing one opens it. The movement helpers hand a repeating action to the node, where it
 * runs until the node's actions are stopped. The sparkles instead start a new round through a
 * callback that holds weak pointers, and so end when this object is gone. Picking a point on a
 * sprite relies on pixelCollision to tell opaque pixels from transparent ones.
 */
#include "game/toolkit/Animations.h"

#include <cmath>
#include <cstdlib>

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "game/app/StoredSettings.h"

namespace {
// Non-negative 31-bit values from the C library's 48-bit generator.
long rnd() { return lrand48(); }
}  // namespace

Animations::Animations() {
    // A new instance reopens the gate, which undoes a disableSceneTouch made by the scene before
    // it.
    pb::KeyValueStore::getInstance()->setBoolForKey(key::touchState, true);
    pixelCollision = PixelCollision::getInstance();
}

Animations::~Animations() = default;

// --- scene runner and touch gate -------------------------------------------

void Animations::runScene(pb::Scene* scene) {
    if (!scene) return;
    pb::Director::getInstance()->replaceScene(pb::TransitionFade::create(kSceneFade, scene));
}

// No scene is put in between; the result is the same as runScene.
void Animations::runWithInterScene(pb::Scene* scene) { runScene(scene); }

void Animations::enableSceneTouch() { pb::KeyValueStore::getInstance()->setBoolForKey(key::touchState, true); }

void Animations::disableSceneTouch() { pb::KeyValueStore::getInstance()->setBoolForKey(key::touchState, false); }

// Touch counts as enabled when the flag has never been stored.
bool Animations::isSceneTouchEnable() { return pb::KeyValueStore::getInstance()->getBoolForKey(key::touchState, true); }

// --- looping movement ---------------------------------------------------------

void Animations::scaleUpDown(pb::Node* node, float d, float a, float b) {
    if (!node) return;
    // One round lasts 4 * d: wait, scale to a, wait, scale to b. With d = 0.5 that is 2 seconds.
    // The bounce eases the time of the whole round, not of each scaling.
    auto* cycle = pb::Sequence::create(pb::DelayTime::create(d), pb::ScaleTo::create(d, a), pb::DelayTime::create(d),
                                       pb::ScaleTo::create(d, b), nullptr);
    node->runAction(pb::RepeatForever::create(pb::EaseBounceInOut::create(cycle)));
}

void Animations::shakeNode(pb::Node* node, float dx, float dy, float t) {
    if (!node) return;
    // The second move is the exact reverse of the first, so the node does not drift over many
    // rounds. Stopping the action midway leaves it displaced.
    node->runAction(pb::RepeatForever::create(pb::Sequence::create(
        pb::MoveBy::create(t, pb::Vec2(dx, dy)), pb::MoveBy::create(t, pb::Vec2(-dx, -dy)), nullptr)));
}

void Animations::shakeNodeEase(pb::Node* node, float dx, float dy, float t) {
    if (!node) return;
    auto* cycle =
        pb::Sequence::create(pb::MoveBy::create(t, pb::Vec2(dx, dy)), pb::MoveBy::create(t, pb::Vec2(-dx, -dy)), nullptr);
    // The ease covers the out-and-back pair as one, so the node is slowest at the ends of a round
    // and fastest around the turn.
    node->runAction(pb::RepeatForever::create(pb::EaseExponentialInOut::create(cycle)));
}

void Animations::shakeNodeRandom(pb::Node* node, float dx, float dy, float t) {
    if (!node) return;
    // Nothing here is random: each round is the same move out and back followed by a fixed pause
    // of 3 seconds.
    node->runAction(pb::RepeatForever::create(pb::Sequence::create(pb::MoveBy::create(t, pb::Vec2(dx, dy)),
                                                                   pb::MoveBy::create(t, pb::Vec2(-dx, -dy)),
                                                                   pb::DelayTime::create(3.0), nullptr)));
}

void Animations::eyeBlink(pb::Node* node, float hold) {
    if (!node) return;
    // The node is visible only for the blink itself. With hold = 0.1 it shows for about 0.2
    // seconds in each round of 5.2 seconds.
    node->runAction(pb::RepeatForever::create(pb::Sequence::create(pb::FadeIn::create(0.05), pb::DelayTime::create(hold),
                                                                   pb::FadeOut::create(0.05),
                                                                   pb::DelayTime::create(5.0), nullptr)));
}

// --- one-shot helpers -----------------------------------------------------------

void Animations::reSetNode(pb::Node* node) {
    if (!node) return;
    // Stopped first, since a running tint or scale would overwrite the values set below. Position,
    // rotation and opacity keep whatever the stopped actions left.
    node->stopAllActions();
    node->runAction(pb::TintTo::create(0, 255, 255, 255));
    node->setScale(1.0f);
}

void Animations::removeNodeFromScreen(pb::Node* node, float delay) {
    if (!node) return;
    node->stopAllActions();
    // After the delay the node slides 500 to the right while fading out, then is parked far off at
    // (-1000, 960). It stays a child of its parent, fully faded.
    node->runAction(pb::Sequence::create(
        pb::DelayTime::create(delay),
        pb::Spawn::create(pb::MoveBy::create(0.5, pb::Vec2(500, 0)), pb::FadeOut::create(0.5), nullptr),
        pb::Place::create(pb::Vec2(-1000, 960)), nullptr));
}

void Animations::changeTexture(pb::Sprite* sprite, const std::string& imagePath) {
    if (sprite) sprite->setTexture(imagePath);
}

void Animations::playAnimation(pb::Node* node, int frameCount, const std::string& prefix, float delayPerFrame,
                               int repeat, bool reverse) {
    auto* sprite = dynamic_cast<pb::Sprite*>(node);
    // A repeat count of zero or less plays nothing; it does not mean an endless loop.
    if (!sprite || frameCount <= 0 || repeat <= 0) return;
    std::vector<std::string> files;
    char name[512];
    for (int k = 0; k < frameCount; ++k) {
        // Files are numbered from 0: three frames with prefix "run" give run0.png to run2.png, or
        // run2.png down to run0.png when reversed.
        int i = reverse ? frameCount - 1 - k : k;
        std::snprintf(name, sizeof name, "%s%d.png", prefix.c_str(), i);
        files.emplace_back(name);
    }
    // The frame shown before, put back when the animation ends.
    pb::Texture2D* original = sprite->getTexture();
    pb::Rect originalRect = sprite->getTextureRect();
    std::vector<pb::FiniteTimeAction*> steps;
    for (const auto& f : files) {
        // The cast holds because the action runs on the sprite that dynamic_cast checked above.
        steps.push_back(pb::CallFuncN::create([f](pb::Node* n) { static_cast<pb::Sprite*>(n)->setTexture(f); }));
        steps.push_back(pb::DelayTime::create(delayPerFrame));
    }
    // The callback's copy of this reference keeps the old texture alive while the frames replace
    // it on the sprite.
    pb::RefPtr<pb::Texture2D> keep(original);
    // The restore belongs to each pass, so a repeated animation also goes through it between
    // passes. The rect is put back with the texture because the sprite may show only part of it.
    steps.push_back(pb::CallFuncN::create([keep, originalRect](pb::Node* n) {
        auto* s = static_cast<pb::Sprite*>(n);
        if (keep) {
            s->setTexture(keep.get());
            s->setTextureRect(originalRect);
        }
    }));
    auto* once = pb::Sequence::createWithVector(steps);
    // The casts give both branches of the conditional the same pointer type.
    sprite->runAction(repeat == 1 ? static_cast<pb::Action*>(once)
                                  : static_cast<pb::Action*>(pb::Repeat::create(once, static_cast<unsigned>(repeat))));
}

void Animations::playRandomExpression(pb::Node* layer) {
    if (!layer) return;
    // The action belongs to layer, which may outlive this object, so the callback checks a weak
    // pointer before using it.
    pb::WeakPtr<Animations> self(this);
    // Waits 0 or 1 second, then picks one of ex_0 to ex_3 and plays it about one time in three.
    layer->runAction(pb::Sequence::create(pb::DelayTime::create(static_cast<double>(rnd() % 2)),
                                          pb::CallFunc::create([self] {
                                              Animations* me = self.get();
                                              if (!me) return;
                                              std::string file = "sounds/ex_" + std::to_string(rnd() % 4) + ".mp3";
                                              if (rnd() % 3 == 0) me->expressionSound.playEffect(file, false);
                                          }),
                                          nullptr));
}

void Animations::randomSparkle(pb::Sprite* sparkle) {
    if (!sparkle) return;
    pb::Size win = pb::Director::getInstance()->getWinSize();
    // The margins keep the sparkle off the edges: a 960 x 640 window gives w = 860 and h = 540, so
    // x falls in 50 to 909 and y in 75 to 614. The check below also rules out a modulo by zero.
    long w = static_cast<long>(win.width - 100), h = static_cast<long>(win.height - 100);
    if (w <= 0 || h <= 0) return;
    sparkle->setPosition(pb::Vec2(static_cast<float>(rnd() % w + 50), static_cast<float>(rnd() % h + 75)));
    pb::WeakPtr<Animations> self(this);
    // One round takes 0.6 seconds: grow with a half turn, shrink to nothing, pause. The callback
    // then moves the sparkle to a new spot and starts again.
    sparkle->runAction(pb::Sequence::create(
        pb::Spawn::create(pb::ScaleTo::create(0.2, 1.1f, 1.1f), pb::RotateBy::create(0.2, 180.0f), nullptr),
        pb::ScaleTo::create(0.2, 0.0f), pb::DelayTime::create(0.2), pb::CallFuncN::create([self](pb::Node* n) {
            if (Animations* me = self.get()) me->randomSparkle(static_cast<pb::Sprite*>(n));
        }),
        nullptr));
}

void Animations::randomSparkleOnSprite(pb::Sprite* sparkle, pb::Sprite* target) {
    if (!sparkle || !target) return;
    // randomPoint answers in the space of target's parent, so sparkle needs a parent with the same
    // coordinates to appear on target.
    sparkle->setPosition(randomPoint(target));
    pb::WeakPtr<Animations> self(this);
    pb::WeakPtr<pb::Sprite> weakTarget(target);
    sparkle->runAction(pb::Sequence::create(
        pb::Spawn::create(pb::ScaleTo::create(0.2, 1.1f, 1.1f), pb::RotateBy::create(0.2, 180.0f), nullptr),
        pb::ScaleTo::create(0.2, 0.0f), pb::DelayTime::create(0.2),
        pb::CallFuncN::create([self, weakTarget](pb::Node* n) {
            Animations* me = self.get();
            // The chain also ends when target is gone, as there is nothing left to pick a point
            // on.
            pb::Sprite* t = weakTarget.get();
            if (me && t) me->randomSparkleOnSprite(static_cast<pb::Sprite*>(n), t);
        }),
        nullptr));
}

void Animations::initGLProgram(pb::Node* node) {
    if (!node) return;
    std::string source = pb::FileUtils::getInstance()->getStringFromFile("Shaders/Blur.fsh");
    // This return and the two below leave the current program state unchanged.
    if (source.empty()) {
        pb::log("blur: Shaders/Blur.fsh not found");
        return;
    }
    auto* program = pb::GLProgram::createWithByteArrays(pb::GLProgram::kPositionTextureColorNoMvpVert, source);
    if (!program) return;
    auto* state = pb::GLProgramState::create(program);
    if (!state) return;
    setGLProgramState(state);
    const pb::Size& size = node->getContentSize();
    state->setUniformVec2("resolution", pb::Vec2(size.width, size.height));
    state->setUniformFloat("blurRadius", 1.0f);
    state->setUniformFloat("sampleNum", 7.0f);
}

void Animations::makeNodeBlur(pb::Node* node, float) {
    initGLProgram(node);
    if (auto* state = getGLProgramState()) state->setUniformFloat("blurRadius", 10.0f);
}

// --- geometry ---------------------------------------------------------------------

bool Animations::checkCollosion(pb::Node* a, pb::Node* b) {
    if (!a || !b) return false;
    // Each box is in its own parent's space, so the test is meaningful only for nodes whose
    // parents share coordinates.
    return a->getBoundingBox().intersectsRect(b->getBoundingBox());
}

// Tells on which side of q the point p lies: 1 lower left, 2 lower right, 3 upper right, 4 upper
// left, and 0 when they share an x or y. For p = (1, 1) and q = (5, 5) the result is 1.
int Animations::getQuardent(const pb::Vec2& p, const pb::Vec2& q) {
    if (p.x == q.x || p.y == q.y) return 0;
    if (p.x < q.x && p.y < q.y) return 1;
    if (p.x > q.x && p.y < q.y) return 2;
    if (p.x > q.x && p.y > q.y) return 3;
    return 4;
}

float Animations::getAngle(const pb::Vec2& p) {
    pb::Size win = pb::Director::getInstance()->getWinSize();
    // The centre is cut to whole numbers, so a width of 961 gives 480.
    pb::Vec2 c(static_cast<float>(static_cast<int>(win.width / 2)), static_cast<float>(static_cast<int>(win.height / 2)));
    float dx = p.x - c.x, dy = p.y - c.y;
    // Points level with the centre on either axis return 0, which also avoids dividing by a zero
    // dx.
    if (dx == 0 || dy == 0) return 0;
    // a lies between 90 and 180. With the centre at (480, 320), the point (580, 420) gives 45 + 90
    // = 135 and returns 315; its mirror images return 405 (upper left), 135 (lower left) and -135
    // (lower right). Callers get angles that are not folded into 0 to 360.
    float a = std::fabs(std::atan(dy / dx)) * 180.0f / pb::kPi + 90.0f;
    if (dx > 0 && dy > 0) return a + 180.0f;
    if (dx < 0 && dy > 0) return 540.0f - a;
    if (dx < 0 && dy < 0) return a;
    return -a;
}

pb::Rect Animations::getChildRect(pb::Node* a, pb::Node* b) {
    if (!a || !b) return pb::Rect::ZERO;
    pb::Rect box = b->getBoundingBox();
    // Carries b's box into the space of a's parent, with b taken as a child of a. Only the origin
    // is transformed; the size stays as b's own box has it.
    return pb::Rect(a->getNodeToParentAffineTransform().apply(box.origin), box.size);
}

pb::Vec2 Animations::randomPoint(pb::Sprite* sprite) {
    if (!sprite) return pb::Vec2::ZERO;
    long w = static_cast<long>(sprite->getContentSize().width);
    long h = static_cast<long>(sprite->getContentSize().height);
    pb::Rect box = sprite->getBoundingBox();
    if (w > 0 && h > 0) {
        for (int i = 0; i < kRandomPointTries; ++i) {
            // For w = 100 the offset from the box's left edge runs from -2 to 97. A candidate
            // counts only if its pixel is opaque, and the number of tries is capped so that a
            // mostly clear sprite cannot stall the game.
            float x = box.origin.x + 3 + static_cast<float>(rnd() % w - 5);
            float y = box.origin.y + 3 + static_cast<float>(rnd() % h - 5);
            if (!isPixelTransparentAtLocation(pb::Vec2(x, y), sprite)) return pb::Vec2(x, y);
        }
    }
    pb::log("randomPoint: no opaque pixel found, using the centre");
    // The centre is returned untested, so it may itself be transparent.
    return box.center();
}

bool Animations::isPixelTransparentAtLocation(const pb::Vec2& point, pb::Sprite* sprite) {
    if (!pixelCollision) pixelCollision = PixelCollision::getInstance();
    return !pixelCollision->collidesWithPoint(sprite, point);
}

void Animations::iMover(float k, pb::Node* node, const pb::Vec2& a, const pb::Vec2& t) {
    if (!node) return;
    // A move still running would overwrite the position set below.
    node->stopAllActions();
    pb::Vec2 w = node->convertToWorldSpace(node->getPosition());
    int q = getQuardent(w, t);
    // A shared x or y gives q = 0, and w on 960 or 640 would divide by zero; both cases use w
    // itself. Otherwise a is shifted by k times the share of the remaining distance: with w =
    // (480, 320), t = (720, 480), a = (100, 100) and k = 10, each axis gains 10 * 0.5, giving
    // (105, 105).
    if (q >= 1 && q <= 4 && w.x != 960.0f && w.y != 640.0f)
        node->setPosition(pb::Vec2(a.x + k * (t.x - w.x) / (960.0f - w.x), a.y + k * (t.y - w.y) / (640.0f - w.y)));
    else
        node->setPosition(w);
    pb::log("%d", q);
}
