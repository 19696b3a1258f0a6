#pragma once
#include <map>
#include <string>

#include "engine/platform/audio/AudioBackend.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace pb {

// SDL2_mixer: music streamed, effects decoded on first play and kept by path
// until released (releaseSounds). Pan is done with the mixer's panning
// effect; pitch is not supported.
class SdlMixerAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;

    SdlMixerAudio() = default;
    ~SdlMixerAudio() override;
    // Opens the audio device; false (with a diagnostic line) if there is none.
    [[nodiscard]] bool start();

    const char* name() const override { return "sdl"; }
    bool playMusic(const std::string& path, bool loop, float volume) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() override;
    void setMusicVolume(float volume) override;
    bool playEffect(unsigned id, const std::string& path, bool loop, float pitch, float pan,
                    float volume, double seconds) override;
    void pauseEffect(unsigned id) override;
    void resumeEffect(unsigned id) override;
    void stopEffect(unsigned id) override;
    void setEffectVolume(unsigned id, float volume) override;
    bool isEffectAlive(unsigned id) override;
    size_t decodedBytes() const override;
    void releaseSounds(const std::set<std::string>& keep) override;

private:
    int channelOf(unsigned id);
    static bool isSounding(const Mix_Chunk* chunk);

    bool _open = false;
    bool _ownsSubsystem = false;
    Mix_Music* _music = nullptr;
    std::string _musicPath;
    std::map<std::string, Mix_Chunk*> _chunks;
    std::map<unsigned, int> _channels;  // effect id -> channel it started on
};

// Makes "sdl" known to SimpleAudio::useBackend.
void registerSdlMixerAudio();

}  // namespace pb
