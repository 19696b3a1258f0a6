#pragma once
// Frame animations: a list of sprite frames shown one after the other, and
// the action that plays them on a sprite.
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {

class SpriteFrame;
class Sprite;

class Animation : public Ref {
public:
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops = 1);
    ~Animation() override;
    bool init() { return true; }

    void addSpriteFrame(SpriteFrame* frame);
    // Whole image; a missing file is skipped with a log line.
    void addSpriteFrameWithFile(const std::string& file);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return _frames; }

    void setDelayPerUnit(float d) { _delay = d; }
    float getDelayPerUnit() const { return _delay; }
    void setLoops(unsigned n) { _loops = n; }
    unsigned getLoops() const { return _loops; }
    // Show again, at the end, the frame the sprite had before.
    void setRestoreOriginalFrame(bool r) { _restore = r; }
    bool getRestoreOriginalFrame() const { return _restore; }
    // frames x delay x loops.
    float getDuration() const;
    Animation* clone() const;

private:
    std::vector<RefPtr<SpriteFrame>> _frames;
    float _delay = 0;
    unsigned _loops = 1;
    bool _restore = false;
};

class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    bool init(Animation* animation);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    Animate* clone() const override;
    Animate* reverse() const override;
    Animation* getAnimation() const { return _animation.get(); }

private:
    void restore();
    RefPtr<Animation> _animation;
    RefPtr<SpriteFrame> _original;
    int _shown = -1;
};

}  // namespace pb
