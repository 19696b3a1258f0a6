// Loading pictures: decoding ahead on worker threads, the cache taking back
// what a new scene loads again in the frame it starts, pictures the asset
// compiler premultiplied drawing exactly as their sources, and its marks
// believed only in the game's own assets.
#include "engine/renderer/TextureCache.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/renderer/RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/Texture2D.h"

using namespace pb;
using tt::test::Px;

namespace {

using TextureLoad = tt::test::RenderTest;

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
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(255 - y * 16);
            p[2] = 200;
            p[3] = static_cast<uint8_t>((x + y * w) % 256);
        }
    return d;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG bytes whose zlib stream ends with a wrong checksum of the inflated rows
// (the last IDAT chunk's CRC made right again, so only that check can tell).
std::vector<uint8_t> pngWithBadInflateChecksum(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> out = png;
    size_t lastIdat = 0;
    for (size_t pos = 8; pos + 12 <= out.size();) {
        uint32_t len = uint32_t(out[pos]) << 24 | uint32_t(out[pos + 1]) << 16 | uint32_t(out[pos + 2]) << 8 | out[pos + 3];
        if (std::memcmp(&out[pos + 4], "IDAT", 4) == 0) lastIdat = pos;
        pos += 12 + len;
    }
    EXPECT_NE(lastIdat, 0u);
    uint32_t len = uint32_t(out[lastIdat]) << 24 | uint32_t(out[lastIdat + 1]) << 16 | uint32_t(out[lastIdat + 2]) << 8 |
                   out[lastIdat + 3];
    out[lastIdat + 8 + len - 1] ^= 0x5A;  // the checksum's last byte
    uint32_t crc = crc32(&out[lastIdat + 4], 4 + len);
    for (int k = 0; k < 4; ++k) out[lastIdat + 8 + len + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    return out;
}

}  // namespace

