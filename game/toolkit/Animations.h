#pragma once
// Base of every scene layer and popup: the scene runner, the scene-touch gate
// ("touchState") and the shared animation and geometry helpers. Durations are
// seconds, positions design points, angles degrees.
#include <string>

#include "engine/base/Math.h"
#include "game/toolkit/Music.h"
#include "game/toolkit/PixelCollision.h"
#include "game/toolkit/loadBanner.h"

namespace pb {
class Scene;
class Sprite;
}  // namespace pb

class Animations : public loadBanner {
public:
    // Opens the touch gate and makes sure the PixelCollision singleton exists.
    Animations();
    virtual ~Animations();

    // Scene runner: 0.5 s fade to `scene`. Both are the same.
    void runScene(pb::Scene* scene);
    void runWithInterScene(pb::Scene* scene);
    static constexpr double kSceneFade = 0.5;

    // Scene-touch gate, shared by every layer through the store.
    void enableSceneTouch();
    void disableSceneTouch();
    bool isSceneTouchEnable();

    // Looping movement (forever; earlier loops are not stopped).
    void scaleUpDown(pb::Node* node, float duration, float scaleA, float scaleB);
    void shakeNode(pb::Node* node, float dx, float dy, float duration);
    void shakeNodeEase(pb::Node* node, float dx, float dy, float duration);
    void shakeNodeRandom(pb::Node* node, float dx, float dy, float duration);
    void eyeBlink(pb::Node* node, float hold);

    // One-shot helpers.
    void reSetNode(pb::Node* node);
    void removeNodeFromScreen(pb::Node* node, float delay);
    void changeTexture(pb::Sprite* sprite, const std::string& imagePath);
    // Frames prefix0.png … prefix(n-1).png (reversed when asked), restoring the
    // original frame at the end, run `repeat` times.
    void playAnimation(pb::Node* node, int frameCount, const std::string& prefix, float delayPerFrame, int repeat,
                       bool reverse);
    void playRandomExpression(pb::Node* layer);
    void randomSparkle(pb::Sprite* sparkle);
    void randomSparkleOnSprite(pb::Sprite* sparkle, pb::Sprite* target);
    void initGLProgram(pb::Node* node);
    void makeNodeBlur(pb::Node* node, float amount);

    // Geometry.
    bool checkCollosion(pb::Node* a, pb::Node* b);
    int getQuardent(const pb::Vec2& p, const pb::Vec2& q);
    float getAngle(const pb::Vec2& p);
    pb::Rect getChildRect(pb::Node* a, pb::Node* b);
    // A random point on an opaque pixel near the sprite's box. Gives up after
    // kRandomPointTries draws and returns the centre of the box then.
    pb::Vec2 randomPoint(pb::Sprite* sprite);
    static constexpr int kRandomPointTries = 200;
    bool isPixelTransparentAtLocation(const pb::Vec2& point, pb::Sprite* sprite);
    void iMover(float k, pb::Node* node, const pb::Vec2& base, const pb::Vec2& target);

protected:
    Music expressionSound;
    PixelCollision* pixelCollision = nullptr;
};
