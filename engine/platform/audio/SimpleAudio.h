#pragma once
// One background track and any number of effects. Files are found through
// FileUtils; a missing file plays nothing and writes one diagnostic line.
// Backends: "null" (default; keeps the same state so tests can ask) and those
// registered by name, such as "sdl" (SDL2_mixer, MP3 through mpg123, which the
// desktop host registers). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/audio/AudioBackend.h"

namespace pb {

class SimpleAudio {
public:
    static SimpleAudio* getInstance();
    static void destroyInstance();

    // Makes a started backend, or null if it cannot start (no device).
    using BackendMaker = std::function<std::unique_ptr<AudioBackend>()>;
    static void registerBackend(const std::string& name, BackendMaker make);

    // Stops everything and switches; false (staying on the current backend) if
    // the backend cannot start, e.g. no audio device.
    bool useBackend(const std::string& name);
    const char* backendName() const;

    void playBackgroundMusic(const std::string& file, bool loop = false);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying();
    void setBackgroundMusicVolume(float volume);  // 0..1
    float getBackgroundMusicVolume() const { return _musicVolume; }

    // Returns the effect id, or 0 when nothing plays. Pitch is kept but the SDL
    // backend plays at the original pitch.
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void setEffectsVolume(float volume);  // 0..1
    float getEffectsVolume() const { return _effectsVolume; }

    // State, the same on every backend.
    struct EffectInfo {
        std::string file;
        bool loop = false;
        bool paused = false;
        float pitch = 1, pan = 0, gain = 1;
    };
    const std::string& getBackgroundMusicFile() const { return _musicFile; }  // "" when stopped
    bool isBackgroundMusicLooping() const { return _musicLoop; }
    bool isBackgroundMusicPaused() const { return _musicPaused; }
    bool isEffectPlaying(unsigned id);  // alive and not paused
    bool isEffectPaused(unsigned id);
    std::vector<unsigned> getLiveEffects();
    const EffectInfo* getEffect(unsigned id);

private:
    SimpleAudio();
    ~SimpleAudio();
    void prune();

    std::unique_ptr<AudioBackend> _backend;
    std::string _musicFile;
    bool _musicLoop = false;
    bool _musicPaused = false;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    unsigned _nextId = 1;
    std::map<unsigned, EffectInfo> _effects;
};

}  // namespace pb
