/*
 * Keeps the state of music and effects and leaves the sound itself to a replaceable AudioBackend.
 * File names are resolved to full paths, which also key the manifest data that tells voices from
 * other sounds. Effects live in _effects from playEffect until they are stopped or prune finds
 * that the backend has finished them; _voices refers to the same ids. update() has to run
 * regularly, since it prunes ended effects and fades the music down under a voice and up again
 * afterwards.
 */
#include "engine/platform/audio/SimpleAudio.h"

#include <jansson.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/platform/audio/null/NullAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/trace/Trace.h"

namespace pb {

namespace {
SimpleAudio* g_audio = nullptr;
std::function<double()> g_clock;
// NaN needs its own test because std::clamp would return it unchanged.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

SimpleAudio* SimpleAudio::getInstance() {
    PB_ASSERT_MAIN_THREAD("SimpleAudio");
    if (!g_audio) g_audio = new SimpleAudio();
    return g_audio;
}

SimpleAudio* SimpleAudio::peekInstance() {
    PB_ASSERT_MAIN_THREAD("SimpleAudio");
    return g_audio;
}

void SimpleAudio::setClock(std::function<double()> clock) { g_clock = std::move(clock); }

// NullAudio is built with this function, so a clock set later through setClock applies to it too.
double SimpleAudio::now() { return g_clock ? g_clock() : Trace::now(); }

void SimpleAudio::destroyInstance() {
    PB_ASSERT_MAIN_THREAD("SimpleAudio::destroyInstance");
    delete g_audio;
    g_audio = nullptr;
}

SimpleAudio::SimpleAudio() : _backend(std::make_unique<NullAudio>(&SimpleAudio::now)) {}

SimpleAudio::~SimpleAudio() = default;

namespace {
std::map<std::string, SimpleAudio::BackendMaker>& makers() {
    // Built on first use, so backends can be registered during static initialisation, whatever the
    // order of files.
    static std::map<std::string, SimpleAudio::BackendMaker> m;
    return m;
}
}  // namespace

void SimpleAudio::registerBackend(const std::string& name, BackendMaker make) { makers()[name] = std::move(make); }

bool SimpleAudio::useBackend(const std::string& name) {
    std::unique_ptr<AudioBackend> next;
    if (name == "null") {
        next = std::make_unique<NullAudio>(&SimpleAudio::now);
    } else if (auto maker = makers().find(name); maker != makers().end()) {
        next = maker->second();
        // A maker that yields null leaves the current backend and its state untouched.
        if (!next) return false;
    } else {
        logWarning("SimpleAudio: unknown backend \"%s\"", name.c_str());
        return false;
    }
    _backend.reset();  // stops the old device before the new one plays
    _backend = std::move(next);
    // The new backend knows none of the old ids or music, so their records go; _musicVolume and
    // _effectsVolume stay and apply to later sounds.
    _musicFile.clear();
    _musicLoop = _musicPaused = false;
    _effects.clear();
    _voices.clear();
    _playedInScene.clear();
    _duckGain = _duckFrom = _duckTarget = 1.0f;
    return true;
}

bool SimpleAudio::loadManifest(const std::string& file) {
    // Set before anything can fail, so infoForPath does not try a missing or broken manifest again
    // for each sound.
    _manifestTried = true;
    _sounds.clear();
    auto* files = FileUtils::getInstance();
    if (!files->isFileExist(file)) return false;
    std::string text = files->getStringFromFile(file);
    json_error_t err;
    json_t* root = json_loads(text.c_str(), 0, &err);
    // list and its entries are borrowed from root, so one json_decref releases them all. The
    // jansson calls used here accept null, which lets a failed parse share the error path below.
    json_t* list = root ? json_object_get(root, "sounds") : nullptr;
    if (!json_is_object(list)) {
        logWarning("SimpleAudio: unreadable sound manifest %s (line %d: %s); no ducking, effects of unknown length",
            file.c_str(), root ? 0 : err.line, root ? "no \"sounds\" object" : err.text);
        json_decref(root);
        return false;
    }
    const char* name;
    json_t* entry;
    json_object_foreach(list, name, entry) {
        const char* kind = json_string_value(json_object_get(entry, "kind"));
        json_t* secs = json_object_get(entry, "seconds");
        SoundInfo info;
        info.kind = !kind                           ? Kind::Unknown
                    : std::string(kind) == "voice"  ? Kind::Voice
                    : std::string(kind) == "effect" ? Kind::Effect
                    : std::string(kind) == "music"  ? Kind::Music
                                                    : Kind::Unknown;
        info.loop = json_is_true(json_object_get(entry, "loop"));
        double s = json_is_number(secs) ? json_number_value(secs) : 0.0;
        info.seconds = std::isfinite(s) && s > 0 ? s : 0.0;
        // Names that resolve to no file are dropped; the rest are keyed by path to match the
        // lookups in infoForPath.
        std::string path = files->fullPathForFilename(name);
        if (!path.empty()) _sounds[path] = info;
    }
    json_decref(root);
    return true;
}

const SimpleAudio::SoundInfo* SimpleAudio::infoForPath(const std::string& path) {
    // Without a manifest every sound is of unknown kind; a bad one has said so.
    if (!_manifestTried) (void)loadManifest();
    auto it = _sounds.find(path);
    return it == _sounds.end() ? nullptr : &it->second;
}

const SimpleAudio::SoundInfo* SimpleAudio::getSoundInfo(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    return path.empty() ? nullptr : infoForPath(path);
}

void SimpleAudio::update() {
    // Order matters: updateDucking notices an ended voice by its id being gone from _effects.
    prune();
    updateDucking();
}

void SimpleAudio::updateDucking() {
    bool voice = false;
    for (auto it = _voices.begin(); it != _voices.end();) {
        auto e = _effects.find(*it);
        // stopEffect, stopAllEffects and prune leave ids in _voices; they are dropped here. A
        // paused voice stays listed without ducking the music, so resuming it lowers the music
        // again.
        if (e == _effects.end()) {
            it = _voices.erase(it);
            continue;
        }
        voice = voice || !e->second.paused;
        ++it;
    }
    double t = now();
    float target = voice ? kDuckGain : 1.0f;
    if (target != _duckTarget) {
        // A change of target starts from the current gain, so a fade turned round halfway
        // continues without a jump.
        _duckFrom = _duckGain;
        _duckTarget = target;
        _duckStart = t;
        Trace::event("duck").real("gain", target).real("fade", voice ? kDuckDownSeconds : kDuckUpSeconds).emit();
    }
    if (_duckGain == _duckTarget) return;
    double fade = _duckTarget < _duckFrom ? kDuckDownSeconds : kDuckUpSeconds;
    // The fade is linear: going from 1 to a target of, say, 0.5, a quarter of the way through the
    // gain is 1 + (0.5 - 1) * 0.25 = 0.875. At the end the target is assigned exactly, so the
    // equality test above can return early from then on.
    double k = std::clamp((t - _duckStart) / fade, 0.0, 1.0);
    _duckGain = k >= 1.0 ? _duckTarget : static_cast<float>(_duckFrom + (_duckTarget - _duckFrom) * k);
    _backend->setMusicVolume(_musicVolume * _duckGain);
}

const char* SimpleAudio::backendName() const { return _backend->name(); }

void SimpleAudio::playBackgroundMusic(const std::string& file, bool loop) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        logWarning("SimpleAudio: music file not found: %s", file.c_str());
        return;
    }
    infoForPath(path);  // reads the manifest before the first sound
    // A refusal by the backend leaves the record of the previous music in place.
    if (!_backend->playMusic(path, loop, _musicVolume * _duckGain)) return;
    _musicFile = file;
    _musicLoop = loop;
    _musicPaused = false;
    Trace::event("music").str("action", "play").str("file", file).boolean("loop", loop)
        .real("volume", _musicVolume).emit();
}

