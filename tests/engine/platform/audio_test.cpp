/*
 * Tests the audio service on its null backend and, in desktop builds, on SDL_mixer with a dummy
 * device. Every test starts from fresh singletons and a new asset folder holding generated WAV
 * files, so no sound hardware or shipped sound is needed. Results are read from the service's
 * state, from captured log lines and from the trace file, which is closed before it is parsed. The
 * manifest tests replace the clock, so effects end and music fades at exact, repeatable times.
 */
#include "engine/platform/audio/SimpleAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#if TT_WITH_DESKTOP
#include "engine/platform/audio/sdl/SdlMixerAudio.h"
#endif
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/trace/Trace.h"
#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using pb::SimpleAudio;

namespace {

// A short 16-bit mono sine wave.
void writeWav(const std::string& path, double seconds) {
    // The file is a 44-byte header followed by n two-byte samples. For 0.2 seconds n is 4410, so
    // the data takes 8820 bytes.
    const uint32_t rate = 22050;
    const uint32_t n = static_cast<uint32_t>(rate * seconds);
    std::ofstream o(path, std::ios::binary);
    // Both writers copy the bytes as they lie in memory. WAV fields are little-endian, so this
    // relies on a little-endian machine.
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    o.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 less 8 is 36, plus the sample data.
    u32(36 + n * 2);
    o.write("WAVEfmt ", 8);
    // The format chunk is 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame, bits per sample. Rate, width and channel count must be changed together.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(n * 2);
    // Negative samples go through int16_t first, because converting a negative double straight to
    // an unsigned type is undefined. The peak of 8000 stays well inside the 16-bit range.
    for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
}

// The asset root and search path are set before the audio service is created, and the service is
// destroyed before the file utilities. The two WAV files differ tenfold in length, which later
// size and timing checks use.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimpleAudio::destroyInstance();
        pb::FileUtils::destroyInstance();
        root = tt::test::freshDir();
        pb::FileUtils::getInstance()->setAssetRoot(root);
        // Lets tests name a file as "click.wav" as well as "sounds/click.wav".
        pb::FileUtils::getInstance()->addSearchPath("sounds");
        std::filesystem::create_directories(root + "sounds");
        writeWav(root + "sounds/click.wav", 0.2);
        writeWav(root + "sounds/theme.wav", 2.0);
        audio = SimpleAudio::getInstance();
    }
    void TearDown() override {
        SimpleAudio::destroyInstance();
        pb::FileUtils::destroyInstance();
        // Also closes a trace left open when a failed assertion ends a test early.
        pb::Trace::close();
    }
    std::string root;
    SimpleAudio* audio = nullptr;
};

TEST_F(AudioTest, NullBackendKeepsMusicAndEffectState) {
    std::string trace = root + "trace.jsonl";
    // Opened before anything plays, so the first "music" event is the play of the theme.
    ASSERT_TRUE(pb::Trace::open(trace));
    EXPECT_STREQ(audio->backendName(), "null");
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    audio->playBackgroundMusic("theme.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getBackgroundMusicFile(), "theme.wav");
    EXPECT_TRUE(audio->isBackgroundMusicLooping());
    audio->setBackgroundMusicVolume(0.0f);  // muting keeps the track running
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0.0f);
    // Volumes above 1 are clamped to 1.
    audio->setBackgroundMusicVolume(3.0f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->isBackgroundMusicPaused());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->getBackgroundMusicFile(), "");

    unsigned a = audio->playEffect("click.wav");
    // The same file by its longer path, this time looping, with a pan of -0.5. Zero is the id of a
    // failed play, so live ids must differ from zero and from each other.
    unsigned b = audio->playEffect("sounds/click.wav", true, 1.0f, -0.5f, 0.5f);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(audio->getEffect(b)->loop);
    EXPECT_FLOAT_EQ(audio->getEffect(b)->pan, -0.5f);
    audio->pauseEffect(a);
    EXPECT_TRUE(audio->isEffectPaused(a));
    EXPECT_FALSE(audio->isEffectPlaying(a));
    audio->resumeEffect(a);
    EXPECT_TRUE(audio->isEffectPlaying(a));
    audio->stopEffect(a);
    EXPECT_FALSE(audio->isEffectPlaying(a));
    EXPECT_EQ(audio->getLiveEffects(), std::vector<unsigned>{b});
    // This must leave no trace event either: the count of "sound-stop" events below would
    // otherwise be 3.
    audio->stopEffect(a);  // twice: nothing
    audio->stopAllEffects();
    EXPECT_TRUE(audio->getLiveEffects().empty());
    // Closed before reading, so that all events are in the file.
    pb::Trace::close();

    tt::test::TraceLines t(trace);
    auto music = t.ofKind("music");
    ASSERT_GE(music.size(), 2u);
    EXPECT_EQ(tt::test::TraceLines::str(music[0], "action"), "play");
    EXPECT_EQ(tt::test::TraceLines::str(music[0], "file"), "theme.wav");
    EXPECT_TRUE(json_is_true(json_object_get(music[0], "loop")));
    auto sounds = t.ofKind("sound");
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(json_integer_value(json_object_get(sounds[1], "id")), b);
    auto stops = t.ofKind("sound-stop");
    ASSERT_EQ(stops.size(), 2u);  // one id, then all
    EXPECT_EQ(json_integer_value(json_object_get(stops[0], "id")), a);
    EXPECT_TRUE(json_is_true(json_object_get(stops[1], "all")));
}

