#pragma once
// Sound mix-in of every scene and popup: background music through the
// engine's simple audio player, effects, and the on-screen sound button.
#include <string>

#include "engine/base/Math.h"

namespace pb {
class Node;
class Ref;
class Menu;
class MenuItemImage;
class ParticleSystem;
}  // namespace pb

class Music {
public:
    // Reads "soundState" and "effectState" (default false); music volume 1 or 0.
    Music();

    void playbackGroundMusic(const std::string& path);
    void stopbackGroundMusic();
    void setbackGroundMusicVolume(float volume);
    bool isBackGroundMusicPlaying();

    // Plays with the sound switch on or off (it mutes only the music); pitch 1, pan 0, gain 1.
    unsigned playEffect(const std::string& path, bool loop = false);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void stopAllEffect();
    // `layer` runs: wait delay, then playEffect(path).
    void playEffectWithDelay(const std::string& path, float delay, pb::Node* layer);

    // Sound button at `position` on `layer`: sparkle at z 3, menu at z 2.
    void addSoundButton(float x, float y, pb::Node* layer);
    void addSoundButton(const pb::Vec2& position, pb::Node* layer);
    void showSoundBtn();
    void hideSoundBtn();
    void toggleSound();
    void menuSoundCallback(pb::Ref* sender);

    bool isSoundOn() const { return soundOn; }
    pb::MenuItemImage* getSoundItem() const { return soundItem; }
    pb::Menu* getSoundMenu() const { return soundMenu; }
    pb::ParticleSystem* getSoundSparkle() const { return soundSparkle; }

protected:
    bool soundOn = false;
    bool effectsOn = false;
    pb::MenuItemImage* soundItem = nullptr;
    pb::Menu* soundMenu = nullptr;
    pb::ParticleSystem* soundSparkle = nullptr;
};
