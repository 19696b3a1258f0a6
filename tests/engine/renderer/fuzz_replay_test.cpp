// Replays the committed fuzzing corpora of the PNG decoder and the particle
// description parser through the fuzz targets' own entry functions (no GL
// context needed), plus the faults fuzzing found.
#include "fuzz/ImageFuzzEntry.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/LogLineCount.h"
#include "fuzz/ParticleFuzzEntry.h"
#include "support/TestEnv.h"

namespace {

using tt::test::fuzzCorpus;

// Only a view of the string's own buffer: the pointer must not outlive the string or be kept
// across a change to it.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Silences the log for one test and restores it afterwards, so the setting does not leak into
// other suites. Quiet mode must not hide lines from LogLineCount, since tests on this fixture
// count lines while it is on.
class QuietLog : public ::testing::Test {
protected:
    void SetUp() override { pb::setLogQuiet(true); }
    void TearDown() override { pb::setLogQuiet(false); }
};

class FuzzReplay : public QuietLog {};

TEST_F(FuzzReplay, ImageCorpusDecodesOrIsRefusedWithOneLine) {
    auto inputs = fuzzCorpus("image");
    ASSERT_FALSE(inputs.empty());
    const std::string scratch = tt::test::freshDir() + "input.png";
    int decoded = 0;
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        // The entry function gives the verdict on the input. The decode after it is a second,
        // separate run that only sorts inputs into accepted and refused for the two bounds below.
        EXPECT_TRUE(ttfuzz::imageOne(bytes(data), data.size(), scratch));
        pb::Image img;
        if (img.initWithPngData(bytes(data), data.size())) ++decoded;
    }
    EXPECT_GT(decoded, 0) << "the corpus keeps some valid pictures";
    EXPECT_LT(decoded, static_cast<int>(inputs.size())) << "and some broken ones";
}

TEST_F(FuzzReplay, ParticleCorpusParsesOrIsRefusedWithOneLine) {
    auto inputs = fuzzCorpus("particle");
    ASSERT_FALSE(inputs.empty());
    int parsed = 0;
    for (const auto& [name, text] : inputs) {
        SCOPED_TRACE(name);
        // As with the images, the entry function judges the input and the second parse only
        // counts. A corpus where everything parsed, or nothing did, fails the bounds and no longer
        // exercises both paths.
        EXPECT_TRUE(ttfuzz::particleOne(bytes(text), text.size()));
        pb::ParticleSystem::Description d;
        if (pb::ParticleSystem::parseDescription(text, name, d)) ++parsed;
    }
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, static_cast<int>(inputs.size()));
}

// Big-endian, as PNG stores its integers: 13 becomes the bytes 00 00 00 0d. The braces build the
// string from four chars, so zero bytes are kept.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A few bytes claiming a chunk of nearly 2 GB used to get that much memory
// from the decoder before it noticed the data was short.
TEST_F(QuietLog, PngChunkLongerThanTheDataIsRefusedBeforeAllocating) {
    std::string png = "\x89PNG\r\n\x1a\n";
    // The 13 header bytes are width 9, height 3 and five single-byte fields. Those five need an
    // explicit length, because a plain literal would stop at its first zero byte. The last be32(0)
    // fills the CRC field.
    png += be32(13) + "IHDR" + be32(9) + be32(3) + std::string("\x04\x03\x00\x00\x00", 5) + be32(0);
    // The length field reads 1732332865 in decimal, the figure expected in the log line, yet only
    // 40 bytes follow the chunk type.
    png += be32(0x67414d41) + "iTXt" + std::string(40, 'x');
    ttfuzz::LogLineCount log;
    pb::Image img;
    EXPECT_FALSE(img.initWithPngData(bytes(png), png.size(), "promo.png"));
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(log.lastLine(), "Image: cannot decode 'promo.png': chunk 'iTXt' of 1732332865 bytes runs past the end");
    // A refused picture must leave the image empty, with neither the header's 9 x 3 size nor a
    // buffer behind.
    EXPECT_EQ(img.getWidth(), 0);
    EXPECT_TRUE(img.getData().empty());
}

// Turns a colour into an array so that EXPECT_EQ can compare all four channels at once and print
// them on failure.
std::array<float, 4> rgba(const pb::Color4F& c) { return {c.r, c.g, c.b, c.a}; }

std::string plist(const std::string& body) { return "<plist version=\"1.0\"><dict>" + body + "</dict></plist>"; }

