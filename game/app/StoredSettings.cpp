/*
 * Puts the persistent store into its launch state in two separate batches, one of general start
 * values and one for the promotion downloads. Both write without reading first, so whatever an
 * earlier run left under these keys is gone after the call.
 */
#include "game/app/StoredSettings.h"

#include "engine/platform/store/KeyValueStore.h"

namespace StoredSettings {

void writePolicyStartValues() {
    auto* s = pb::KeyValueStore::getInstance();
    // In the order the launch writes them (the trace shows it).
    s->setBoolForKey(key::scaleY, false);
    s->setIntegerForKey(key::adData, 0);
    // A false stored here by an earlier run does not survive; the same holds for the three flags
    // that follow.
    s->setBoolForKey(key::soundState, true);
    s->setBoolForKey(key::effectState, true);
    s->setBoolForKey(key::firstStart, true);
    s->setBoolForKey(key::touchState, true);
    s->setBoolForKey(key::bannerAllowed, false);
    s->setIntegerForKey(key::useCase, 2);
    s->setIntegerForKey(key::load, 5);
    s->setIntegerForKey(key::show, 1);
}

void writeSplashStartValues() {
    auto* s = pb::KeyValueStore::getInstance();
    s->setBoolForKey(key::laodingImages, true);
    s->setBoolForKey(key::downloadAdImageComplete, false);
    s->setBoolForKey(key::downloadExitImageComplete, false);
    s->setBoolForKey(key::downloadThumbImageComplete, false);
    // These five get a marker text instead of being removed, so a reader has to compare with
    // kStoredNull; a test for an empty string would take the marker for a real value.
    s->setStringForKey(key::rulesMetaResponce, kStoredNull);
    s->setStringForKey(key::rulesExitMetaResponce, kStoredNull);
    s->setStringForKey(key::exitImagePath, kStoredNull);
    s->setStringForKey(key::adImagePath, kStoredNull);
    s->setStringForKey(key::newImagePath, kStoredNull);
}

}  // namespace StoredSettings
