// A sprite of a compiled picture with a cell table draws only its non-empty
// cells (the opaque ones unblended), yet puts on screen what the whole picture
// drawn as one quad does: scaled, turned, flipped, tinted, faded, cut to a
// sub-rectangle or partly off screen. Its size, box and file stay the picture's.
#include "engine/scene/Sprite.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/renderer/RenderFixture.h"

using namespace pb;

namespace {

constexpr int kW = 256, kH = 192;

// Straight alpha: a clear left third, an opaque gradient on the right with
// dark lines along cell edges (a gap between cells would show there), and a
// soft-edged disc across both.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> d(static_cast<size_t>(kW) * kH * 4, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &d[(static_cast<size_t>(y) * kW + x) * 4];
            if (x >= 96) {
                const bool line = x % 32 == 0 || x % 32 == 31 || y % 32 == 0 || y % 32 == 31;
                p[0] = line ? 30 : static_cast<uint8_t>(x - 40);
                p[1] = line ? 20 : static_cast<uint8_t>(y + 40);
                p[2] = line ? 60 : 160;
                p[3] = 255;
            }
            const float dx = x - 90.0f, dy = y - 100.0f, r = std::sqrt(dx * dx + dy * dy);
            if (r < 40) {
                p[0] = 250;
                p[1] = 200;
                p[2] = 40;
                p[3] = std::max<uint8_t>(p[3], static_cast<uint8_t>(r < 30 ? 255 : (40 - r) * 25));
            }
        }
    return d;
}

// A full-screen backdrop that is not marked opaque, so blending shows.
Texture2D* backdrop() {
    std::vector<uint8_t> d(960 * 640 * 4);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 960; ++x) {
            uint8_t* p = &d[(static_cast<size_t>(y) * 960 + x) * 4];
            p[0] = static_cast<uint8_t>(x / 4);
            p[1] = static_cast<uint8_t>(y / 3);
            p[2] = static_cast<uint8_t>((x + y) / 7);
            p[3] = 255;
        }
    return Texture2D::createWithData(d.data(), 960, 640, true);
}

struct Pose {
    const char* name;
    Vec2 pos;
    float scaleX = 1, scaleY = 1, rotation = 0;
    bool flipX = false, flipY = false;
    Color3B color = Color3B(255, 255, 255);
    uint8_t opacity = 255;
    Rect rect = Rect::ZERO;  // a sub-rectangle of the picture
    BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
    bool cellsUsed = true;  // turned, a picture reaching its edge is drawn whole
};

class CellSprite : public tt::test::RenderTest {
protected:
    // Draws the pose of FILE over the backdrop: the frame and the sprite's fill.
    std::pair<std::vector<uint8_t>, double> draw(const std::string& file, const Pose& p, Texture2D* back, Rect& box) {
        scene->removeAllChildren();
        addSprite(back, 480, 320);
        Sprite* s = Sprite::create(file);
        EXPECT_NE(s, nullptr);
        if (!s) return {};
        if (p.rect.size.width > 0) s->setTextureRect(p.rect);
        s->setPosition(p.pos);
        s->setScale(p.scaleX, p.scaleY);
        s->setRotation(p.rotation);
        s->setFlippedX(p.flipX);
        s->setFlippedY(p.flipY);
        s->setColor(p.color);
        s->setOpacity(p.opacity);
        s->setBlendFunc(p.blend);
        scene->addChild(s);
        box = s->getBoundingBox();
        // The sprite's own fill: nothing left out under it, less the backdrop.
        renderer()->setCountFill(true);
        renderer()->setHideCovered(false);
        frame();
        const double fill = renderer()->getFillPixels() - 960.0 * 640;
        renderer()->setCountFill(false);
        renderer()->setHideCovered(true);
        return {frameBuffer(), fill};
    }
};

}  // namespace

