#pragma once
// What SimpleAudio needs from a sound backend. Paths are already resolved;
// ids are chosen by SimpleAudio.
#include <cstddef>
#include <set>
#include <string>

namespace pb {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;

    virtual bool playMusic(const std::string& path, bool loop, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    // Playing and not paused (a track played once ends by itself).
    virtual bool isMusicPlaying() = 0;
    virtual void setMusicVolume(float volume) = 0;

    // volume = effect gain x effects volume. seconds: the file's playing length from the sound
    // manifest, 0 when unknown; a backend that decodes the file has its own.
    virtual bool playEffect(unsigned id, const std::string& path, bool loop, float pitch, float pan,
                            float volume, double seconds) = 0;
    virtual void pauseEffect(unsigned id) = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void setEffectVolume(unsigned id, float volume) = 0;
    // Still sounding or paused.
    virtual bool isEffectAlive(unsigned id) = 0;

    // Decoded sound data held for effects, in bytes.
    virtual size_t decodedBytes() const { return 0; }
    // Frees the decoded data of every effect file not in keep and not sounding
    // (a paused one counts as sounding); a later play decodes it again.
    virtual void releaseSounds(const std::set<std::string>& keep) { (void)keep; }
};

}  // namespace pb
