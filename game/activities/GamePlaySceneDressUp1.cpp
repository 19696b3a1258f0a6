/*
 * Runs a dress-up stage with three characters whose shirt, cap and one own category can be
 * changed. A tap on a character moves it to the front and brings in its button set, a category
 * button opens a grid of pictures, and a picked item flies to the character and replaces the part
 * worn there. Touches enter through onTouchBegan, which passes them to chooseCharacter, openGrid
 * and putOn, and arrive ends a flight. The flags for character buttons, ready categories and a
 * flying item decide which taps count. init builds everything hidden or idle, onEnter attaches the
 * loose sprites, and the introduction starts the animations.
 */
#include "game/activities/GamePlaySceneDressUp1.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

using namespace activity;

namespace {

constexpr int kNumber = 2;

// Per character: layout node, timeline file, button-set node and file, the
// folder of its worn pictures and of its grid pictures per category
// (0 shirts, 1 the character's own category, 2 caps).
struct CharacterInfo {
    // Child of the layout root that holds the character's skeleton; the worn parts are looked up
    // below it.
    const char* node;
    const char* timelineFile;
    const char* setNode;
    const char* setFile;
    // Folder under "dressUp/" for the pictures at worn size, which both the flying sprite and the
    // worn part use.
    const char* folder;
    // Indexed by category. The names can repeat between characters because they sit below each
    // character's own folder.
    const char* categoryFolder[3];
    // Indexed by category as well, but these folders all share "dressUp/grid/", so shirts and caps
    // need a number per character to stay apart.
    const char* gridFolder[3];
};
// The row number is the character index used throughout. The names inside a row do not follow one
// numbering (row 1 uses "girl3", "girl2Btns" and "girl2"), so go by the row and not by the digits.
const CharacterInfo kInfo[3] = {
    {"girl1", "girl1ForDressUp_0.csb", "girl1Btns", "dressUpGirl1Btns.csb", "girl1",
     {"shirts", "shoes", "caps"}, {"shirts1", "shoes", "caps1"}},
    {"girl3", "girl2ForDressUp_0.csb", "girl2Btns", "dressUpGirl2Btns.csb", "girl2",
     {"shirts", "gloves", "caps"}, {"shirts2", "gloves", "caps2"}},
    {"boy", "boyForDressUp_0.csb", "girl3Btns", "dressUpGirl3Btns.csb", "boy",
     {"shirts", "glasses", "caps"}, {"shirts3", "glasses", "caps3"}},
};

// Flight of an item of character c, category k.
struct Flight {
    const char* sprite;
    // In the space of the layout root, the parent of the flying sprite. The targets suit a
    // character standing on the front place, so they have to move along with kPlaces[0] and its
    // scale.
    pb::Vec2 target;
    float seconds;
    // Animation on the character's own timeline, played once before it goes back to "breathing".
    const char* reaction;
};
// Rows are characters and columns are categories, in the same order as kInfo. For example
// kFlight[1][1] is the gloves flight, which takes 0.6 seconds and ends at (645, 288).
const Flight kFlight[3][3] = {
    {{"selecDress1", {490, 228}, 0.5f, "ani1"}, {"selecShoes1", {507, 173}, 0.5f, "ani3"},
     {"seleCap1", {513, 444}, 0.5f, "ani2"}},
    {{"selecDress2", {490, 228}, 0.5f, "ani3"}, {"selecGloves2", {645, 288}, 0.6f, "ani1"},
     {"seleCap2", {513, 444}, 0.5f, "ani2"}},
    {{"selecDress3", {490, 228}, 0.5f, "ani3"}, {"selecGlasses3", {491, 370}, 0.5f, "ani2"},
     {"seleCap3", {513, 444}, 0.5f, "ani1"}},
};

// Where the children stand: front, right behind, left behind.
const pb::Vec2 kPlaces[3] = {{492, 216}, {692, 302}, {337, 297}};
// Parallel to kPlaces: the front place is drawn larger than the two behind it.
const float kPlaceScale[3] = {0.29f, 0.24f, 0.24f};
constexpr float kStageMove = 0.3f;  // each move and scale to a place
// Tags of the tables a later tap replaces.
constexpr int kCategoriesTag = 0x2c01;
// The character index is added, giving 0x2c10 to 0x2c12, so a new reaction replaces only that of
// the same character. The range must stay clear of kCategoriesTag.
constexpr int kReactionTag = 0x2c10;  // + character
// Who stands where after character i was tapped.
const int kPlaceOf[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};

// Categories in the order the grid items are tested: shirts, caps, then the
// character's own category.
const int kGridOrder[3] = {0, 2, 1};

// Where a flying sprite is put back after landing, which is the middle grid slot. Its first flight
// starts from its position in the layout, later ones from here.
const pb::Vec2 kFlightRest(894, 252);

// Descends one level per name. A missing child is logged with its parent's name and gives null,
// while a null start gives null silently, so one missing parent does not fill the log with its
// children.
pb::Node* childPath(pb::Node* from, std::initializer_list<const char*> names) {
    pb::Node* n = from;
    for (const char* name : names) {
        if (!n) return nullptr;
        pb::Node* c = n->getChildByName(name);
        if (!c) {
            pb::log("dressUp: no node '%s' under '%s'", name, n->getName().c_str());
            return nullptr;
        }
        n = c;
    }
    return n;
}

// Also null when the node exists but is not a sprite; that case is not logged.
pb::Sprite* spritePath(pb::Node* from, std::initializer_list<const char*> names) {
    return dynamic_cast<pb::Sprite*>(childPath(from, names));
}

void setShown(pb::Node* n, bool v) {
    if (n) n->setVisible(v);
}

// The bounding box is in the space of the node's parent, so p has to be comparable with that
// space. A null node or one with an empty box is never hit. Visibility is not looked at; callers
// that care test it themselves.
bool inBox(pb::Node* n, const pb::Vec2& p) {
    if (!n) return false;
    pb::Rect box = n->getBoundingBox();
    return box.size.width > 0 && box.size.height > 0 && box.containsPoint(p);
}

// lrand48 gives no negative values, so the result runs from 0 to n - 1; n must be above zero. With
// 9 the sound files picked are 0 to 8.
int randomIndex(int n) { return static_cast<int>(lrand48() % n); }

}  // namespace