TEST_F(AudioTest, MissingFilePlaysNothingWithOneLine) {
    // Created first, so the line count at the end covers every call in the test.
    tt::test::LogCapture logs;
    audio->playBackgroundMusic("theme.wav", true);
    audio->playBackgroundMusic("nosuch.mp3", true);
    EXPECT_EQ(audio->getBackgroundMusicFile(), "theme.wav");  // the running track is left alone
    EXPECT_EQ(audio->playEffect("nosuch.mp3"), 0u);
    // The file exists, but a path that climbs out with ".." is refused and gives id 0.
    EXPECT_EQ(audio->playEffect("../sounds/click.wav"), 0u);
    EXPECT_TRUE(audio->getLiveEffects().empty());
    // One line from the music call and one from the effect call.
    EXPECT_EQ(logs.count("nosuch.mp3"), 2u);
    EXPECT_EQ(logs.get().size(), 4u);  // two not found, one refused + its not-found line
}

#if TT_WITH_DESKTOP
// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name(name) {
        // The old value is copied, since the pointer from getenv may not survive the setenv. `had`
        // tells a variable that was unset from one that was empty, so the destructor can restore
        // either state.
        if (const char* old = std::getenv(name)) saved = old, had = true;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had) ::setenv(name, saved.c_str(), 1);
        else ::unsetenv(name);
    }
    // Only the pointer is kept, so the name must outlive this object; the callers pass literals.
    const char* name;
    std::string saved;
    bool had = false;
};
#endif

