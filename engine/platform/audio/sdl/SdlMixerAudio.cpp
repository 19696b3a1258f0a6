/*
 * Plays music and effects through SDL2_mixer, whose functions are called through a table of
 * pointers filled at run time. start() has to succeed before the other methods are used, because
 * mix() dereferences that table without a check. An effect id leads to a channel through
 * _channels, and g_owner tells whether the channel still belongs to that id; the mixer's thread
 * clears it when the sound ends, so later calls on an effect go through channelOf(). Decoded
 * effects are shared by path in _chunks until releaseSounds() or the destructor frees them.
 */
#include "engine/platform/audio/sdl/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#if TT_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/sdl/SdlLibrary.h"

namespace pb {

namespace {

// SDL_mixer is opened when the backend starts instead of being linked (as SDL
// itself is, SdlLibrary.h): a run that never plays through it (headless, fixed
// steps) maps neither it nor the decoders it brings (a few MB resident).
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// The names are listed without their Mix_ prefix and expanded twice, once into fields and once
// into lookups. A function called through mix() has to be listed here, and one that cannot be
// found makes the whole backend unavailable.
#define PB_MIXER_FUNCTIONS(X)                                                                                  \
    X(Init) X(Quit) X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(ChannelFinished) X(HaltChannel)           \
    X(HaltMusic) X(FreeMusic) X(FreeChunk) X(LoadMUS) X(VolumeMusic) X(PlayMusic) X(PauseMusic) X(ResumeMusic) \
    X(PlayingMusic) X(PausedMusic) X(LoadWAV_RW) X(PlayChannelTimed) X(Volume) X(SetPanning) X(Pause)         \
    X(Resume) X(Playing) X(GetChunk)

struct Mixer {
// X(Init) becomes "decltype(&::Mix_Init) Init = nullptr;". The header supplies the type, and
// decltype does not evaluate its operand, so no link to the library arises.
#define PB_MIXER_FIELD(name) decltype(&::Mix_##name) name = nullptr;
    PB_MIXER_FUNCTIONS(PB_MIXER_FIELD)
#undef PB_MIXER_FIELD
};

// Loaded once and kept for the process; null (with one line) when the
// library or one of its functions is missing.
const Mixer* mixer() {
    static Mixer api;
    // A static initialiser runs once, so a failed load is remembered too: later calls get null
    // without another try.
    static const bool ok = sdl::openLibrary(kMixerLibrary, "SimpleAudio", LogLevel::Info, [](void* lib) {
        const char* missing = nullptr;
// Keeps the first missing name only. It is a string literal, so the pointer stays valid after the
// lambda returns.
#define PB_MIXER_LOAD(name)                                                             \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "Mix_" #name));          \
    if (!api.name && !missing) missing = "Mix_" #name;
        PB_MIXER_FUNCTIONS(PB_MIXER_LOAD)
#undef PB_MIXER_LOAD
        return missing;
    });
    return ok ? &api : nullptr;
}

// Only once start() has found the library.
const Mixer& mix() { return *mixer(); }

// Which effect id owns each channel; cleared by the mixer (on its thread) when
// the channel finishes, so a stale id never stops a newer effect.
std::array<std::atomic<unsigned>, SdlMixerAudio::kChannels> g_owner{};

// Runs on the mixer's thread, hence the atomic store. SDL_mixer forbids calling its functions from
// this callback. 0 means "no owner", as effect ids start at 1.
void onChannelDone(int channel) {
    if (channel >= 0 && channel < SdlMixerAudio::kChannels) g_owner[channel].store(0);
}

// Expects 0..1 and rounds to the nearest of the mixer's 0..128 steps: 0.7 gives 89.6 + 0.5 = 90.1,
// so 90, where plain truncation would give 89.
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
    if (!sdl::load() || !mixer()) return false;
#if TT_HAVE_ALSA
    snd_lib_error_set_handler(&alsaToLog);
#endif
    // The audio subsystem may already be running for someone else. _ownsSubsystem records whether
    // it was started here, so that only then is it shut down again.
    if (!sdl::api().WasInit(SDL_INIT_AUDIO)) {
        if (sdl::api().InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logInfo("SimpleAudio: no audio device (%s); staying silent", sdl::api().GetError());
            return false;
        }
        _ownsSubsystem = true;
    }
    mix().Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // Stereo at 44100 Hz in buffers of 1024 sample frames, about 23 ms each. On failure the steps
    // above are undone here, since the destructor does nothing while _open is false.
    if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logInfo("SimpleAudio: cannot open audio (%s); staying silent", sdl::api().GetError());
        mix().Quit();
        if (_ownsSubsystem) sdl::api().QuitSubSystem(SDL_INIT_AUDIO);
        _ownsSubsystem = false;
        return false;
    }
    mix().AllocateChannels(kChannels);
    // g_owner is global and outlives a backend object, so it is emptied before the callback and
    // the first effect use it.
    for (auto& o : g_owner) o.store(0);
    mix().ChannelFinished(onChannelDone);
    _open = true;
    return true;
}