pb::Scene* GamePlaySceneDressUp1::createScene() { return createPhysicsScene<GamePlaySceneDressUp1>(); }

GamePlaySceneDressUp1* GamePlaySceneDressUp1::create(pb::PhysicsWorld* world) {
    return pb::createObject<GamePlaySceneDressUp1>(world);
}

GamePlaySceneDressUp1::~GamePlaySceneDressUp1() = default;

void GamePlaySceneDressUp1::setPhyWorld(pb::PhysicsWorld* world) { frame.setPhyWorld(world); }

bool GamePlaySceneDressUp1::init(pb::PhysicsWorld* world) {
    if (!loadAd::init()) return false;
    Config cfg;
    cfg.homePos = pb::Vec2(50, 545);
    cfg.nextPos = pb::Vec2(910, 545);
    cfg.cameraPos = pb::Vec2(810, 545);
    cfg.layoutZ = 1;
    frame.begin(this, kNumber, cfg);  // empties the texture cache

    // Characters can be tapped from the start, categories only after chooseCharacter has readied
    // them.
    for (int i = 0; i < kCharacters; ++i) {
        characterButtonsOn[i] = true;
        for (int j = 0; j < kCategories; ++j) categoryReady[i][j] = false;
    }
    itemFlying = false;
    // The page is set to 0 only here. Closing a grid or changing the character keeps it, so the
    // next grid opens on the page last looked at.
    chosenCharacter = category = page = 0;
    // Top, middle and bottom slot, 124 apart. Item n uses slot (n - 1) % 3, so items 1 and 4 share
    // the top slot on different pages.
    gridSlots[0] = pb::Vec2(894, 376);
    gridSlots[1] = pb::Vec2(894, 252);
    gridSlots[2] = pb::Vec2(894, 128);

    setPhyWorld(world);
    frame.registerListeners(bindTouch(this));
    frame.createButtonSprites();  // "home.png", "next.png", placed on enter
    // The member keeps the sprite while it has no parent; frame only gets a plain pointer to it
    // and adds it on enter.
    camera.reset(pb::Sprite::create("camera.png"));
    frame.camera = camera.get();
    frame.addSoundButton(pb::Vec2(150, 545));

    // This scene's burst is the top-level "explosion.plist"; it is never restarted.
    frame.burst = pb::ParticleSystem::create("explosion.plist");
    frame.touchSpark = pb::ParticleSystem::create("particles/tinyExp.plist");
    // Both are stopped at once so that nothing sparkles before the first resetSystem. A particle
    // file that fails to load is skipped.
    for (auto [spark, z] : {std::pair{frame.burst, 5}, std::pair{frame.touchSpark, 6}}) {
        if (!spark) continue;
        spark->setPosition(480, 320);
        spark->stopSystem();
        addChild(spark, z);
    }

    layoutRoot = frame.loadLayout("dressUp.csb", &layoutTimeline);
    // Quiet until arrive restarts it for an item that has landed.
    shineStars = dynamic_cast<pb::ParticleSystem*>(childPath(layoutRoot, {"shineStars"}));
    if (shineStars) shineStars->stopSystem();
    frame.photoFrame = pb::Sprite::create("frame.png");
    if (frame.photoFrame) {
        frame.photoFrame->setPosition(480, 320);
        frame.photoFrame->setVisible(false);
        addChild(frame.photoFrame, 9);
    }

    for (int c = 0; c < kCharacters; ++c) {
        characters[c] = childPath(layoutRoot, {kInfo[c].node});
        characterTimelines[c] = frame.attachTimeline(characters[c], kInfo[c].timelineFile);
    }
    curtainsNode = childPath(layoutRoot, {"curtains"});
    curtainsTimeline = frame.attachTimeline(curtainsNode, "curtains.csb");

    // Worn parts: all hidden but the first girl's shoes.
    for (int c = 0; c < kCharacters; ++c) {
        pb::Node* ch = characters[c];
        // The parts hang below the bones, so they follow the character's animation without any
        // code here.
        wornShirt[c] = spritePath(ch, {"centreBone", "shirtBone", "shirt_0"});
        wornCap[c] = spritePath(ch, {"centreBone", "faceBone", "capBone", "cap"});
        setShown(wornShirt[c], false);
        setShown(wornCap[c], false);
    }
    // Only character 0 has two parts in its own category, one per shoe; for the others just index
    // 0 is filled.
    wornThird[0][0] = spritePath(characters[0], {"centreBone", "rightLegBone", "rightShoes"});
    wornThird[0][1] = spritePath(characters[0], {"centreBone", "leftLegBone", "leftShoes"});
    wornThird[1][0] = spritePath(characters[1], {"centreBone", "leftArmBone", "leftArmBone1", "glove"});
    wornThird[2][0] = spritePath(characters[2], {"centreBone", "faceBone", "glassesBone", "glasses"});
    setShown(wornThird[0][0], true);
    setShown(wornThird[0][1], true);
    setShown(wornThird[1][0], false);
    setShown(wornThird[2][0], false);

    for (int c = 0; c < kCharacters; ++c)
        for (int k = 0; k < kCategories; ++k) {
            flying[c][k] = spritePath(layoutRoot, {kFlight[c][k].sprite});
            if (flying[c][k]) flying[c][k]->setLocalZOrder(3);
        }

    for (int c = 0; c < kCharacters; ++c) {
        buttonSets[c] = childPath(layoutRoot, {kInfo[c].setNode});
        buttonSetTimelines[c] = frame.attachTimeline(buttonSets[c], kInfo[c].setFile);
    }
    for (int i = 0; i < kCharacters; ++i) {
        // The index i serves twice: as the character of a "btn" in the layout and as the category
        // of the same-named button inside each set. The number of characters and of categories
        // therefore have to agree.
        characterButtons[i] = childPath(layoutRoot, {("btn" + std::to_string(i)).c_str()});
        pulseCharacterButton(characterButtons[i]);
        for (int c = 0; c < kCharacters; ++c)
            categoryButtons[c][i] = childPath(buttonSets[c], {("btn" + std::to_string(i)).c_str()});
    }
    itemsGrid = childPath(layoutRoot, {"itemsGrid"});
    up = childPath(layoutRoot, {"up"});
    down = childPath(layoutRoot, {"down"});

    // The grid items live on the layer, above the layout; they are added on enter.
    auto gridFile = [](int c, int k, int n) {
        // Character 1, category 2, item 4 gives "dressUp/grid/caps2/4.png".
        return std::string("dressUp/grid/") + kInfo[c].gridFolder[k] + "/" + std::to_string(n) + ".png";
    };
    // Decoded on worker threads while the sprites are made one by one.
    std::vector<std::string> files;
    for (int c = 0; c < kCharacters; ++c)
        for (int k = 0; k < kCategories; ++k)
            for (int n = 1; n <= kItems; ++n) files.push_back(gridFile(c, k, n));
    pb::TextureCache::getInstance()->prefetch(files);
    for (int c = 0; c < kCharacters; ++c)
        for (int k = 0; k < kCategories; ++k)
            for (int n = 1; n <= kItems; ++n) {
                auto* item = pb::Sprite::create(gridFile(c, k, n));
                // A picture that fails to load leaves its entry null, and the code that walks
                // gridItems has to allow for that.
                if (!item) continue;
                item->setPosition(gridSlots[(n - 1) % 3]);
                item->setVisible(false);
                gridItems[c][k][n - 1].reset(item);
            }

    // A black band above the top edge, for a layer squeezed below a banner.
    blackBand = pb::Sprite::create("black.png");
    if (blackBand) {
        blackBand->setAnchorPoint(pb::Vec2(0, 0));
        blackBand->setScale(9.8f, 10.0f);
        blackBand->setPosition(0, 640);
        addChild(blackBand, 20);
    }
    frame.createHints(false);  // hand and arrow exist but are never shown here
    return true;
}

