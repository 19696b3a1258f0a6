/*
 * Plays music and effects through the engine's audio singleton and runs the on-screen sound
 * button. The constructor reads the switches from the key-value store and sets the music volume to
 * match; after that each object works from its own copy. A press on the button goes through
 * menuSoundCallback to toggleSound, which changes the copy, the store, the volume and the button
 * images together. The button's nodes are children of the layer passed to addSoundButton, and the
 * methods that use them do nothing until it has run.
 */
#include "game/toolkit/Music.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/StoredSettings.h"

namespace {
constexpr const char* kSoundOnImage = "soundOn.png";
constexpr const char* kSoundOffImage = "soundOff.png";
constexpr const char* kSoundSparkle = "particles/tinySound.plist";
pb::SimpleAudio* audio() { return pb::SimpleAudio::getInstance(); }
}  // namespace

// Constructing an object has a global effect: the player's volume is set to the stored switch, so
// even a short-lived Music re-applies it. With nothing stored the switch is off and the volume 0.
Music::Music() {
    auto* store = pb::KeyValueStore::getInstance();
    soundOn = store->getBoolForKey(key::soundState, false);
    effectsOn = store->getBoolForKey(key::effectState, false);
    audio()->setBackgroundMusicVolume(soundOn ? 1.0f : 0.0f);
}

void Music::playbackGroundMusic(const std::string& path) {
    if (soundOn) audio()->playBackgroundMusic(path, true);
}

void Music::stopbackGroundMusic() {
    if (soundOn) audio()->stopBackgroundMusic();
}

void Music::setbackGroundMusicVolume(float volume) { audio()->setBackgroundMusicVolume(volume); }

bool Music::isBackGroundMusicPlaying() { return audio()->isBackgroundMusicPlaying(); }

unsigned Music::playEffect(const std::string& path, bool loop) { return audio()->playEffect(path, loop, 1.0f, 0.0f, 1.0f); }

void Music::pauseEffect(unsigned id) { audio()->pauseEffect(id); }
void Music::resumeEffect(unsigned id) { audio()->resumeEffect(id); }
void Music::stopEffect(unsigned id) { audio()->stopEffect(id); }
void Music::stopAllEffect() { audio()->stopAllEffects(); }

void Music::playEffectWithDelay(const std::string& path, float delay, pb::Node* layer) {
    if (!layer) return;
    // The path is copied: the action may run after the caller's string is gone.
    std::string file = path;
    // The callback uses this object, so it must outlive the action or the layer must stop the
    // action first. Removing the layer's actions before the delay ends cancels the sound.
    layer->runAction(pb::Sequence::create(pb::DelayTime::create(delay),
                                          pb::CallFunc::create([this, file] { playEffect(file, false); }), nullptr));
}

void Music::addSoundButton(float x, float y, pb::Node* layer) { addSoundButton(pb::Vec2(x, y), layer); }

void Music::addSoundButton(const pb::Vec2& position, pb::Node* layer) {
    const char* image = soundOn ? kSoundOnImage : kSoundOffImage;
    soundItem = pb::MenuItemImage::create(image, image, [this](pb::Ref* sender) { menuSoundCallback(sender); });
    if (!soundItem) return;
    soundItem->setPosition(position);
    soundMenu = pb::Menu::create(soundItem, nullptr);
    // With the menu at the layer's origin, the item's position is also its position on the layer,
    // the same point the sparkle gets.
    soundMenu->setPosition(pb::Vec2(0, 0));
    soundSparkle = pb::ParticleSystem::create(kSoundSparkle);
    if (soundSparkle) {
        soundSparkle->setPosition(position);
        layer->addChild(soundSparkle, 3);
    }
    layer->addChild(soundMenu, 2);
}

void Music::showSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(true);
    soundMenu->setEnabled(true);
    if (soundSparkle) soundSparkle->stopSystem();
}

void Music::hideSoundBtn() {
    if (!soundMenu) return;
    soundMenu->setVisible(false);
    soundMenu->setEnabled(false);
    if (soundSparkle) soundSparkle->resetSystem();
}

void Music::toggleSound() {
    if (!soundItem) return;
    soundItem->runAction(pb::Sequence::create(pb::EaseCubicActionInOut::create(pb::ScaleTo::create(0.2, 0.8f)),
                                              pb::EaseCubicActionInOut::create(pb::ScaleTo::create(0.2, 1.0f)),
                                              nullptr));
    auto* store = pb::KeyValueStore::getInstance();
    const char* image;
    if (soundOn) {
        // The store is written as well as the member, so that the next Music constructed starts
        // with the same state.
        store->setBoolForKey(key::soundState, false);
        soundOn = false;
        audio()->setBackgroundMusicVolume(0.0f);
        image = kSoundOffImage;
        if (soundSparkle) soundSparkle->stopSystem();
    } else {
        if (soundSparkle) soundSparkle->resetSystem();
        store->setBoolForKey(key::soundState, true);
        soundOn = true;
        audio()->setBackgroundMusicVolume(1.0f);
        image = kSoundOnImage;
    }
    // The button shows one picture in both states, so both must be replaced; otherwise a press
    // would briefly show the old one.
    soundItem->setNormalImage(pb::Sprite::create(image));
    soundItem->setSelectedImage(pb::Sprite::create(image));
}

void Music::menuSoundCallback(pb::Ref* sender) {
    // The null test comes first because soundItem is also null until the button exists, and two
    // nulls would compare equal.
    if (sender && sender == soundItem) toggleSound();
}