TEST_F(CellSprite, DrawsWhatTheWholePictureDrawsAndKeepsItsBox) {
    const std::vector<uint8_t> src = picture();
    writePng("whole.png", kW, kH, src);
    if (!compilePicture("cells.png", kW, kH, src)) GTEST_SKIP() << "no picture tool";
    Image compiled;
    ASSERT_TRUE(compiled.initWithFile(dir + "cells.png", Image::Origin::CompiledAssets));
    ASSERT_FALSE(compiled.getCells().empty()) << "the compiler wrote a cell table";
    EXPECT_FALSE(compiled.isTrimmed()) << "the picture reaches its edges: only cells cut it";
    Texture2D* back = backdrop();
    back->retain();

    const Pose poses[] = {
        {"as it is", {480, 320}},
        {"scaled", {400, 300}, 1.7f, 0.6f},
        {"flipped", {480, 320}, 1, 1, 0, true, true},
        {"tinted and faded", {480, 320}, 1.2f, 1.2f, 0, false, false, Color3B(255, 150, 80), 180},
        {"partly off screen", {900, 40}, 1.5f, 1.5f},
        {"a sub-rectangle", {480, 320}, 2, 2, 0, true, false, Color3B(255, 255, 255), 255, Rect(0, 20, 160, 150)},
        {"additive", {480, 320}, 1, 1, 0, false, false, Color3B(255, 255, 255), 255, Rect::ZERO, BlendFunc::ADDITIVE},
        {"turned", {480, 320}, 1, 1, 25, false, false, Color3B(255, 255, 255), 255, Rect::ZERO,
         BlendFunc::ALPHA_PREMULTIPLIED, false},
    };
    for (const Pose& p : poses) {
        Rect wholeBox, cellBox;
        auto [whole, wholeFill] = draw("whole.png", p, back, wholeBox);
        auto [cells, cellFill] = draw("cells.png", p, back, cellBox);
        ASSERT_EQ(whole.size(), cells.size()) << p.name;
        EXPECT_EQ(cellBox, wholeBox) << p.name << ": the box (hit tests, scripts) is the whole picture's";
        int worst = 0;
        size_t differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            const int d = std::abs(int(whole[i]) - int(cells[i]));
            worst = std::max(worst, d);
            differ += d > 0;
        }
        // Parts interpolate their coordinates afresh: filtering may round a
        // step apart; a gap or a misplaced cell would differ by far more.
        EXPECT_LE(worst, 2) << p.name << ": " << differ << " channels differ";
        if (p.cellsUsed) {
            EXPECT_LT(cellFill, wholeFill * 0.9) << p.name << ": the clear cells are not drawn";
        } else {
            EXPECT_NEAR(cellFill, wholeFill, 1) << p.name;
        }
    }
    back->release();
}

TEST_F(CellSprite, ATableIsBelievedOnlyInTheGamesAssetsAndOnlyWhenItFits) {
    const std::vector<uint8_t> src = picture();
    if (!compilePicture("cells.png", kW, kH, src)) GTEST_SKIP() << "no picture tool";
    // The same file claiming one column more than the picture has.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileUtils::getInstance()->readFile(dir + "cells.png", bytes));
    size_t at = 0;
    for (size_t i = 8; i + 8 < bytes.size(); i += 12 + ((size_t(bytes[i]) << 24) | (size_t(bytes[i + 1]) << 16) |
                                                        (size_t(bytes[i + 2]) << 8) | bytes[i + 3]))
        if (std::memcmp(&bytes[i + 4], kCellChunk, 4) == 0) at = i;
    ASSERT_NE(at, 0u) << "no cell chunk";
    bytes[at + 8 + 7] += 1;  // columns
    const uint32_t len = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
                         bytes[at + 3];
    uint32_t crc = 0xFFFFFFFFu;  // the chunk's checksum, so only the table lies
    for (size_t i = at + 4; i < at + 8 + len; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) bytes[at + 8 + len + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    {
        FILE* f = std::fopen((dir + "lying.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> lines;
    static std::vector<std::string>* sink;
    sink = &lines;
    setLogSink([](const std::string& l) { sink->push_back(l); });
    Texture2D* t = TextureCache::getInstance()->addImage("lying.png");
    setLogSink(nullptr);
    ASSERT_NE(t, nullptr) << "the picture itself still loads";
    EXPECT_TRUE(t->getCellParts().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("lying.png"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("cell table"), std::string::npos) << lines[0];

    // Outside the game's assets (a download) a table is not believed at all.
    const std::string data = FileUtils::getInstance()->getWritablePath();
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(dir + "cells.png", data + "download.png");
    Texture2D* outside = TextureCache::getInstance()->addImage(data + "download.png");
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->getCellParts().empty());
    EXPECT_TRUE(TextureCache::getInstance()->addImage("cells.png")->getCellParts().size() > 0) << "the asset's is";
}