// One cycle grows the button from 0.5 to 0.6 and back within a second, then rests for three. Each
// call adds another loop and replaces none, so stopCharacterPulses goes first where loops may
// already be running.
void GamePlaySceneDressUp1::pulseCharacterButton(pb::Node* button) {
    if (!button) return;
    button->runAction(pb::RepeatForever::create(pb::Sequence::create(
        pb::EaseBackOut::create(pb::Sequence::create(pb::ScaleTo::create(0.5, 0.6f), pb::ScaleTo::create(0.5, 0.5f),
                                                     nullptr)),
        pb::DelayTime::create(3.0), nullptr)));
}

void GamePlaySceneDressUp1::stopCharacterPulses() {
    for (pb::Node* b : characterButtons) {
        if (!b) continue;
        // Stopping can catch a button halfway through its growth, so the scale is set back to the
        // 0.5 the pulse starts from.
        b->stopAllActions();
        b->setScale(0.5f, 0.5f);
    }
}

void GamePlaySceneDressUp1::onEnter() {
    loadAd::onEnter();
    setShown(itemsGrid, false);
    setShown(up, false);
    setShown(down, false);
    for (pb::Node* ch : characters)
        if (ch) ch->setLocalZOrder(1);
    // The parent test keeps an item from being added twice if the layer is entered again.
    for (auto& perChar : gridItems)
        for (auto& perCat : perChar)
            for (const auto& item : perCat)
                if (item && !item->getParent()) addChild(item.get(), 2);
    for (auto& perChar : flying)
        for (pb::Sprite* f : perChar) {
            setShown(f, false);
            if (f) f->setLocalZOrder(1);
        }
    // Layout at z 1, home and next at z 1, interstitial, sparks, exit menu.
    frame.enter(layoutRoot);  // adds the camera at z 1 too
    if (frame.homeButton) frame.homeButton->setScale(1);
    if (frame.nextButton) frame.nextButton->setScale(1);
    setShown(camera.get(), true);
}

