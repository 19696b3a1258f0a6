#pragma once
// Shows part of a sprite according to a percentage. Bar type: the visible part
// grows from the midpoint along the axes whose change rate is 1 (rate (1, 0)
// with midpoint (0, 0.5) fills left to right). Radial type is not drawn
// differently from a full bar.
#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"
#include "engine/scene/Node.h"

namespace pb {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };

    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    void setType(Type t) { _type = t; }
    Type getType() const { return _type; }
    void setMidpoint(const Vec2& m);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& r);
    const Vec2& getBarChangeRate() const { return _rate; }
    // 0..100, clamped.
    void setPercentage(float p);
    float getPercentage() const { return _percentage; }
    void setReverseDirection(bool r) { _reverse = r; }
    bool isReverseDirection() const { return _reverse; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite.get(); }

    // The visible part in the sprite's content space.
    Rect visibleRect() const;

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

private:
    RefPtr<Sprite> _sprite;
    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _rate{1, 1};
    float _percentage = 0;
    bool _reverse = false;
};

// Moves a progress timer's percentage to a value.
class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(double duration, float percent);
    bool init(double duration, float percent);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;

private:
    float _to = 0, _from = 0;
};

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(double duration, float from, float to);
    bool init(double duration, float from, float to);
    void update(float t) override;
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;

private:
    float _from = 0, _to = 0;
};

}  // namespace pb
