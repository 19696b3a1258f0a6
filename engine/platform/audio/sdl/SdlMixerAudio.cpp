#include "engine/platform/audio/sdl/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#if TT_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/platform/audio/SimpleAudio.h"

namespace pb {

namespace {

// Which effect id owns each channel; cleared by the mixer (on its thread) when
// the channel finishes, so a stale id never stops a newer effect.
std::array<std::atomic<unsigned>, SdlMixerAudio::kChannels> g_owner{};

void onChannelDone(int channel) {
    if (channel >= 0 && channel < SdlMixerAudio::kChannels) g_owner[channel].store(0);
}

int toMixVolume(float v) { return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f); }

#if TT_HAVE_ALSA
// ALSA prints its own errors straight to stderr (eight lines on a machine
// without a sound card); they go to the log at debug level instead, and the
// one line that matters is ours ("no audio device").
void alsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    log("ALSA %s:%d (%s): %s%s%s", file, line, function, text, err ? ": " : "", err ? snd_strerror(err) : "");
}
#endif

}  // namespace

bool SdlMixerAudio::start() {
#if TT_HAVE_ALSA
    snd_lib_error_set_handler(&alsaToLog);
#endif
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logInfo("SimpleAudio: no audio device (%s); staying silent", SDL_GetError());
            return false;
        }
        _ownsSubsystem = true;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logInfo("SimpleAudio: cannot open audio (%s); staying silent", Mix_GetError());
        Mix_Quit();
        if (_ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _ownsSubsystem = false;
        return false;
    }
    Mix_AllocateChannels(kChannels);
    for (auto& o : g_owner) o.store(0);
    Mix_ChannelFinished(onChannelDone);
    _open = true;
    return true;
}

SdlMixerAudio::~SdlMixerAudio() {
    if (!_open) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_ChannelFinished(nullptr);
    if (_music) Mix_FreeMusic(_music);
    for (auto& [p, c] : _chunks) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    if (_ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixerAudio::playMusic(const std::string& path, bool loop, float volume) {
    Mix_HaltMusic();
    if (!_music || _musicPath != path) {
        if (_music) Mix_FreeMusic(_music);
        _music = Mix_LoadMUS(path.c_str());
        _musicPath = _music ? path : "";
        if (!_music) {
            logWarning("SimpleAudio: cannot play music %s: %s", path.c_str(), Mix_GetError());
            return false;
        }
    }
    Mix_VolumeMusic(toMixVolume(volume));
    if (Mix_PlayMusic(_music, loop ? -1 : 1) != 0) {
        logWarning("SimpleAudio: cannot play music %s: %s", path.c_str(), Mix_GetError());
        return false;
    }
    return true;
}

void SdlMixerAudio::stopMusic() { Mix_HaltMusic(); }  // the track stays loaded for the next play
void SdlMixerAudio::pauseMusic() { Mix_PauseMusic(); }
void SdlMixerAudio::resumeMusic() { Mix_ResumeMusic(); }
bool SdlMixerAudio::isMusicPlaying() { return Mix_PlayingMusic() && !Mix_PausedMusic(); }
void SdlMixerAudio::setMusicVolume(float volume) { Mix_VolumeMusic(toMixVolume(volume)); }

bool SdlMixerAudio::playEffect(unsigned id, const std::string& path, bool loop, float, float pan, float volume,
                               double) {
    Mix_Chunk* chunk = nullptr;
    auto it = _chunks.find(path);
    if (it != _chunks.end()) {
        chunk = it->second;
    } else {
        chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            logWarning("SimpleAudio: cannot decode %s: %s", path.c_str(), Mix_GetError());
            return false;
        }
        _chunks[path] = chunk;
    }
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) {
        logWarning("SimpleAudio: no free channel for %s", path.c_str());
        if (ch >= 0) Mix_HaltChannel(ch);
        return false;
    }
    g_owner[ch].store(id);
    _channels[id] = ch;
    Mix_Volume(ch, toMixVolume(volume));
    Uint8 left = static_cast<Uint8>(255 * (pan > 0 ? 1 - pan : 1));
    Uint8 right = static_cast<Uint8>(255 * (pan < 0 ? 1 + pan : 1));
    Mix_SetPanning(ch, left, right);
    return true;
}

int SdlMixerAudio::channelOf(unsigned id) {
    auto it = _channels.find(id);
    if (it == _channels.end()) return -1;
    if (g_owner[it->second].load() != id) {
        _channels.erase(it);
        return -1;
    }
    return it->second;
}

void SdlMixerAudio::pauseEffect(unsigned id) {
    int ch = channelOf(id);
    if (ch >= 0) Mix_Pause(ch);
}

void SdlMixerAudio::resumeEffect(unsigned id) {
    int ch = channelOf(id);
    if (ch >= 0) Mix_Resume(ch);
}

void SdlMixerAudio::stopEffect(unsigned id) {
    int ch = channelOf(id);
    if (ch >= 0) Mix_HaltChannel(ch);
    _channels.erase(id);
}

void SdlMixerAudio::setEffectVolume(unsigned id, float volume) {
    int ch = channelOf(id);
    if (ch >= 0) Mix_Volume(ch, toMixVolume(volume));
}

bool SdlMixerAudio::isEffectAlive(unsigned id) {
    int ch = channelOf(id);
    return ch >= 0 && Mix_Playing(ch);
}

size_t SdlMixerAudio::decodedBytes() const {
    size_t bytes = 0;
    for (const auto& [path, chunk] : _chunks) bytes += chunk->alen;
    return bytes;
}

bool SdlMixerAudio::isSounding(const Mix_Chunk* chunk) {
    // Mix_Playing counts a paused channel as playing.
    for (int ch = 0; ch < kChannels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return true;
    return false;
}

void SdlMixerAudio::releaseSounds(const std::set<std::string>& keep) {
    for (auto it = _chunks.begin(); it != _chunks.end();) {
        if (keep.count(it->first) || isSounding(it->second)) {
            ++it;
            continue;
        }
        Mix_FreeChunk(it->second);
        it = _chunks.erase(it);
    }
}

void registerSdlMixerAudio() {
    SimpleAudio::registerBackend("sdl", []() -> std::unique_ptr<AudioBackend> {
        auto sdl = std::make_unique<SdlMixerAudio>();
        if (!sdl->start()) return nullptr;
        return sdl;
    });
}

}  // namespace pb