void SimpleAudio::stopBackgroundMusic() {
    _backend->stopMusic();
    Trace::event("music").str("action", "stop").str("file", _musicFile).emit();
    _musicFile.clear();
    _musicPaused = false;
}

void SimpleAudio::pauseBackgroundMusic() {
    if (_musicFile.empty() || _musicPaused) return;
    _backend->pauseMusic();
    _musicPaused = true;
    Trace::event("music").str("action", "pause").str("file", _musicFile).emit();
}

void SimpleAudio::resumeBackgroundMusic() {
    if (!_musicPaused) return;
    _backend->resumeMusic();
    _musicPaused = false;
    Trace::event("music").str("action", "resume").str("file", _musicFile).emit();
}

bool SimpleAudio::isBackgroundMusicPlaying() { return _backend->isMusicPlaying(); }

void SimpleAudio::setBackgroundMusicVolume(float volume) {
    _musicVolume = clamp01(volume);
    _backend->setMusicVolume(_musicVolume * _duckGain);
    Trace::event("music").str("action", "volume").str("file", _musicFile).real("volume", _musicVolume).emit();
}

unsigned SimpleAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        logWarning("SimpleAudio: sound file not found: %s", file.c_str());
        return 0;
    }
    prune();
    unsigned id = _nextId++;
    // 0 is the failure result, so the counter skips it when it wraps round.
    if (_nextId == 0) _nextId = 1;
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    gain = clamp01(gain);
    const SoundInfo* info = infoForPath(path);
    if (!_backend->playEffect(id, path, loop, pitch, pan, gain * _effectsVolume, info ? info->seconds : 0.0))
        return 0;
    // gain is stored without the effects volume so that setEffectsVolume can multiply afresh: 0.5
    // at volume 0.4 sounds at 0.2, and at volume 1 goes to 0.5.
    _effects[id] = EffectInfo{file, loop, false, pitch, pan, gain};
    _playedInScene.insert(path);
    Trace::event("sound").str("file", file).boolean("loop", loop).integer("id", id).emit();
    if (info && info->kind == Kind::Voice) {
        _voices.insert(id);
        updateDucking();  // the music goes down with the line's first word
    }
    return id;
}

