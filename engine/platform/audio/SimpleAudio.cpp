#include "engine/platform/audio/SimpleAudio.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/audio/null/NullAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/trace/Trace.h"

namespace pb {

namespace {
SimpleAudio* g_audio = nullptr;
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

SimpleAudio* SimpleAudio::getInstance() {
    if (!g_audio) g_audio = new SimpleAudio();
    return g_audio;
}

void SimpleAudio::destroyInstance() {
    delete g_audio;
    g_audio = nullptr;
}

SimpleAudio::SimpleAudio() : _backend(std::make_unique<NullAudio>()) {}

SimpleAudio::~SimpleAudio() = default;

namespace {
std::map<std::string, SimpleAudio::BackendMaker>& makers() {
    static std::map<std::string, SimpleAudio::BackendMaker> m;
    return m;
}
}  // namespace

void SimpleAudio::registerBackend(const std::string& name, BackendMaker make) { makers()[name] = std::move(make); }

bool SimpleAudio::useBackend(const std::string& name) {
    std::unique_ptr<AudioBackend> next;
    if (name == "null") {
        next = std::make_unique<NullAudio>();
    } else if (auto maker = makers().find(name); maker != makers().end()) {
        next = maker->second();
        if (!next) return false;
    } else {
        logWarning("SimpleAudio: unknown backend \"%s\"", name.c_str());
        return false;
    }
    _backend.reset();  // stops the old device before the new one plays
    _backend = std::move(next);
    _musicFile.clear();
    _musicLoop = _musicPaused = false;
    _effects.clear();
    return true;
}

const char* SimpleAudio::backendName() const { return _backend->name(); }

void SimpleAudio::playBackgroundMusic(const std::string& file, bool loop) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        logWarning("SimpleAudio: music file not found: %s", file.c_str());
        return;
    }
    if (!_backend->playMusic(path, loop, _musicVolume)) return;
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
    _backend->setMusicVolume(_musicVolume);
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
    if (_nextId == 0) _nextId = 1;
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    gain = clamp01(gain);
    if (!_backend->playEffect(id, path, loop, pitch, pan, gain * _effectsVolume)) return 0;
    _effects[id] = EffectInfo{file, loop, false, pitch, pan, gain};
    Trace::event("sound").str("file", file).boolean("loop", loop).integer("id", id).emit();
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
    for (auto& [id, e] : _effects) pauseEffect(id);
}

void SimpleAudio::resumeAllEffects() {
    for (auto& [id, e] : _effects) resumeEffect(id);
}

void SimpleAudio::stopAllEffects() {
    for (auto& [id, e] : _effects) _backend->stopEffect(id);
    _effects.clear();
    Trace::event("sound-stop").boolean("all", true).emit();
}

void SimpleAudio::setEffectsVolume(float volume) {
    _effectsVolume = clamp01(volume);
    for (auto& [id, e] : _effects) _backend->setEffectVolume(id, e.gain * _effectsVolume);
}

void SimpleAudio::prune() {
    for (auto it = _effects.begin(); it != _effects.end();) {
        if (_backend->isEffectAlive(it->first)) ++it;
        else it = _effects.erase(it);
    }
}

bool SimpleAudio::isEffectPlaying(unsigned id) {
    auto it = _effects.find(id);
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
    prune();
    auto it = _effects.find(id);
    return it == _effects.end() ? nullptr : &it->second;
}

}  // namespace pb
