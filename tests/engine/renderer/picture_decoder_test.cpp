// Pictures decoded on worker threads and handed to the main thread as plain
// pixels. No GL anywhere, so the ThreadSanitizer pass runs these too.
#include "engine/renderer/PictureDecoder.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine/base/JobPool.h"
#include "engine/renderer/Image.h"
#include "support/TestEnv.h"

using namespace pb;

namespace {

// Straight alpha, different for every seed and size.
std::string writePicture(const std::string& path, int w, int h, int seed) {
    // Four bytes a pixel, alpha included, so alpha takes the same varied values as the colours and
    // premultiplying really changes the data.
    std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4);
    // The i / 13 term shifts the pattern as it goes, so it doesn't simply repeat every 256 bytes.
    // With seed 1, byte 0 is 31 and byte 13 is 91 + 31 + 1 = 123.
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>((i * 7 + seed * 31 + i / 13) % 256);
    Image img;
    EXPECT_TRUE(img.initWithRawData(d.data(), w, h, false));
    EXPECT_TRUE(img.saveToPng(path));
    return path;
}

// A file that cannot be stat'ed gets the value-initialized stamp, the same {} that a missing
// picture is started with below, so start and take agree on it.
PictureDecoder::Stamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Nanoseconds in 64 bits: 1 s and 5 ns become 1000000005. The size is a second way for a
    // rewritten file to differ.
    return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

// What one thread decoding on its own makes of the file.
std::vector<uint8_t> decodedHere(const std::string& path) {
    // Premultiplied at the end because the decoder's results are too; without that step the byte
    // comparisons would fail on correct pictures.
    Image img;
    EXPECT_TRUE(img.initWithFile(path)) << path;
    img.premultiplyAlpha();
    return img.getData();
}

// The pool belongs to the fixture and each decoder is a local of its test, so the decoder goes
// first and the pool it points to is still there.
class PictureDecoding : public ::testing::Test {
protected:
    void SetUp() override { dir = tt::test::freshDir(); }
    std::string dir;
    JobPool pool{4};  // several workers even on a small machine
};

constexpr Image::Origin kOutside = Image::Origin::Outside;

}  // namespace

// Sizes run from 8x40 to 123x17, no two alike, so a result handed to the wrong path shows up in
// the pixel comparison.
TEST_F(PictureDecoding, PicturesNamedAheadComeBackAsADecodeHereWouldGiveThem) {
    std::vector<std::string> paths;
    for (int i = 0; i < 24; ++i)
        paths.push_back(writePicture(dir + "p" + std::to_string(i) + ".png", 8 + i * 5, 40 - i, i));
    const std::string broken = dir + "broken.png", missing = dir + "missing.png";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // stampOf looks at the file.
    std::ofstream(broken) << "not a picture";
    PictureDecoder decoder(&pool);
    for (const auto& p : paths) decoder.start(p, stampOf(p), kOutside);
    decoder.start(broken, stampOf(broken), kOutside);
    decoder.start(missing, {}, kOutside);
    // Failing jobs count like the others: 24 pictures and 2 bad ones make 26, whether or not a
    // worker has finished them.
    EXPECT_EQ(decoder.size(), paths.size() + 2);

    // Taken last first, so some are still being decoded when asked for.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        PictureDecoder::Result r = decoder.take(*it, stampOf(*it), kOutside);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.image.isPremultiplied());
        EXPECT_EQ(r.image.getData(), decodedHere(*it)) << *it;
    }
    // Two ways to fail, a file that doesn't parse and one that isn't there. Both must come back as
    // a result with an error text and no pixels.
    for (const auto& bad : {broken, missing}) {
        PictureDecoder::Result r = decoder.take(bad, stampOf(bad), kOutside);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(bad), std::string::npos) << "the line to log names the file: " << r.error;
        EXPECT_TRUE(r.image.getData().empty());
    }
    // Taking a result removes its entry, for failures as well as for pictures.
    EXPECT_EQ(decoder.size(), 0u);
}