void SimpleAudio::pauseEffect(unsigned id) {
    auto it = _effects.find(id);
    if (it == _effects.end() || it->second.paused) return;
    _backend->pauseEffect(id);
    it->second.paused = true;
}

void SimpleAudio::resumeEffect(unsigned id) {
    auto it = _effects.find(id);
    if (it == _effects.end() || !it->second.paused) return;
    _backend->resumeEffect(id);
    it->second.paused = false;
}

void SimpleAudio::stopEffect(unsigned id) {
    auto it = _effects.find(id);
    if (it == _effects.end()) return;
    _backend->stopEffect(id);
    _effects.erase(it);
    Trace::event("sound-stop").integer("id", id).emit();
}

void SimpleAudio::pauseAllEffects() {
    // pauseEffect only changes the flag and erases nothing, so calling it inside the loop leaves
    // the iteration valid.
    for (auto& [id, e] : _effects) pauseEffect(id);
}

void SimpleAudio::resumeAllEffects() {
    for (auto& [id, e] : _effects) resumeEffect(id);
}

void SimpleAudio::stopAllEffects() {
    // Calls the backend directly because stopEffect erases from _effects, which would invalidate
    // this loop.
    for (auto& [id, e] : _effects) _backend->stopEffect(id);
    _effects.clear();
    Trace::event("sound-stop").boolean("all", true).emit();
}

void SimpleAudio::setEffectsVolume(float volume) {
    _effectsVolume = clamp01(volume);
    for (auto& [id, e] : _effects) _backend->setEffectVolume(id, e.gain * _effectsVolume);
}

void SimpleAudio::beginScene() { _playedInScene.clear(); }

// Keeps the sounds played since beginScene. Called right after it, the set is empty and only files
// still sounding or paused are spared.
void SimpleAudio::releaseOldSounds() { _backend->releaseSounds(_playedInScene); }

void SimpleAudio::prune() {
    for (auto it = _effects.begin(); it != _effects.end();) {
        if (_backend->isEffectAlive(it->first)) ++it;
        else it = _effects.erase(it);
    }
}

bool SimpleAudio::isEffectPlaying(unsigned id) {
    auto it = _effects.find(id);
    // Asks the backend as well, since the entry of an effect that has ended stays until the next
    // prune.
    return it != _effects.end() && !it->second.paused && _backend->isEffectAlive(id);
}

bool SimpleAudio::isEffectPaused(unsigned id) {
    auto it = _effects.find(id);
    return it != _effects.end() && it->second.paused && _backend->isEffectAlive(id);
}

std::vector<unsigned> SimpleAudio::getLiveEffects() {
    prune();
    std::vector<unsigned> ids;
    for (auto& [id, e] : _effects) ids.push_back(id);
    return ids;
}

const SimpleAudio::EffectInfo* SimpleAudio::getEffect(unsigned id) {
    // The returned pointer leads into _effects and is good only until that entry is erased, for
    // instance by stopEffect or a later prune.
    prune();
    auto it = _effects.find(id);
    return it == _effects.end() ? nullptr : &it->second;
}

}  // namespace pb