#if TT_WITH_DESKTOP
TEST_F(AudioTest, SdlMixerWithDummyDriver) {
    // Must be set before the backend is chosen, so that SDL picks the dummy driver when it opens
    // audio.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    pb::registerSdlMixerAudio();
    ASSERT_TRUE(audio->useBackend("sdl"));
    EXPECT_STREQ(audio->backendName(), "sdl");

    audio->playBackgroundMusic("theme.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    unsigned once = audio->playEffect("click.wav");
    unsigned loop = audio->playEffect("click.wav", true, 1.0f, 0.7f, 0.8f);
    ASSERT_NE(once, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_TRUE(audio->isEffectPlaying(loop));
    audio->pauseEffect(loop);
    EXPECT_TRUE(audio->isEffectPaused(loop));
    audio->resumeEffect(loop);
    // The 0.2 s effect ends by itself on the dummy device; the looping one does not.
    ASSERT_TRUE(tt::test::waitFor([&] { return !audio->isEffectPlaying(once); }, 10));
    EXPECT_TRUE(audio->isEffectPlaying(loop));
    // A later effect may reuse the channel; the old id must not stop it.
    unsigned next = audio->playEffect("click.wav", true);
    // `once` has already ended by itself. `next` loops, so if it falls silent here it was stopped
    // through the stale id.
    audio->stopEffect(once);
    EXPECT_TRUE(audio->isEffectPlaying(next));
    audio->stopEffect(loop);
    EXPECT_FALSE(audio->isEffectPlaying(loop));
    audio->stopAllEffects();
    EXPECT_FALSE(audio->isEffectPlaying(next));
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    // A file that is there but is not sound: nothing plays, one line.
    std::ofstream(root + "sounds/broken.mp3") << "not audio at all";
    // Captures only what the broken file causes, not the lines of the steps above.
    tt::test::LogCapture logs;
    EXPECT_EQ(audio->playEffect("broken.mp3"), 0u);
    EXPECT_EQ(logs.count("broken.mp3"), 1u);
}
#endif

#if TT_WITH_DESKTOP
// Decoded effects are freed once the scene that played them has gone, unless
// they still sound (paused counts) or the new scene played them; a freed one
// plays again, decoded anew.
TEST_F(AudioTest, SdlMixerFreesTheOldScenesSoundsAndDecodesThemAgain) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    pb::registerSdlMixerAudio();
    ASSERT_TRUE(audio->useBackend("sdl"));
    writeWav(root + "sounds/hello.wav", 0.5);
    // Files are decoded when first played, not when the backend starts.
    EXPECT_EQ(audio->getDecodedSoundBytes(), 0u);
    unsigned click = audio->playEffect("click.wav");
    ASSERT_NE(click, 0u);
    // Sizes are measured rather than computed from the WAV length, as the mixer may convert
    // samples to the device's format. Each later total is then expressed as a sum of these
    // measured parts.
    const size_t clickBytes = audio->getDecodedSoundBytes();
    EXPECT_GT(clickBytes, 0u);
    unsigned theme = audio->playEffect("theme.wav", true);
    ASSERT_NE(theme, 0u);
    const size_t themeBytes = audio->getDecodedSoundBytes() - clickBytes;
    EXPECT_GT(themeBytes, clickBytes) << "2 s against 0.2 s";
    // While it still sounds it would be kept, and the release below could not show that it is
    // freed.
    ASSERT_TRUE(tt::test::waitFor([&] { return !audio->isEffectPlaying(click); }, 10));

    // Marks the change of scene: what plays from here on counts as the new scene's.
    audio->beginScene();
    unsigned hello = audio->playEffect("hello.wav");
    ASSERT_NE(hello, 0u);
    // Stopped on purpose, so that only having been played in the new scene can keep it.
    audio->stopEffect(hello);
    const size_t helloBytes = audio->getDecodedSoundBytes() - clickBytes - themeBytes;
    audio->releaseOldSounds();
    EXPECT_EQ(audio->getDecodedSoundBytes(), themeBytes + helloBytes)
        << "the ended click goes; the looping theme sounds; hello is the new scene's";

    unsigned again = audio->playEffect("click.wav");
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(audio->isEffectPlaying(again));
    // The total grows back by exactly the click's size, which shows it was decoded again.
    EXPECT_EQ(audio->getDecodedSoundBytes(), clickBytes + themeBytes + helloBytes);

    audio->pauseEffect(theme);
    audio->stopEffect(again);
    // This makes both hello and the second click sounds of the old scene. Neither is sounding, so
    // only the paused theme may stay.
    audio->beginScene();
    audio->releaseOldSounds();
    EXPECT_EQ(audio->getDecodedSoundBytes(), themeBytes) << "a paused effect keeps its sound";
    audio->stopAllEffects();
    audio->beginScene();
    audio->releaseOldSounds();
    EXPECT_EQ(audio->getDecodedSoundBytes(), 0u);
}
#endif

#if TT_WITH_DESKTOP
TEST_F(AudioTest, SdlMixerDecodesMp3) {
    // The encoder is an outside program; where it is absent the test is skipped unless the setup
    // requires it.
    if (std::system("command -v lame > /dev/null 2>&1") != 0) TT_SKIP_UNLESS_REQUIRED("lame not installed");
    std::string cmd = "lame --quiet -b 32 '" + root + "sounds/theme.wav' '" + root + "sounds/theme.mp3'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    pb::registerSdlMixerAudio();
    ASSERT_TRUE(audio->useBackend("sdl"));
    // The same MP3 is played as music and as an effect, so both ways of playing a file are
    // covered.
    audio->playBackgroundMusic("theme.mp3", false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    unsigned id = audio->playEffect("theme.mp3");
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio->isEffectPlaying(id));
}
#endif

// The manifest the asset compiler writes beside the sounds: kinds and lengths.
class ManifestTest : public AudioTest {
protected:
    // other.wav is left out of the manifest on purpose, to have a sound of unknown length. Service
    // and trace share one clock, so the times in trace events can be compared with those passed to
    // runTo.
    void SetUp() override {
        AudioTest::SetUp();
        writeWav(root + "sounds/hello.wav", 1.0);
        writeWav(root + "sounds/other.wav", 0.3);
        std::ofstream(root + "sound-manifest.json") << R"({"sounds": {
            "sounds/click.wav": {"kind": "effect", "loop": false, "seconds": 0.2},
            "sounds/hello.wav": {"kind": "voice", "loop": false, "seconds": 1.0},
            "sounds/theme.wav": {"kind": "music", "loop": true, "seconds": 2.0}}})";
        SimpleAudio::setClock([this] { return clock; });
        pb::Trace::setClock([this] { return clock; });
    }
    void TearDown() override {
        // The clock functions capture this fixture, so they are removed before it goes away.
        SimpleAudio::setClock(nullptr);
        pb::Trace::setClock(nullptr);
        AudioTest::TearDown();
    }
    // Moves the clock on in 1/30 s frames, updating the service each frame as the director does.
    void runTo(double t) {
        // The small margin absorbs rounding in the summed frame times, which could otherwise add
        // one tiny extra frame. The min cuts the last frame short, so the clock never passes t:
        // going from 0 to 0.05 takes one full frame and one of about 0.0167 s.
        while (clock + 1e-9 < t) {
            clock = std::min(t, clock + 1.0 / 30);
            audio->update();
        }
    }
    // Seconds. It starts at 0 in each test, since gtest builds a new fixture every time.
    double clock = 0;
};