void GamePlaySceneDressUp1::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // Starts the looping "breathing" cycles to which each character returns after a reaction in
    // putOn.
    frame.introduction({
        wait(3),
        sound("sounds/dressUp/speaking/start.mp3"),
        play(characterTimelines[0], "breathing", true),
        play(characterTimelines[2], "breathing", true),
        play(characterTimelines[1], "breathing", true),
        play(curtainsTimeline, "curtainAni", true),
        play(layoutTimeline, "btnCome"),
        call([this] {
            for (bool& on : characterButtonsOn) on = true;
            itemFlying = false;
        }),
        wait(1.5f),
        call([this] {
            // A second pulse loop on the first two buttons.
            pulseCharacterButton(childPath(layoutRoot, {"btn0"}));
            pulseCharacterButton(childPath(layoutRoot, {"btn1"}));
        }),
    });
}

// ---------------------------------------------------------------- touches

bool GamePlaySceneDressUp1::onTouchBegan(pb::Touch* touch, pb::Event*) {
    if (!frame.touchStarts()) return false;
    const pb::Vec2 p = frame.toLayer(touch);
    // The touch is accepted but triggers nothing below while the stage is blocked.
    if (frame.touchBlocked) return true;

    if (frame.homeButton && frame.homeButton->isVisible() && inBox(frame.homeButton, p)) {
        frame.goHome();  // stores 2 under "HandPointerPosition"
        return true;
    }
    if (frame.nextButton && frame.nextButton->isVisible() && inBox(frame.nextButton, p)) {
        frame.goNext();  // the shopping activity
        return true;
    }
    // A hidden camera cannot be tapped, and one capture runs at a time.
    if (camera && camera->isVisible() && !frame.capturing() && inBox(camera.get(), p)) {
        captureStage();
        return true;
    }

    // a. Character buttons.
    for (int i = 0; i < kCharacters; ++i) {
        // A flying item rules out the tap before frame.choose is even asked. The same holds for
        // the category buttons.
        if (itemFlying || !frame.choose(characterButtonsOn[i], inBox(characterButtons[i], p))) continue;
        chooseCharacter(i);
    }
    // b. Category buttons of the character whose set is up.
    for (int j = 0; j < kCategories; ++j)
        for (int c = 0; c < kCharacters; ++c) {
            if (itemFlying || !frame.choose(categoryReady[c][j], inBox(categoryButtons[c][j], p))) continue;
            // Has to be set before openGrid, which reads it to decide which pictures to show.
            category = j;
            frame.click();
            openGrid(c);
        }
    // c. Page buttons: two pages of three.
    const bool upHit = up && up->isVisible() && !frame.tapTaken() && inBox(up, p);
    const bool downHit = !upHit && down && down->isVisible() && !frame.tapTaken() && inBox(down, p);
    if (upHit || downHit) {
        // With two pages both buttons switch to the other one: up takes 0 to 1 and 1 to (1 + 1) %
        // 2 = 0, down takes 0 to 1 and 1 to 0.
        page = upHit ? (page + 1) % 2 : (page == 0 ? 1 : page - 1);
        frame.click();
        openGrid(chosenCharacter);
        // Leaves before the grid test, since openGrid has just made other items visible, and also
        // skips the sparkle.
        return false;
    }
    // d. Grid items.
    bool chosen = false;
    // The break below leaves only the category loop; chosen ends the two outer ones, so one tap
    // puts on one item at most.
    for (int n = 1; n <= kItems && !chosen; ++n)
        for (int c = 0; c < kCharacters && !chosen; ++c)
            for (int k : kGridOrder) {
                pb::Sprite* item = gridItems[c][k][n - 1].get();
                // Visibility is what limits the search to the open page, as items of all pages and
                // categories share the same three slots.
                if (!item || !item->isVisible() || frame.tapTaken() || !inBox(item, p)) continue;
                putOn(c, k, n);
                chosen = true;
                break;
            }
    // e. The sparkle.
    if (frame.touchSpark) {
        frame.touchSpark->setPosition(p);
        frame.touchSpark->resetSystem();
    }
    return true;
}

