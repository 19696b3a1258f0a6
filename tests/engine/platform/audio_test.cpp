#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "engine/platform/audio/SimpleAudio.h"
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
    const uint32_t rate = 22050;
    const uint32_t n = static_cast<uint32_t>(rate * seconds);
    std::ofstream o(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    o.write("RIFF", 4);
    u32(36 + n * 2);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(n * 2);
    for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimpleAudio::destroyInstance();
        pb::FileUtils::destroyInstance();
        root = tt::test::freshDir();
        pb::FileUtils::getInstance()->setAssetRoot(root);
        pb::FileUtils::getInstance()->addSearchPath("sounds");
        std::filesystem::create_directories(root + "sounds");
        writeWav(root + "sounds/click.wav", 0.2);
        writeWav(root + "sounds/theme.wav", 2.0);
        audio = SimpleAudio::getInstance();
    }
    void TearDown() override {
        SimpleAudio::destroyInstance();
        pb::FileUtils::destroyInstance();
        pb::Trace::close();
    }
    std::string root;
    SimpleAudio* audio = nullptr;
};

TEST_F(AudioTest, NullBackendKeepsMusicAndEffectState) {
    std::string trace = root + "trace.jsonl";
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
    audio->stopEffect(a);  // twice: nothing
    audio->stopAllEffects();
    EXPECT_TRUE(audio->getLiveEffects().empty());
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
    tt::test::LogCapture logs;
    audio->playBackgroundMusic("theme.wav", true);
    audio->playBackgroundMusic("nosuch.mp3", true);
    EXPECT_EQ(audio->getBackgroundMusicFile(), "theme.wav");  // the running track is left alone
    EXPECT_EQ(audio->playEffect("nosuch.mp3"), 0u);
    EXPECT_EQ(audio->playEffect("../sounds/click.wav"), 0u);
    EXPECT_TRUE(audio->getLiveEffects().empty());
    EXPECT_EQ(logs.count("nosuch.mp3"), 2u);
    EXPECT_EQ(logs.get().size(), 4u);  // two not found, one refused + its not-found line
}

#if TT_WITH_DESKTOP
TEST_F(AudioTest, SdlMixerWithDummyDriver) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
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
    tt::test::LogCapture logs;
    EXPECT_EQ(audio->playEffect("broken.mp3"), 0u);
    EXPECT_EQ(logs.count("broken.mp3"), 1u);
}
#endif

#if TT_WITH_DESKTOP
TEST_F(AudioTest, SdlMixerDecodesMp3) {
    if (std::system("command -v lame > /dev/null 2>&1") != 0) GTEST_SKIP() << "lame not installed";
    std::string cmd = "lame --quiet -b 32 '" + root + "sounds/theme.wav' '" + root + "sounds/theme.mp3'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    pb::registerSdlMixerAudio();
    ASSERT_TRUE(audio->useBackend("sdl"));
    audio->playBackgroundMusic("theme.mp3", false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    unsigned id = audio->playEffect("theme.mp3");
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio->isEffectPlaying(id));
}
#endif

}  // namespace
