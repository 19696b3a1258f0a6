#pragma once
#include <functional>
#include <limits>
#include <map>

#include "engine/platform/audio/AudioBackend.h"

namespace pb {

// Plays nothing. Music plays until stopped. An effect of known length (from the sound manifest)
// ends when that much time has passed on the given clock, paused time not counted; a looping
// effect, or one of unknown length, lives until stopped.
class NullAudio : public AudioBackend {
public:
    explicit NullAudio(std::function<double()> clock) : _clock(std::move(clock)) {}

    const char* name() const override { return "null"; }
    bool playMusic(const std::string&, bool, float) override { _musicOn = true; _musicPaused = false; return true; }
    void stopMusic() override { _musicOn = false; _musicPaused = false; }
    void pauseMusic() override { if (_musicOn) _musicPaused = true; }
    void resumeMusic() override { _musicPaused = false; }
    bool isMusicPlaying() override { return _musicOn && !_musicPaused; }
    void setMusicVolume(float) override {}
    bool playEffect(unsigned id, const std::string&, bool loop, float, float, float, double seconds) override {
        Effect e;
        e.left = (loop || seconds <= 0) ? kForever : seconds;
        e.since = _clock();
        _effects[id] = e;
        return true;
    }
    void pauseEffect(unsigned id) override {
        auto it = _effects.find(id);
        if (it == _effects.end() || it->second.paused) return;
        it->second.left -= _clock() - it->second.since;
        it->second.paused = true;
    }
    void resumeEffect(unsigned id) override {
        auto it = _effects.find(id);
        if (it == _effects.end() || !it->second.paused) return;
        it->second.since = _clock();
        it->second.paused = false;
    }
    void stopEffect(unsigned id) override { _effects.erase(id); }
    void setEffectVolume(unsigned, float) override {}
    bool isEffectAlive(unsigned id) override {
        auto it = _effects.find(id);
        if (it == _effects.end()) return false;
        const Effect& e = it->second;
        // A hair of slack: a length of whole frames ends on its frame, not one later.
        if (!e.paused && _clock() - e.since >= e.left - 1e-6) {
            _effects.erase(it);
            return false;
        }
        return true;
    }

private:
    static constexpr double kForever = std::numeric_limits<double>::infinity();
    struct Effect {
        double left = kForever;  // seconds still to play when started or last resumed
        double since = 0;        // clock at that moment
        bool paused = false;
    };
    std::function<double()> _clock;
    bool _musicOn = false;
    bool _musicPaused = false;
    std::map<unsigned, Effect> _effects;
};

}  // namespace pb