void GamePlaySceneDressUp1::onTouchMoved(pb::Touch* touch, pb::Event*) { frame.touchMoved(frame.toLayer(touch)); }

void GamePlaySceneDressUp1::onTouchEnded(pb::Touch*, pb::Event*) { frame.touchEnded(); }

// ---------------------------------------------------------------- steps

void GamePlaySceneDressUp1::chooseCharacter(int i) {
    frame.click();
    // Stopped here and started afresh near the end of the method, so that the loops do not pile up
    // with each choice.
    stopCharacterPulses();
    if (camera) {
        camera->stopAllActions();
        camera->setScale(1, 1);
    }
    for (bool& on : characterButtonsOn) on = false;
    chosenCharacter = i;
    // The chosen set plays "moveIn" even if it is already up, and the others are sent out even if
    // they were never in.
    for (int c = 0; c < kCharacters; ++c)
        if (buttonSetTimelines[c]) buttonSetTimelines[c]->play(c == i ? "moveIn" : "moveOut", false);
    // The categories wait until the set has had time to come in; the delayed step below readies
    // them.
    for (int j = 0; j < kCategories; ++j) categoryReady[i][j] = false;

    // The stage answers again once everyone stands on their place: moves
    // started meanwhile would add up.
    frame.busyFor(kStageMove);
    // For i = 1 the row is {1, 0, 2}: character 1 goes to the front, 0 to the right behind and 2
    // to the left behind. Move and scale run side by side over the same time.
    for (int place = 0; place < 3; ++place) {
        pb::Node* ch = characters[kPlaceOf[i][place]];
        if (!ch) continue;
        ch->runAction(pb::MoveTo::create(kStageMove, kPlaces[place]));
        ch->runAction(pb::ScaleTo::create(kStageMove, kPlaceScale[place]));
    }
    // The chosen character is drawn over the two behind it.
    for (int c = 0; c < kCharacters; ++c)
        if (characters[c]) characters[c]->setLocalZOrder(c == i ? 2 : 1);
    for (bool& on : characterButtonsOn) on = true;
    for (pb::Node* b : characterButtons) pulseCharacterButton(b);

    // A later character replaces this readying: it would cut the new set's
    // "moveIn" off and ready the categories of a set that has left.
    frame.runReplacing(kCategoriesTag,
                       {
                           wait(2.66f),
                           call([this, i] {
                               // chosenCharacter still equals i here, because choosing another
                               // character replaces this pending step.
                               if (pb::Timeline* t = buttonSetTimelines[chosenCharacter]) t->play("animation2", true);
                               for (bool& ready : categoryReady[i]) ready = true;
                           }),
                       },
                       layoutRoot);
}