SdlMixerAudio::~SdlMixerAudio() {
    if (!_open) return;
    // Playback stops before the music and chunks it reads from are freed, and those are freed
    // before the device closes.
    mix().HaltChannel(-1);
    mix().HaltMusic();
    mix().ChannelFinished(nullptr);
    if (_music) mix().FreeMusic(_music);
    for (auto& [p, c] : _chunks) mix().FreeChunk(c);
    mix().CloseAudio();
    mix().Quit();
    if (_ownsSubsystem) sdl::api().QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixerAudio::playMusic(const std::string& path, bool loop, float volume) {
    mix().HaltMusic();
    // Playing the same path again reuses the loaded track. After a failed load both _music and
    // _musicPath are empty, so the next call tries afresh.
    if (!_music || _musicPath != path) {
        if (_music) mix().FreeMusic(_music);
        _music = mix().LoadMUS(path.c_str());
        _musicPath = _music ? path : "";
        if (!_music) {
            logWarning("SimpleAudio: cannot play music %s: %s", path.c_str(), sdl::api().GetError());
            return false;
        }
    }
    mix().VolumeMusic(toMixVolume(volume));
    // Music counts plays, so 1 is once; effects count repeats, so there 0 is once. -1 is endless
    // for both.
    if (mix().PlayMusic(_music, loop ? -1 : 1) != 0) {
        logWarning("SimpleAudio: cannot play music %s: %s", path.c_str(), sdl::api().GetError());
        return false;
    }
    return true;
}

void SdlMixerAudio::stopMusic() { mix().HaltMusic(); }  // the track stays loaded for the next play
void SdlMixerAudio::pauseMusic() { mix().PauseMusic(); }
void SdlMixerAudio::resumeMusic() { mix().ResumeMusic(); }
// The mixer reports paused music as playing, so the pause is asked for separately.
bool SdlMixerAudio::isMusicPlaying() { return mix().PlayingMusic() && !mix().PausedMusic(); }
void SdlMixerAudio::setMusicVolume(float volume) { mix().VolumeMusic(toMixVolume(volume)); }

bool SdlMixerAudio::playEffect(unsigned id, const std::string& path, bool loop, float, float pan, float volume,
                               double) {
    Mix_Chunk* chunk = nullptr;
    auto it = _chunks.find(path);
    if (it != _chunks.end()) {
        chunk = it->second;
    } else {
        // The final 1 hands the opened file to the loader, which closes it even when decoding
        // fails.
        chunk = mix().LoadWAV_RW(sdl::api().RWFromFile(path.c_str(), "rb"), 1);
        if (!chunk) {
            logWarning("SimpleAudio: cannot decode %s: %s", path.c_str(), sdl::api().GetError());
            return false;
        }
        _chunks[path] = chunk;
    }
    // The first -1 asks for a free channel, the last sets no time limit. The result is checked
    // against kChannels before it indexes g_owner.
    int ch = mix().PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
    if (ch < 0 || ch >= kChannels) {
        logWarning("SimpleAudio: no free channel for %s", path.c_str());
        if (ch >= 0) mix().HaltChannel(ch);
        return false;
    }
    g_owner[ch].store(id);
    _channels[id] = ch;
    // A channel keeps the volume of the effect before it, so it is set for each new one.
    mix().Volume(ch, toMixVolume(volume));
    // Pan must lie in -1..1 to fit a Uint8. It only lowers the far side: 0.5 gives left 127 and
    // right 255, -1 gives left 255 and right 0.
    Uint8 left = static_cast<Uint8>(255 * (pan > 0 ? 1 - pan : 1));
    Uint8 right = static_cast<Uint8>(255 * (pan < 0 ? 1 + pan : 1));
    mix().SetPanning(ch, left, right);
    return true;
}

// Gives the channel an id still owns, or -1, dropping the stale entry. If id 5 ended on channel 3
// and id 9 now plays there, g_owner[3] is 9, so asking for 5 yields -1 and id 9 is left alone.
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
    if (ch >= 0) mix().Pause(ch);
}

void SdlMixerAudio::resumeEffect(unsigned id) {
    int ch = channelOf(id);
    if (ch >= 0) mix().Resume(ch);
}

void SdlMixerAudio::stopEffect(unsigned id) {
    int ch = channelOf(id);
    if (ch >= 0) mix().HaltChannel(ch);
    _channels.erase(id);
}

void SdlMixerAudio::setEffectVolume(unsigned id, float volume) {
    int ch = channelOf(id);
    if (ch >= 0) mix().Volume(ch, toMixVolume(volume));
}

bool SdlMixerAudio::isEffectAlive(unsigned id) {
    int ch = channelOf(id);
    // A paused channel counts as playing, so a paused effect is still alive.
    return ch >= 0 && mix().Playing(ch);
}

size_t SdlMixerAudio::decodedBytes() const {
    size_t bytes = 0;
    // alen is the decoded size, not the file's: one second of 16-bit stereo at 44100 Hz takes
    // 176400 bytes. Music is not counted.
    for (const auto& [path, chunk] : _chunks) bytes += chunk->alen;
    return bytes;
}

bool SdlMixerAudio::isSounding(const Mix_Chunk* chunk) {
    // Mix_Playing counts a paused channel as playing.
    for (int ch = 0; ch < kChannels; ++ch)
        if (mix().Playing(ch) && mix().GetChunk(ch) == chunk) return true;
    return false;
}

void SdlMixerAudio::releaseSounds(const std::set<std::string>& keep) {
    for (auto it = _chunks.begin(); it != _chunks.end();) {
        // Freeing a chunk halts the channels that play it, so one still sounding, or paused, stays
        // until a later call. The paths in keep must match those given to playEffect().
        if (keep.count(it->first) || isSounding(it->second)) {
            ++it;
            continue;
        }
        mix().FreeChunk(it->second);
        it = _chunks.erase(it);
    }
}

void registerSdlMixerAudio() {
    SimpleAudio::registerBackend("sdl", []() -> std::unique_ptr<AudioBackend> {
        auto sdl = std::make_unique<SdlMixerAudio>();
        // The object dropped here never opened the device, so its destructor has nothing to undo.
        if (!sdl->start()) return nullptr;
        return sdl;
    });
}

}  // namespace pb