// Values beyond a float or not finite take their defaults; a particle count
// beyond the limit is held at it (converting 1e30 to unsigned was undefined
// and a huge count let one frame allocate without bound). One line names them.
TEST_F(QuietLog, UnusableParticleValuesFallBackWithOneLine) {
    using PS = pb::ParticleSystem;
    // The faults differ in kind: 1e30 fits a float but not a particle count, 1e300 fits no float,
    // and nan and inf are not finite. 1e9 for emissionRate is large but usable, so it must be kept
    // and stay out of the log line.
    const std::string text = plist(
        "<key>maxParticles</key><real>1e30</real>"
        "<key>emissionRate</key><real>1e9</real>"
        "<key>life</key><real>nan</real>"
        "<key>speed</key><real>1e300</real>"
        "<key>angle</key><real>45</real>"
        "<key>gravity</key><array><real>inf</real><real>2</real></array>"
        "<key>startColor</key><array><real>0.5</real><real>-inf</real><real>0</real><real>1</real></array>"
        "<key>endColor</key><array><real>0.5</real><real>0.25</real><real>0</real><real>1</real></array>");
    ttfuzz::LogLineCount log;
    PS::Description d;
    ASSERT_TRUE(PS::parseDescription(text, "bad.plist", d));
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(log.lastLine(),
              "ParticleSystem: 'bad.plist' has unusable values for maxParticles, life, startColor, speed, gravity; "
              "defaults or limits used");
    EXPECT_EQ(d.maxParticles, PS::kMaxParticles);
    EXPECT_EQ(d.emissionRate, 1e9f);
    EXPECT_EQ(d.config.life, 1.0f);
    EXPECT_EQ(d.config.speed, 100.0f);
    EXPECT_EQ(d.config.angle, 45.0f) << "good values next to bad ones are kept";
    // One bad component discards the whole value: the usable 2 in gravity is dropped along with
    // the inf, and startColor turns fully white instead of keeping its 0.5.
    EXPECT_EQ(d.config.gravity, pb::Vec2(0, 0));
    EXPECT_EQ(rgba(d.config.startColor), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(rgba(d.config.endColor), (std::array<float, 4>{0.5f, 0.25f, 0, 1}));

    pb::AutoreleasePool pool;
    PS* ps = PS::createWithTotalParticles(0);
    ps->applyDescription(d);
    // Half a second at 1e9 particles a second asks for 500 million births, so only the cap bounds
    // the count. With a life of 1 s none has died yet, which makes the count exactly the limit.
    ps->update(0.5f);
    EXPECT_EQ(ps->getParticleCount(), PS::kMaxParticles);
}

TEST_F(QuietLog, ParticleDescriptionsAreReadWithoutALine) {
    using PS = pb::ParticleSystem;
    const std::string text = plist(
        "<key>maxParticles</key><integer>80</integer>"
        "<key>life</key><real>0.5</real>"
        "<key>duration</key><real>0.1</real>"
        "<key>mode</key><string>radial</string>"
        "<key>startRadius</key><integer>30</integer>"
        "<key>positionType</key><string>relative</string>"
        "<key>blend</key><string>additive</string>"
        "<key>texture</key><string>star.png</string>"
        "<key>sourcePositionVar</key><array><real>4</real><real>5</real></array>");
    ttfuzz::LogLineCount log;
    PS::Description d;
    ASSERT_TRUE(PS::parseDescription(text, "ok.plist", d));
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(d.maxParticles, 80u);
    // 80 particles / 0.5 s of life = 160 a second, the rate that keeps the system just full.
    EXPECT_EQ(d.emissionRate, 160.0f) << "maxParticles / life when not given";
    EXPECT_EQ(d.duration, 0.1f);
    EXPECT_EQ(d.config.mode, PS::Mode::Radial);
    EXPECT_EQ(d.config.endRadius, 30.0f) << "defaults to startRadius";
    EXPECT_EQ(d.positionType, PS::PositionType::Relative);
    EXPECT_TRUE(d.additive);
    EXPECT_EQ(d.texture, "star.png");
    EXPECT_EQ(d.config.sourcePositionVar, pb::Vec2(4, 5));

    for (const char* refused : {"<plist><dict><key>life</key>", "<plist><array/></plist>", ""}) {
        // A fresh counter for each text, so every refusal must log exactly one line of its own.
        ttfuzz::LogLineCount again;
        EXPECT_FALSE(PS::parseDescription(refused, "x.plist", d)) << refused;
        EXPECT_EQ(again.count(), 1) << refused;
    }
}

}  // namespace
