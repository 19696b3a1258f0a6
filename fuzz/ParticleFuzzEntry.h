#pragma once
// Entry function of the particle description fuzz target, shared with the
// corpus replay test. Parsing and simulating need no GL context. Returns
// false when an invariant breaks (the fuzzer traps on it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/ParticleSystem.h"
#include "fuzz/LogLineCount.h"

namespace ttfuzz {

inline bool allFinite(const pb::ParticleSystem::Description& d) {
    const auto& c = d.config;
    for (float v : {d.emissionRate, d.duration, c.life, c.lifeVar, c.startSize, c.startSizeVar, c.endSize,
                    c.endSizeVar, c.startSpin, c.startSpinVar, c.endSpin, c.endSpinVar, c.sourcePositionVar.x,
                    c.sourcePositionVar.y, c.angle, c.angleVar, c.speed, c.speedVar, c.gravity.x, c.gravity.y,
                    c.radialAccel, c.radialAccelVar, c.tangentialAccel, c.tangentialAccelVar, c.startRadius,
                    c.startRadiusVar, c.endRadius, c.endRadiusVar, c.rotatePerSecond, c.rotatePerSecondVar})
        if (!std::isfinite(v)) return false;
    for (const pb::Color4F& col : {c.startColor, c.startColorVar, c.endColor, c.endColorVar})
        if (!std::isfinite(col.r) || !std::isfinite(col.g) || !std::isfinite(col.b) || !std::isfinite(col.a))
            return false;
    return true;
}

// Description text: refused with exactly one line, or settings that are all
// finite, within the particle limit and reported in at most one line; a
// system built from them runs a few seconds without passing its limit.
inline bool particleOne(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    pb::ParticleSystem::Description d;
    bool parsed;
    int lines;
    std::string last;
    {
        LogLineCount log;
        parsed = pb::ParticleSystem::parseDescription(text, "fuzz.plist", d);
        lines = log.count();
        last = log.lastLine();
    }
    if (lines > 0 && last.rfind("ParticleSystem: 'fuzz.plist' ", 0) != 0) return false;
    if (!parsed) return lines == 1;
    if (lines > 1 || !allFinite(d) || d.maxParticles > pb::ParticleSystem::kMaxParticles || d.config.life < 0.01f)
        return false;

    pb::AutoreleasePool pool;
    pb::ParticleSystem* ps = pb::ParticleSystem::createWithTotalParticles(0);
    if (!ps) return false;
    ps->applyDescription(d);
    for (int i = 0; i < 12; ++i) {
        ps->update(0.25f);
        if (ps->getParticleCount() > d.maxParticles) return false;
    }
    ps->stopSystem();
    ps->update(0.25f);
    return !ps->isActive();
}

}  // namespace ttfuzz