// Entry points without an argument, one open and close pair per character index.
void GamePlaySceneDressUp1::gridFun() { openGrid(0); }
void GamePlaySceneDressUp1::gridFun1() { openGrid(1); }
void GamePlaySceneDressUp1::gridFun2() { openGrid(2); }
void GamePlaySceneDressUp1::gridFunOut() { closeGrid(0); }
void GamePlaySceneDressUp1::GridFunOut1() { closeGrid(1); }
void GamePlaySceneDressUp1::GridFunOut2() { closeGrid(2); }

// May be called while the grid is already open, which is how the page buttons turn the page. The
// character buttons stay off until closeGrid.
void GamePlaySceneDressUp1::openGrid(int c) {
    setShown(itemsGrid, true);
    setShown(up, true);
    setShown(down, true);
    stopCharacterPulses();
    for (bool& on : characterButtonsOn) on = false;
    // Clears every category and page of this character first, so that nothing of the previous view
    // remains in the shared slots.
    for (auto& perCat : gridItems[c])
        for (const auto& item : perCat) setShown(item.get(), false);
    // Item numbers count from 1 and the array from 0: page 1 shows items 4 to 6, held at indices 3
    // to 5.
    for (int n = page * 3 + 1; n <= page * 3 + 3; ++n) setShown(gridItems[c][category][n - 1].get(), true);
}

// Undoes openGrid: pulses and character buttons come back and the pictures go, while category and
// page are kept.
void GamePlaySceneDressUp1::closeGrid(int c) {
    setShown(itemsGrid, false);
    setShown(up, false);
    setShown(down, false);
    for (int i = 0; i < kCharacters; ++i)
        pulseCharacterButton(childPath(layoutRoot, {("btn" + std::to_string(i)).c_str()}));
    for (bool& on : characterButtonsOn) on = true;
    for (auto& perCat : gridItems[c])
        for (const auto& item : perCat) setShown(item.get(), false);
}

void GamePlaySceneDressUp1::putOn(int c, int k, int n) {
    playEffect("sounds/dress-up/selection.mp3");
    closeGrid(c);
    // closeGrid has just switched the character buttons on again; this flag holds them and the
    // category buttons off until arrive clears it.
    itemFlying = true;

    const Flight& f = kFlight[c][k];
    pb::Sprite* sprite = flying[c][k];
    const std::string image =
        std::string("dressUp/") + kInfo[c].folder + "/" + kInfo[c].categoryFolder[k] + "/" + std::to_string(n) + ".png";
    if (sprite) {
        // The flying sprite is shared by all items of this character and category, so it takes on
        // the chosen picture before each flight.
        sprite->setTexture(image);
        sprite->setVisible(true);
    }
    if (camera) {
        // An earlier bounce may still be running; without the stop and the reset the new one would
        // start from a scale in between.
        camera->stopAllActions();
        camera->setScale(1, 1);
        scaleUpDown(camera.get(), 0.3f, 1.1f, 1);
    }
    // Holds the button set still during the flight; arrive sets its "animation2" loop going again.
    if (buttonSetTimelines[c]) buttonSetTimelines[c]->gotoFrameAndPause(70);

    if (sprite) {
        sprite->runAction(pb::Sequence::create(pb::MoveTo::create(f.seconds, f.target),
                                               pb::CallFunc::create([this, c, k, n] { arrive(c, k, n); }), nullptr));
    } else {
        // Without a sprite there is no flight to wait for, but arrive still has to run: it puts
        // the item on and clears itemFlying, which would otherwise block the buttons for good.
        arrive(c, k, n);
    }
    // The reaction to a later item replaces this one instead of being cut off
    // by its "breathing".
    frame.runReplacing(kReactionTag + c, {
                                             wait(0.6f),
                                             play(characterTimelines[c], f.reaction),
                                             wait(3.333f),
                                             play(characterTimelines[c], "breathing", true),
                                         });
}

