#pragma once
#include <set>

#include "engine/platform/audio/AudioBackend.h"

namespace pb {

// Plays nothing. Music plays until stopped; effects, looping or not, stay alive
// until stopped (there is no clock to end them).
class NullAudio : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    bool playMusic(const std::string&, bool, float) override { _musicOn = true; _musicPaused = false; return true; }
    void stopMusic() override { _musicOn = false; _musicPaused = false; }
    void pauseMusic() override { if (_musicOn) _musicPaused = true; }
    void resumeMusic() override { _musicPaused = false; }
    bool isMusicPlaying() override { return _musicOn && !_musicPaused; }
    void setMusicVolume(float) override {}
    bool playEffect(unsigned id, const std::string&, bool, float, float, float) override {
        _effects.insert(id);
        return true;
    }
    void pauseEffect(unsigned) override {}
    void resumeEffect(unsigned) override {}
    void stopEffect(unsigned id) override { _effects.erase(id); }
    void setEffectVolume(unsigned, float) override {}
    bool isEffectAlive(unsigned id) override { return _effects.count(id) != 0; }

private:
    bool _musicOn = false;
    bool _musicPaused = false;
    std::set<unsigned> _effects;
};

}  // namespace pb
