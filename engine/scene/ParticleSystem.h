#pragma once
// Particle effects from description files (format: docs/particle-format.md).
// The node's position is the emitter; all particles of a system are drawn as
// quads in one batch.
#include <string>
#include <vector>

#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

namespace pb {

class Texture2D;

class ParticleSystem : public Node {
public:
    enum class Mode { Gravity, Radial };
    enum class PositionType { Free, Relative };

    // A file that cannot be read or parsed gives an empty, inactive system
    // (with a log line), never null.
    static ParticleSystem* create(const std::string& plistFile);
    // An empty system to configure in code.
    static ParticleSystem* createWithTotalParticles(unsigned n);
    ~ParticleSystem() override;
    [[nodiscard]] bool initWithFile(const std::string& plistFile);
    bool initWithTotalParticles(unsigned n);

    void resetSystem();
    void stopSystem();
    bool isActive() const { return _active; }
    void setAutoRemoveOnFinish(bool r) { _autoRemove = r; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }
    size_t getParticleCount() const { return _particles.size(); }

    void setDuration(float d) { _duration = d; }
    float getDuration() const { return _duration; }
    void setEmissionRate(float r) { _emissionRate = r; }
    float getEmissionRate() const { return _emissionRate; }
    void setTotalParticles(unsigned n) { _maxParticles = n; }
    unsigned getTotalParticles() const { return _maxParticles; }
    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }
    void setTexture(Texture2D* tex);
    Texture2D* getTexture() const { return _texture; }
    void setBlendAdditive(bool a) { _additive = a; }
    bool isBlendAdditive() const { return _additive; }

    // Advances the simulation (scheduled every frame while running).
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) override;
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

    // Description values, public so code can build or tweak a system.
    struct Config {
        Mode mode = Mode::Gravity;
        float life = 1, lifeVar = 0;
        float startSize = 16, startSizeVar = 0, endSize = -1, endSizeVar = 0;
        float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
        Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0}, endColor{1, 1, 1, 0}, endColorVar{0, 0, 0, 0};
        Vec2 sourcePositionVar;
        float angle = 90, angleVar = 0;
        // gravity mode
        float speed = 100, speedVar = 0;
        Vec2 gravity;
        float radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
        // radial mode
        float startRadius = 0, startRadiusVar = 0, endRadius = 0, endRadiusVar = 0;
        float rotatePerSecond = 0, rotatePerSecondVar = 0;
    };
    Config& config() { return _cfg; }

    // Everything a description file sets; parsing it touches neither GL nor files.
    struct Description {
        Config config;
        unsigned maxParticles = 100;
        float emissionRate = 100;
        float duration = -1;
        PositionType positionType = PositionType::Free;
        bool additive = false;
        std::string texture;  // as written in the file; empty: the built-in dot
    };
    // No effect comes near this; a downloaded file could otherwise ask for
    // billions of particles in one frame.
    static constexpr unsigned kMaxParticles = 10000;
    // Text that is not XML or has no top-level <dict> is refused: false and one
    // log line. Unusable values (not finite, beyond a float, too many
    // particles) take their default or limit, reported together in one line.
    static bool parseDescription(const std::string& text, const std::string& what, Description& out);
    // Takes every setting of a description except its texture.
    void applyDescription(const Description& d);

private:
    struct Particle {
        Vec2 pos;    // from the emitter's origin at birth
        Vec2 birth;  // the emitter's origin in the parent's space at birth (free mode)
        Color4F color, deltaColor;
        float size, deltaSize, rotation, deltaRotation, timeToLive;
        Vec2 dir;
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;
    };
    [[nodiscard]] bool loadFile(const std::string& plistFile);
    void addParticle();
    float rnd();  // uniform in [-1, 1]

    Config _cfg;
    std::vector<Particle> _particles;
    std::vector<Quad> _quads;
    unsigned _maxParticles = 100;
    float _emissionRate = 0;
    float _duration = -1;
    float _elapsed = 0;
    float _emitCounter = 0;
    bool _active = true;
    bool _autoRemove = false;
    bool _additive = false;
    PositionType _positionType = PositionType::Free;
    Texture2D* _texture = nullptr;
    AffineTransform _parentWorld;
    uint32_t _rng = 0;
};

}  // namespace pb