TEST_F(ManifestTest, NullBackendEndsSoundsOfKnownLengthOnTheClock) {
    unsigned once = audio->playEffect("click.wav");             // 0.2 s
    unsigned looping = audio->playEffect("click.wav", true);     // until stopped
    unsigned unknown = audio->playEffect("other.wav");           // not in the manifest
    unsigned paused = audio->playEffect("sounds/hello.wav");     // 1 s, with 2 s paused in the middle
    // hello has played 0.5 s when it is paused. Resumed at 2.5 with 0.5 s left, it must still
    // sound at 2.9 and be over at 3.0.
    runTo(0.5);
    audio->pauseEffect(paused);
    EXPECT_FALSE(audio->isEffectPlaying(once));
    // An effect that has ended is forgotten, not kept as a stopped entry.
    EXPECT_EQ(audio->getEffect(once), nullptr);
    runTo(2.5);
    EXPECT_TRUE(audio->isEffectPaused(paused));
    audio->resumeEffect(paused);
    runTo(2.9);
    EXPECT_TRUE(audio->isEffectPlaying(paused));
    runTo(3.0);
    EXPECT_FALSE(audio->isEffectPlaying(paused));
    // Long past every length in the manifest: a looping sound and one of unknown length end only
    // when stopped.
    runTo(60);
    EXPECT_TRUE(audio->isEffectPlaying(looping));
    EXPECT_TRUE(audio->isEffectPlaying(unknown));
    EXPECT_EQ(audio->getLiveEffects(), (std::vector<unsigned>{looping, unknown}));

    // The manifest lists the file as "sounds/theme.wav", but the short name finds it too.
    ASSERT_NE(audio->getSoundInfo("theme.wav"), nullptr);
    EXPECT_EQ(audio->getSoundInfo("theme.wav")->kind, SimpleAudio::Kind::Music);
    EXPECT_TRUE(audio->getSoundInfo("theme.wav")->loop);
    EXPECT_EQ(audio->getSoundInfo("other.wav"), nullptr);
}

