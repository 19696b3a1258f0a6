// The three services pick their backend the same way: a known name switches,
// any other is refused and the current backend stays.
#include "engine/platform/audio/SimpleAudio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/network/Transport.h"
#include "engine/platform/network/null/NullTransport.h"
#include "engine/platform/store/KeyValueStore.h"
#include "support/TestEnv.h"

using namespace pb;

namespace {

TEST(BackendChoice, UnknownNameIsRefusedAndTheCurrentBackendStays) {
    auto* audio = SimpleAudio::getInstance();
    ASSERT_TRUE(audio->useBackend("null"));
    EXPECT_FALSE(audio->useBackend("tape"));
    EXPECT_STREQ(audio->backendName(), "null");
    SimpleAudio::destroyInstance();

    ASSERT_TRUE(net::useBackend("null"));
    EXPECT_FALSE(net::useBackend("pigeon"));
    EXPECT_EQ(net::transport(), net::NullTransport::instance());
    EXPECT_TRUE(net::useBackend("curl"));

    // A refused name must not fall back to the file store: nothing may land on disk.
    std::string dir = tt::test::freshDir();
    KeyValueStore::destroyInstance();
    ASSERT_TRUE(KeyValueStore::useBackend("memory"));
    EXPECT_FALSE(KeyValueStore::useBackend("floppy"));
    auto* store = KeyValueStore::getInstance();
    store->setPath(dir);
    store->setIntegerForKey("k", 1);
    EXPECT_FALSE(std::filesystem::exists(dir + KeyValueStore::kFileName));
    KeyValueStore::destroyInstance();
    EXPECT_TRUE(KeyValueStore::useBackend("sqlite"));
}

}  // namespace