// The game's own compiled pictures skip zlib's checksum of the rows (a fifth
// of the decode); a file of the writable folder (a download, a capture) with
// the same fault is refused as before.
TEST_F(TextureLoad, OnlyTheGamesOwnPicturesSkipTheRowChecksum) {
    Image source;
    ASSERT_TRUE(source.initWithRawData(ramp(16, 16).data(), 16, 16, false));
    std::vector<uint8_t> png;
    ASSERT_TRUE(source.encodePng(png));
    const std::vector<uint8_t> bad = pngWithBadInflateChecksum(png);
    std::filesystem::create_directories(dir + "assets");
    std::filesystem::create_directories(dir + "data");
    std::ofstream(dir + "assets/p.png", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
    std::ofstream(dir + "data/p.png", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
    auto* fu = FileUtils::getInstance();
    fu->setAssetRoot(dir + "assets");
    fu->setWritablePath(dir + "data");

    Image own, downloaded, inMemory;
    std::string ownError, downloadError, memoryError;
    EXPECT_TRUE(own.decodeFile(dir + "assets/p.png", ownError, Image::originOf(dir + "assets/p.png"))) << ownError;
    EXPECT_EQ(own.getData(), source.getData()) << "only the checksum was wrong";
    EXPECT_FALSE(downloaded.decodeFile(dir + "data/p.png", downloadError, Image::originOf(dir + "data/p.png")));
    EXPECT_NE(downloadError.find("data/p.png"), std::string::npos) << downloadError;
    EXPECT_FALSE(inMemory.decodePng(bad.data(), bad.size(), "bytes", memoryError)) << "bytes from elsewhere: checked";

    // The writable folder inside the asset root is still the writable folder.
    fu->setAssetRoot(dir);
    EXPECT_FALSE(downloaded.decodeFile(dir + "data/p.png", downloadError, Image::originOf(dir + "data/p.png")));
}

TEST_F(TextureLoad, PrefetchedPicturesLoadAsWithoutAndFailuresStillReportAtLoad) {
    writePng("a.png", 16, 16, ramp(16, 16));
    writePng("b.png", 16, 16, ramp(16, 16));
    std::ofstream(dir + "junk.png") << "not a png at all";
    writePng("stale.png", 4, 4, std::vector<uint8_t>(64, 255));
    auto* cache = TextureCache::getInstance();
    cache->prefetch({"a.png", "junk.png", "stale.png", "absent.png"});
    // Rewritten after it was named ahead: the new picture must win.
    writePng("stale.png", 8, 2, std::vector<uint8_t>(64, 255));
    std::filesystem::last_write_time(dir + "stale.png",
                                     std::filesystem::last_write_time(dir + "stale.png") + std::chrono::seconds(5));

    logged().clear();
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
    dropped->retain();  // to watch it
    cache->takeLoadedFiles();

    cache->retireAllTextures();
    EXPECT_EQ(cache->size(), 0u) << "empty for every lookup at once";
    EXPECT_EQ(cache->getTextureForKey("kept.png"), nullptr);
    EXPECT_EQ(cache->addImage("kept.png"), kept) << "loaded again in the same frame: taken back, not decoded";
    EXPECT_EQ(cache->takeLoadedFiles().size(), 1u);
    EXPECT_EQ(dropped->getReferenceCount(), 2u);

    frame();
    EXPECT_EQ(dropped->getReferenceCount(), 1u) << "what the new scene did not load is released at the frame's end";
    EXPECT_EQ(cache->getTextureForKey("kept.png"), kept);
    Texture2D* again = cache->addImage("dropped.png");
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, dropped) << "after the frame it is a fresh load";
    dropped->release();
}

std::string pictureTool() { return std::string(TT_ASSET_DIR) + "/../bin/tt_pngprep"; }

// The test folder is the asset root; downloads and captures go elsewhere.
void keepDataApart(const std::string& dir) { FileUtils::getInstance()->setWritablePath(dir + "data/"); }

TEST_F(TextureLoad, CompiledPicturesDrawExactlyAsTheirSources) {
    std::string tool = pictureTool();
    if (!std::filesystem::exists(tool)) TT_SKIP_UNLESS_REQUIRED("no picture tool beside " TT_ASSET_DIR);
    keepDataApart(dir);
    std::string src = writePng("source.png", 16, 16, ramp(16, 16));
    std::string out = dir + "compiled.png";
    ASSERT_EQ(std::system((tool + " " + src + " " + out).c_str()), 0);

    Image plain, compiled;
    ASSERT_TRUE(plain.initWithFile(src, Image::Origin::CompiledAssets));
    ASSERT_TRUE(compiled.initWithFile(out, Image::Origin::CompiledAssets));
    EXPECT_FALSE(plain.isPremultiplied()) << "a picture from elsewhere is premultiplied on load";
    EXPECT_TRUE(compiled.isPremultiplied()) << "the compiled picture carries its marker";
    plain.premultiplyAlpha();
    EXPECT_EQ(plain.getData(), compiled.getData());

    // Through the cache and on screen, over a colour so alpha shows.
    auto* bg = addSprite(solid(90, 30, 160, 255, 200, 60), 200, 100);
    bg->setLocalZOrder(-1);
    addSprite(TextureCache::getInstance()->addImage("source.png"), 150, 100);
    addSprite(TextureCache::getInstance()->addImage("compiled.png"), 250, 100);
    frame();
    for (int dy = -7; dy <= 7; dy += 2)
        for (int dx = -7; dx <= 7; dx += 2) EXPECT_EQ(px(150 + dx, 100 + dy), px(250 + dx, 100 + dy)) << dx << "," << dy;
}

// A large picture with a wide transparent border: the compiler cuts the border
// away; the sprite keeps the whole size, box and file name, draws the same
// pixels (scaled, turned, flipped) and is hit by its whole box.
TEST_F(TextureLoad, CutOutPicturesKeepTheirWholeBoxAndDrawTheSame) {
    std::string tool = pictureTool();
    if (!std::filesystem::exists(tool)) TT_SKIP_UNLESS_REQUIRED("no picture tool beside " TT_ASSET_DIR);
    keepDataApart(dir);
    const int W = 200, H = 160;
    std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4, 0);
    for (int y = 50; y < 90; ++y)  // a soft-edged blob off centre, in a transparent frame
        for (int x = 120; x < 170; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y * 2);
            p[2] = 90;
            p[3] = static_cast<uint8_t>(x == 120 || y == 89 ? 100 : 255);
        }
    std::string src = writePng("wide.png", W, H, rgba);
    std::string cut = dir + "cut.png";
    ASSERT_EQ(std::system((tool + " " + src + " " + cut).c_str()), 0);
    Image img;
    ASSERT_TRUE(img.initWithFile(cut, Image::Origin::CompiledAssets));
    ASSERT_TRUE(img.isTrimmed()) << "the border was cut away";
    EXPECT_LT(img.getWidth() * img.getHeight(), W * H / 4);
    EXPECT_EQ(img.getFullWidth(), W);
    EXPECT_EQ(img.getFullHeight(), H);
    int w = 0, h = 0;
    ASSERT_TRUE(Image::readPngSize(cut, w, h));
    EXPECT_EQ(w, W) << "measured without decoding (logic-only runs): the whole size";
    EXPECT_EQ(h, H);

    struct Pose {
        float scale, rotation;
        bool flipX, flipY;
    };
    const Pose poses[] = {{1, 0, false, false}, {1.5f, 0, true, false}, {0.8f, 30, false, true}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(std::to_string(pose.scale) + " " + std::to_string(pose.rotation));
        scene->removeAllChildren();
        Sprite* a = Sprite::create("wide.png");
        Sprite* b = Sprite::create("cut.png");
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(b->getTexture()->isTrimmed());
        EXPECT_EQ(b->getContentSize(), Size(W, H));
        EXPECT_EQ(b->getTexture()->getPath(), dir + "cut.png");
        for (Sprite* s : {a, b}) {
            s->setScale(pose.scale);
            s->setRotation(pose.rotation);
            s->setFlippedX(pose.flipX);
            s->setFlippedY(pose.flipY);
            scene->addChild(s);
        }
        a->setPosition(240, 320);
        b->setPosition(720, 320);
        EXPECT_NEAR(b->getBoundingBox().size.width, a->getBoundingBox().size.width, 0.01f);
        EXPECT_NEAR(b->getBoundingBox().size.height, a->getBoundingBox().size.height, 0.01f);
        // A point of the box far from the blob still hits: hit tests use the box.
        Rect box = b->getBoundingBox();
        EXPECT_TRUE(box.containsPoint(Vec2(box.getMinX() + 2, box.getMinY() + 2)));
        frame();
        int diff = 0, drawn = 0;
        for (int y = 320 - 150; y <= 320 + 150; y += 3)
            for (int x = -150; x <= 150; x += 3) {
                if (px(240 + x, y) != px(720 + x, y)) ++diff;
                if (px(720 + x, y) != px(0, 0)) ++drawn;
            }
        EXPECT_EQ(diff, 0);
        EXPECT_GT(drawn, 100) << "the blob is on screen";
    }
}