TEST_F(PictureDecoding, AFileChangedAfterItWasNamedIsDecodedAgain) {
    const std::string path = writePicture(dir + "a.png", 4, 4, 1);
    PictureDecoder decoder(&pool);
    const PictureDecoder::Stamp before = stampOf(path);
    decoder.start(path, before, kOutside);
    decoder.start(path, before, kOutside);
    EXPECT_EQ(decoder.size(), 1u) << "named twice, decoded once";

    // 4x4 and 8x2 both hold 16 pixels, so the byte count alone couldn't tell old from new; the
    // width can.
    writePicture(path, 8, 2, 2);
    // Pushed 5 seconds ahead so the stamps differ even if both writes fall within one tick of a
    // coarse file clock.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    const PictureDecoder::Stamp after = stampOf(path);
    ASSERT_NE(after, before);
    // The job is still listed under the stamp it was started with; a lookup with the newer stamp
    // must not match it.
    EXPECT_TRUE(decoder.has(path, before));
    EXPECT_FALSE(decoder.has(path, after));
    PictureDecoder::Result r = decoder.take(path, after, kOutside);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.image.getWidth(), 8) << "the picture as it is now, not as it was named";
    EXPECT_EQ(r.image.getData(), decodedHere(path));

    // Named again with the new stamp: the old job gives way.
    writePicture(path, 3, 3, 3);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
    // Deliberately the outdated stamp, so the next start meets an entry for the same path that no
    // longer fits and has to replace it instead of adding a second.
    decoder.start(path, before, kOutside);
    decoder.start(path, stampOf(path), kOutside);
    EXPECT_EQ(decoder.size(), 1u);
    EXPECT_TRUE(decoder.has(path, stampOf(path)));
    EXPECT_EQ(decoder.take(path, stampOf(path), kOutside).image.getWidth(), 3);
}

TEST_F(PictureDecoding, FinishedPicturesArriveOnceAndCancelledOnesNever) {
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) paths.push_back(writePicture(dir + "f" + std::to_string(i) + ".png", 30, 20 + i, i));
    PictureDecoder decoder(&pool);
    for (const auto& p : paths) decoder.start(p, stampOf(p), kOutside);
    const std::set<std::string> cancelled = {paths[1], paths[6], paths[11]};
    // Cancelling drops the entry at once, even if a worker is already busy with it: 16 less 3
    // leaves 13 right after the loop.
    for (const auto& p : cancelled) decoder.cancel(p);
    EXPECT_EQ(decoder.size(), paths.size() - cancelled.size());

    std::set<std::string> arrived;
    // Generous: only a machine that stops dead for minutes runs past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // takeFinished removes what it hands over, so size reaches 0 once everything has arrived. If
    // the deadline ends the loop first, the count after it fails.
    while (decoder.size() > 0 && std::chrono::steady_clock::now() < deadline) {
        for (auto& f : decoder.takeFinished()) {
            EXPECT_TRUE(arrived.insert(f.path).second) << f.path << " arrived twice";
            EXPECT_EQ(cancelled.count(f.path), 0u) << f.path;
            // The stamp given to start travels with the result, so a caller can tell which state
            // of the file was decoded.
            EXPECT_EQ(f.stamp, stampOf(f.path));
            ASSERT_TRUE(f.result.ok) << f.result.error;
            EXPECT_EQ(f.result.image.getData(), decodedHere(f.path));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(arrived.size(), paths.size() - cancelled.size());
    // A cancelled picture asked for after all is decoded in place.
    PictureDecoder::Result r = decoder.take(paths[6], stampOf(paths[6]), kOutside);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.getData(), decodedHere(paths[6]));
}

TEST_F(PictureDecoding, GoingAwayWithPicturesInFlightLeavesTheWorkersSafe) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back(writePicture(dir + "g" + std::to_string(i) + ".png", 300, 200, i));
    // The rounds share one pool, so jobs left by one decoder may still run while the next is at
    // work. Waiting for a single picture of 12 makes it likely that others are unfinished when the
    // decoder is destroyed at the closing brace.
    for (int round = 0; round < 3; ++round) {
        PictureDecoder decoder(&pool);
        for (const auto& p : paths) decoder.start(p, stampOf(p), kOutside);
        PictureDecoder::Result r = decoder.take(paths[round], stampOf(paths[round]), kOutside);
        EXPECT_TRUE(r.ok);
    }
    pool.stop();  // waits for the jobs still running: they own what they write
}
