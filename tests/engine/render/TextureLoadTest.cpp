// Loading pictures: decoding ahead on worker threads, the cache taking back
// what a new scene loads again in the frame it starts, and pictures the asset
// compiler premultiplied drawing exactly as their sources.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"

using namespace pb;
using tt::test::Px;

namespace {

using TextureLoad = tt::test::RenderTest;

// A function-level static, so the log sink, a lambda without captures, can reach it. It lasts for
// the whole process and has to be cleared before use.
std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

// Straight-alpha pixels with every alpha level in use, so premultiplying matters.
std::vector<uint8_t> ramp(int w, int h) {
    std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &d[(static_cast<size_t>(y) * w + x) * 4];
            // Red steps by 16 per column and green falls by 16 per row, so up to 16 pixels a side
            // neither wraps; column 16 would give 256, which the cast turns into 0.
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(255 - y * 16);
            p[2] = 200;
            // At 16 by 16 this is x + 16y, so each alpha from 0 to 255 occurs exactly once. At 8
            // by 8 it only reaches 63.
            p[3] = static_cast<uint8_t>((x + y * w) % 256);
        }
    return d;
}

}  // namespace

TEST_F(TextureLoad, PrefetchedPicturesLoadAsWithoutAndFailuresStillReportAtLoad) {
    writePng("a.png", 16, 16, ramp(16, 16));
    writePng("b.png", 16, 16, ramp(16, 16));
    std::ofstream(dir + "junk.png") << "not a png at all";
    // 4 by 4 and the later 8 by 2 both hold 16 pixels, 64 bytes, all white. Only the shape tells
    // the two versions apart, which is why the width is checked at the end.
    writePng("stale.png", 4, 4, std::vector<uint8_t>(64, 255));
    auto* cache = TextureCache::getInstance();
    cache->prefetch({"a.png", "junk.png", "stale.png", "absent.png"});
    // Rewritten after it was named ahead: the new picture must win.
    writePng("stale.png", 8, 2, std::vector<uint8_t>(64, 255));
    // Two writes this close together could carry the same timestamp, so the time is pushed five
    // seconds on to make the change visible.
    std::filesystem::last_write_time(dir + "stale.png",
                                     std::filesystem::last_write_time(dir + "stale.png") + std::chrono::seconds(5));

    logged().clear();
    // Installed after the prefetch call, so the count covers the loads below. absent.png is never
    // loaded, and the single line expected, naming junk.png, leaves no room for a report about it.
    setLogSink([](const std::string& l) { logged().push_back(l); });
    Texture2D* a = cache->addImage("a.png");
    Texture2D* b = cache->addImage("b.png");  // not named ahead: decoded in place
    Texture2D* junk = cache->addImage("junk.png");
    Texture2D* stale = cache->addImage("stale.png");
    setLogSink(nullptr);

    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(junk, nullptr);
    ASSERT_EQ(logged().size(), 1u) << "the broken file is reported once, when it is asked for";
    EXPECT_NE(logged()[0].find("junk.png"), std::string::npos) << logged()[0];
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->getPixelsWide(), 8) << "a file changed after the prefetch is decoded again";

    addSprite(a, 100, 100);
    addSprite(b, 200, 100);
    frame();
    // Compares a 5 by 5 grid of points, so the picture decoded ahead must look the same as the one
    // decoded in place.
    for (int dy = -6; dy <= 6; dy += 3)
        for (int dx = -6; dx <= 6; dx += 3) EXPECT_EQ(px(100 + dx, 100 + dy), px(200 + dx, 100 + dy)) << dx << "," << dy;
}

TEST_F(TextureLoad, RetiredTexturesComeBackTheSameFrameAndGoAtItsEnd) {
    writePng("kept.png", 8, 8, ramp(8, 8));
    writePng("dropped.png", 8, 8, ramp(8, 8));
    auto* cache = TextureCache::getInstance();
    Texture2D* kept = cache->addImage("kept.png");
    Texture2D* dropped = cache->addImage("dropped.png");
    ASSERT_TRUE(kept && dropped);
    // Besides making the count readable, this reference keeps the object alive, so its address
    // cannot be reused and the pointer comparison at the end means something.
    dropped->retain();  // to watch it
    // Empties the list of loaded files, so that the later count sees only what was loaded after
    // retiring.
    cache->takeLoadedFiles();

    cache->retireAllTextures();
    EXPECT_EQ(cache->size(), 0u) << "empty for every lookup at once";
    EXPECT_EQ(cache->getTextureForKey("kept.png"), nullptr);
    EXPECT_EQ(cache->addImage("kept.png"), kept) << "loaded again in the same frame: taken back, not decoded";
    // A texture taken back is still listed as loaded, although nothing was decoded.
    EXPECT_EQ(cache->takeLoadedFiles().size(), 1u);
    // One reference is the test's own; the other is still held for the retired texture until the
    // frame ends.
    EXPECT_EQ(dropped->getReferenceCount(), 2u);

    frame();
    EXPECT_EQ(dropped->getReferenceCount(), 1u) << "what the new scene did not load is released at the frame's end";
    EXPECT_EQ(cache->getTextureForKey("kept.png"), kept);
    Texture2D* again = cache->addImage("dropped.png");
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, dropped) << "after the frame it is a fresh load";
    // Gives back the reference taken above, the last one left on the old texture.
    dropped->release();
}

TEST_F(TextureLoad, CompiledPicturesDrawExactlyAsTheirSources) {
    std::string tool = std::string(TT_ASSET_DIR) + "/../bin/tt_pngprep";
    // The tool is a separate program that may not have been built, so its absence skips the test
    // instead of failing it.
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "no picture tool beside " << TT_ASSET_DIR;
    std::string src = writePng("source.png", 16, 16, ramp(16, 16));
    std::string out = dir + "compiled.png";
    ASSERT_EQ(std::system((tool + " " + src + " " + out).c_str()), 0);

    Image plain, compiled;
    ASSERT_TRUE(plain.initWithFile(src));
    ASSERT_TRUE(compiled.initWithFile(out));
    EXPECT_FALSE(plain.isPremultiplied()) << "a picture from elsewhere is premultiplied on load";
    EXPECT_TRUE(compiled.isPremultiplied()) << "the compiled picture carries its marker";
    // Brings the source to the same form as the compiled picture before comparing bytes. Blue 200
    // at alpha 128 comes to about 100.4, so the tool and the engine must also round alike.
    plain.premultiplyAlpha();
    EXPECT_EQ(plain.getData(), compiled.getData());

    // Through the cache and on screen, over a colour so alpha shows.
    auto* bg = addSprite(solid(90, 30, 160, 255, 200, 60), 200, 100);
    bg->setLocalZOrder(-1);
    addSprite(TextureCache::getInstance()->addImage("source.png"), 150, 100);
    addSprite(TextureCache::getInstance()->addImage("compiled.png"), 250, 100);
    frame();
    // Eight offsets each way, -7 to 7, give 64 points inside each 16 pixel picture.
    for (int dy = -7; dy <= 7; dy += 2)
        for (int dx = -7; dx <= 7; dx += 2) EXPECT_EQ(px(150 + dx, 100 + dy), px(250 + dx, 100 + dy)) << dx << "," << dy;
}
