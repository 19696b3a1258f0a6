// Replays the committed fuzzing corpora of the bridge and the two promotion
// lists through the same entry functions the fuzz targets use.
#include "fuzz/BridgeFuzzEntry.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/FoundationFixture.h"
#include "fuzz/PromoFuzzEntry.h"

using namespace tt::test;

namespace {

using tt::test::fuzzCorpus;

// The pointer borrows the string's own storage, so it is valid only while that string lives
// unchanged; callers pass the size separately.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class FuzzReplay : public GameFixture {};

}  // namespace

TEST_F(FuzzReplay, BridgeCorpusKeepsItsInvariants) {
    auto inputs = fuzzCorpus("bridge_fuzz");
    // Without this check an empty corpus would skip the loop and pass with nothing tested.
    ASSERT_FALSE(inputs.empty());
    for (const auto& [name, text] : inputs) {
        SCOPED_TRACE(name);
        // A failed EXPECT doesn't stop the loop, so later inputs still run; the trace names the
        // one that failed.
        EXPECT_TRUE(ttfuzz::conversionRoundTrip(bytes(text), text.size()));
        EXPECT_TRUE(ttfuzz::receivePath(bytes(text), text.size()));
    }
}

TEST(FuzzReplayLists, StartAndExitCorporaKeepTheirInvariants) {
    struct Target {
        const char* dir;
        bool (*entry)(const uint8_t*, size_t);
    };
    for (const Target& t : {Target{"promo_start_fuzz", ttfuzz::startListOne}, Target{"promo_exit_fuzz", ttfuzz::exitListOne}}) {
        auto inputs = fuzzCorpus(t.dir);
        // Not an ASSERT: an empty start corpus fails the test, yet the exit corpus is still
        // replayed.
        EXPECT_FALSE(inputs.empty()) << t.dir;
        for (const auto& [name, text] : inputs) EXPECT_TRUE(t.entry(bytes(text), text.size())) << t.dir << "/" << name;
    }
}
