#pragma once
// One background track and any number of effects. Files are found through
// FileUtils; a missing file plays nothing and writes one diagnostic line.
// Backends: "null" (default; keeps the same state so tests can ask) and those
// registered by name, such as "sdl" (SDL2_mixer, MP3 through mpg123, which the
// desktop host registers). Main thread only.
//
// The sound manifest ("sound-manifest.json" beside the assets, written by the asset
// compiler) gives each file its kind (voice, effect, music) and length. While a voice
// line plays, the music is ducked: a gain of its own (kDuckGain, about -8 dB) that fades
// in and out and multiplies the music volume the game sets, so getBackgroundMusicVolume
// keeps the game's meaning. Each change of the ducking is traced as a "duck" event.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/audio/AudioBackend.h"

namespace pb {

class SimpleAudio {
public:
    static SimpleAudio* getInstance();
    // The instance if one exists (no creation): for the frame loop.
    static SimpleAudio* peekInstance();
    static void destroyInstance();

    // Makes a started backend, or null if it cannot start (no device).
    using BackendMaker = std::function<std::unique_ptr<AudioBackend>()>;
    static void registerBackend(const std::string& name, BackendMaker make);

    static constexpr float kDuckGain = 0.4f;       // -8 dB
    static constexpr double kDuckDownSeconds = 0.15;
    static constexpr double kDuckUpSeconds = 0.4;
    static constexpr const char* kManifest = "sound-manifest.json";

    // The simulated clock (seconds) that ends effects on the null backend and times the
    // ducking fades. Default: the trace clock, which the director drives.
    static void setClock(std::function<double()> clock);
    static double now();

    enum class Kind { Unknown, Voice, Effect, Music };
    struct SoundInfo {
        Kind kind = Kind::Unknown;
        bool loop = false;
        double seconds = 0;
    };
    // Reads the manifest (found through FileUtils); false and one line if it is there but
    // unreadable. Read by itself before the first sound plays; call again after the
    // search paths change.
    [[nodiscard]] bool loadManifest(const std::string& file = kManifest);
    // What the manifest says about a file (as the game names it), or null.
    const SoundInfo* getSoundInfo(const std::string& file);

    // Once a frame, after the game's logic: ends what has ended and moves the ducking on.
    void update();
    float getDuckGain() const { return _duckGain; }
    // What the music plays at: the game's volume times the ducking.
    float getMusicOutputVolume() const { return _musicVolume * _duckGain; }

    // Stops everything and switches; false (staying on the current backend) if
    // the backend cannot start, e.g. no audio device.
    [[nodiscard]] bool useBackend(const std::string& name);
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

    // Decoded effects live while a scene may play them again. The director
    // calls beginScene() as a scene is entered and releaseOldSounds() once the
    // scene before it is gone: what is not sounding then, and was not played
    // since the new scene began, is freed (a later play decodes it again).
    void beginScene();
    void releaseOldSounds();
    size_t getDecodedSoundBytes() const { return _backend->decodedBytes(); }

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
    const SoundInfo* infoForPath(const std::string& path);
    void updateDucking();

    std::unique_ptr<AudioBackend> _backend;
    std::string _musicFile;
    bool _musicLoop = false;
    bool _musicPaused = false;
    float _musicVolume = 1.0f;
    float _effectsVolume = 1.0f;
    unsigned _nextId = 1;
    std::map<unsigned, EffectInfo> _effects;
    std::set<unsigned> _voices;  // effect ids that are voice lines
    std::set<std::string> _playedInScene;  // resolved paths played since beginScene()
    bool _manifestTried = false;
    std::map<std::string, SoundInfo> _sounds;  // by resolved path
    float _duckGain = 1.0f;
    float _duckFrom = 1.0f;
    float _duckTarget = 1.0f;
    double _duckStart = 0;
};

}  // namespace pb