void GamePlaySceneDressUp1::arrive(int c, int k, int n) {
    itemFlying = false;
    if (shineStars) shineStars->resetSystem();
    // Two separate draws from two folders, so the spoken line and the other sound combine freely.
    playEffect("dressUp/speaking/" + std::to_string(randomIndex(9)) + ".mp3");
    playEffect("dressUp/" + std::to_string(randomIndex(9)) + ".mp3");

    const std::string num = std::to_string(n);
    const std::string image = std::string("dressUp/") + kInfo[c].folder + "/" + kInfo[c].categoryFolder[k] + "/" + num + ".png";
    // Shows the part as well as changing it, because most parts start hidden until the first item
    // is put on.
    auto wear = [](pb::Sprite* s, const std::string& file) {
        if (!s) return;
        s->setTexture(file);
        s->setVisible(true);
    };
    // Categories 0 and 2 work alike for all characters. Category 1 differs: character 0 changes
    // both shoes, the others a single part.
    if (k == 0) {
        wear(wornShirt[c], image);
    } else if (k == 2) {
        wear(wornCap[c], image);
    } else if (c == 0) {
        // Each shoe has its own picture.
        wear(wornThird[0][0], "dressUp/girl1/shoes/" + num + ".png");
        wear(wornThird[0][1], "dressUp/girl1/shoes1/" + num + ".png");
    } else {
        wear(wornThird[c][0], image);
    }
    if (buttonSetTimelines[c]) buttonSetTimelines[c]->play("animation2", true);
    // Hidden before it goes back, so the return to the resting place is not seen and the next
    // flight can start from there.
    if (pb::Sprite* sprite = flying[c][k]) {
        sprite->setVisible(false);
        sprite->setPosition(kFlightRest);
    }
}

// ---------------------------------------------------------------- capture

void GamePlaySceneDressUp1::showButtonSets(bool shown) {
    for (pb::Node* s : buttonSets) setShown(s, shown);
}

void GamePlaySceneDressUp1::captureStage() {
    // Makes frame.capturing() hold off a second capture until this one is done.
    frame.captureStarted();
    disableSceneTouch();
    if (camera) camera->stopAllActions();
    playEffect("sounds/capture.mp3");
    // The whole screen is captured, so the controls have to be out of sight before the capture is
    // asked for.
    setShown(frame.homeButton, false);
    setShown(camera.get(), false);
    setShown(frame.nextButton, false);
    hideSoundBtn();
    showButtonSets(false);
    // Undoes a squeeze below a banner so that the picture shows the stage at full size; the banner
    // scale returns once the capture has ended.
    setScale(1, 1);
    pb::TextureCache::getInstance()->removeAllTextures();
    // The layer may be gone by the time the frame has been drawn.
    pb::WeakPtr<pb::Node> alive(this);
    pb::captureScreen(
        [alive, this](bool ok, const std::string& path) {
            // The plain this pointer is used only after alive has shown that the layer still
            // exists.
            if (alive) onScreenShot(ok, path);
        },
        "GalleryImageName.png");
}

void GamePlaySceneDressUp1::onScreenShot(bool succeeded, const std::string& path) {
    // Touch on, banner scale back; home, camera, next, the sound button, the
    // sparkle and the button sets come back (a failed capture too); on
    // success the preview flies off.
    frame.onScreenShot(succeeded, path);
    // Runs whether or not the capture succeeded, as captureStage hid the sets before the outcome
    // was known.
    showButtonSets(true);
}