TEST_F(ManifestTest, MusicIsDuckedWhileAVoiceLinePlaysAndTracedOnItsOwn) {
    const std::string trace = root + "trace.jsonl";
    ASSERT_TRUE(pb::Trace::open(trace));
    audio->playBackgroundMusic("theme.wav", true);
    runTo(1.0);
    audio->playEffect("click.wav");  // an effect does not duck
    runTo(1.5);
    EXPECT_FLOAT_EQ(audio->getDuckGain(), 1.0f);

    audio->playEffect("hello.wav");  // 1.5 .. 2.5
    // Halfway through the fade the gain must lie strictly between its two ends, so a jump would
    // fail.
    runTo(1.5 + SimpleAudio::kDuckDownSeconds / 2);
    EXPECT_GT(audio->getDuckGain(), SimpleAudio::kDuckGain);
    EXPECT_LT(audio->getDuckGain(), 1.0f);
    runTo(1.5 + SimpleAudio::kDuckDownSeconds);
    // The game's volume is 1 here, so the output equals the gain alone.
    EXPECT_FLOAT_EQ(audio->getMusicOutputVolume(), SimpleAudio::kDuckGain);
    // The sound button still means what it meant: the game's volume, times the ducking.
    audio->setBackgroundMusicVolume(0.0f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0.0f);
    EXPECT_EQ(audio->getMusicOutputVolume(), 0.0f);
    audio->setBackgroundMusicVolume(1.0f);
    runTo(2.5);
    EXPECT_FLOAT_EQ(audio->getDuckGain(), SimpleAudio::kDuckGain);  // the line ended this frame: the fade starts
    runTo(2.5 + SimpleAudio::kDuckUpSeconds);
    EXPECT_FLOAT_EQ(audio->getMusicOutputVolume(), 1.0f);

    // Two lines that overlap keep the music down until the last one ends.
    runTo(4.0);
    audio->playEffect("hello.wav");  // 4.0 .. 5.0
    runTo(4.5);
    audio->playEffect("hello.wav");  // 4.5 .. 5.5
    // The first line ended at 5.0 and the second lasts until 5.5, so at 5.2 the music must still
    // be down.
    runTo(5.2);
    EXPECT_FLOAT_EQ(audio->getDuckGain(), SimpleAudio::kDuckGain);
    runTo(7.0);
    // A line stopped early lets the music up at once.
    unsigned cut = audio->playEffect("hello.wav");
    // The stop comes between frames at 7.3. The next update is at 7.3333, which is the time
    // expected for the last duck event.
    runTo(7.3);
    audio->stopAllEffects();
    runTo(7.4);
    pb::Trace::close();

    tt::test::TraceLines t(trace);
    struct Duck {
        double t;
        float gain;
    };
    // Each event gives the time a fade starts and the gain it heads for.
    std::vector<Duck> got;
    for (auto* e : t.ofKind("duck"))
        got.push_back({json_number_value(json_object_get(e, "t")),
                       static_cast<float>(json_number_value(json_object_get(e, "gain")))});
    // There is no entry at 4.5 or 5.0: a second line starting, or the first of two ending, does
    // not change the target.
    const std::vector<Duck> want = {{1.5, SimpleAudio::kDuckGain}, {2.5, 1.0f}, {4.0, SimpleAudio::kDuckGain},
                                    {5.5, 1.0f}, {7.0, SimpleAudio::kDuckGain}, {7.3333, 1.0f}};
    // Fatal, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].t, want[i].t, 0.001) << i;
        EXPECT_FLOAT_EQ(got[i].gain, want[i].gain) << i;
    }
    EXPECT_NE(cut, 0u);
    // "music" events keep the game's volume, never the ducked one.
    for (auto* e : t.ofKind("music")) {
        json_t* v = json_object_get(e, "volume");
        if (v) {
            // The game only set 0 and 1 in this test, so a ducked value would show as something in
            // between.
            EXPECT_TRUE(json_number_value(v) == 0.0 || json_number_value(v) == 1.0);
        }
    }
}

TEST_F(ManifestTest, BadManifestsGiveOneLineAndPlainPlaying) {
    struct Case {
        const char* text;
        bool lineExpected;
        bool ducked;  // click.wav said to be a voice line
    };
    const Case cases[] = {
        {"{\"sounds\": [1, 2", true, false},              // not JSON
        {"{\"files\": {}}", true, false},                  // no "sounds" object
        // Odd values: an unknown kind and unknown lengths.
        {"{\"sounds\": {\"sounds/hello.wav\": {\"kind\": 3, \"seconds\": -1},"
         " \"sounds/click.wav\": {\"kind\": \"voice\", \"seconds\": \"long\"}}}", false, true},
    };
    for (const auto& c : cases) {
        // A new service is needed for each case so that the manifest is read again.
        SimpleAudio::destroyInstance();
        audio = SimpleAudio::getInstance();
        std::ofstream(root + "sound-manifest.json") << c.text;
        // The manifest is read no earlier than the first play, so a capture begun after writing
        // the file still catches its log line.
        tt::test::LogCapture logs;
        unsigned a = audio->playEffect("hello.wav");
        unsigned b = audio->playEffect("click.wav");
        // Five seconds is longer than either file, so a length taken from the sound itself would
        // have ended them.
        runTo(clock + 5);
        EXPECT_EQ(logs.count("sound-manifest.json"), c.lineExpected ? 1u : 0u) << c.text;
        // Nothing of a known length: the sounds live until stopped.
        EXPECT_TRUE(audio->isEffectPlaying(a)) << c.text;
        EXPECT_TRUE(audio->isEffectPlaying(b)) << c.text;
        // In the last case the click counts as a voice line although its length is unusable, and
        // it keeps the music down for as long as it lives. In the first two no kind is known, so
        // the gain stays at 1.
        EXPECT_FLOAT_EQ(audio->getDuckGain(), c.ducked ? SimpleAudio::kDuckGain : 1.0f) << c.text;
        audio->stopAllEffects();
    }
}

}  // namespace