namespace {

// PNG bytes with empty chunks of the given types put right after the header.
std::vector<uint8_t> withChunks(std::vector<uint8_t> png, const std::vector<std::string>& types) {
    auto crc32 = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xffffffffu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    size_t at = 8 + 12 + 13;  // signature, then the header chunk
    for (const std::string& t : types) {
        uint8_t chunk[12] = {0, 0, 0, 0};
        std::memcpy(chunk + 4, t.data(), 4);
        uint32_t c = crc32(chunk + 4, 4);
        for (int k = 0; k < 4; ++k) chunk[8 + k] = static_cast<uint8_t>(c >> (24 - 8 * k));
        png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk, chunk + 12);
        at += 12;
    }
    return png;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// The compiler's marks say "already premultiplied" and "no transparent pixel".
// A download (any file of the data folder) carrying them is not believed: it
// loads premultiplied and blended like any outside picture, while the very
// same bytes among the assets are taken at their word.
TEST_F(TextureLoad, OnlyTheGamesOwnAssetsAreBelievedWhenTheySayPremultipliedOrOpaque) {
    keepDataApart(dir);
    const std::string data = FileUtils::getInstance()->getWritablePath();
    std::string source = writePng("source.png", 16, 16, ramp(16, 16));
    std::vector<uint8_t> plain;
    {
        std::ifstream in(source, std::ios::binary);
        plain.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<std::vector<std::string>> cases = {{"pmAL"}, {"opAQ"}, {"pmAL", "opAQ"}};
    auto* bg = addSprite(solid(90, 30, 160, 255, 400, 60), 200, 100);
    bg->setLocalZOrder(-1);
    addSprite(TextureCache::getInstance()->addImage("source.png"), 20, 100);
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool pm = cases[i][0] == "pmAL", opaque = cases[i].back() == "opAQ";
        SCOPED_TRACE(cases[i].size() == 2 ? "both" : cases[i][0]);
        std::vector<uint8_t> bytes = withChunks(plain, cases[i]);
        const std::string asset = dir + "marked" + std::to_string(i) + ".png";
        const std::string download = data + "marked" + std::to_string(i) + ".png";
        writeBytes(asset, bytes);
        writeBytes(download, bytes);

        Image believed, doubted;
        ASSERT_TRUE(believed.initWithFile(asset, Image::Origin::CompiledAssets));
        ASSERT_TRUE(doubted.initWithFile(download));
        EXPECT_EQ(believed.isPremultiplied(), pm);
        EXPECT_EQ(believed.isOpaque(), opaque);
        EXPECT_FALSE(doubted.isPremultiplied());
        EXPECT_FALSE(doubted.isOpaque());

        Texture2D* fromAssets = TextureCache::getInstance()->addImage("marked" + std::to_string(i) + ".png");
        Texture2D* fromData = TextureCache::getInstance()->addImage(download);
        ASSERT_TRUE(fromAssets && fromData);
        EXPECT_EQ(fromAssets->isOpaque(), opaque);
        EXPECT_FALSE(fromData->isOpaque());
        addSprite(fromData, 60.0f + 40 * i, 100);
        addSprite(fromAssets, 60.0f + 40 * i, 140);
    }
    frame();
    int differs = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int x = 60 + 40 * static_cast<int>(i);
        for (int dy = -7; dy <= 7; dy += 2)
            for (int dx = -7; dx <= 7; dx += 2) {
                EXPECT_EQ(px(x + dx, 100 + dy), px(20 + dx, 100 + dy)) << "the download draws as the plain picture";
                if (cases[i][0] == "pmAL" && px(x + dx, 140 + dy) != px(20 + dx, 100 + dy)) ++differs;
            }
    }
    EXPECT_GT(differs, 0) << "among the assets the same bytes are taken as premultiplied";
}
