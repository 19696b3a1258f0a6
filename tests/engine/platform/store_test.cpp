#include "engine/platform/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "engine/platform/store/sqlite/SqliteStore.h"
#include "engine/platform/trace/Trace.h"
#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using pb::KeyValueStore;
namespace fs = std::filesystem;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeyValueStore::destroyInstance();
        ASSERT_TRUE(KeyValueStore::useBackend("sqlite"));
        dir = tt::test::freshDir();
    }
    void TearDown() override { KeyValueStore::destroyInstance(); }
    KeyValueStore* reopen() {
        KeyValueStore::destroyInstance();
        auto* s = KeyValueStore::getInstance();
        s->setPath(dir);
        return s;
    }
    std::vector<std::string> asideFiles() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".damaged-") != std::string::npos &&
                e.path().extension() != ".sqlite-wal")
                out.push_back(e.path().string());
        return out;
    }
    std::string dir;
};

TEST_F(StoreTest, ValuesSurviveRestartWithTheirTypes) {
    auto* s = reopen();
    EXPECT_FALSE(s->getBoolForKey("soundState", false));
    EXPECT_EQ(s->getIntegerForKey("adData", 7), 7);
    EXPECT_EQ(s->getStringForKey("rulesMetaResponce", "NULL"), "NULL");
    s->setBoolForKey("soundState", true);
    s->setIntegerForKey("adData", -100);
    s->setStringForKey("rulesMetaResponce", "a=on|b=off|use=3 caf\xc3\xa9");
    s->setStringForKey("empty", "");
    s->setIntegerForKey("adData", 2147483647);  // overwrite

    s = reopen();
    EXPECT_EQ(s->getFilePath(), dir + "tinytown.sqlite");
    EXPECT_TRUE(fs::exists(s->getFilePath()));
    EXPECT_TRUE(s->getBoolForKey("soundState", false));
    EXPECT_EQ(s->getIntegerForKey("adData", 0), 2147483647);
    EXPECT_EQ(s->getStringForKey("rulesMetaResponce", "NULL"), "a=on|b=off|use=3 caf\xc3\xa9");
    EXPECT_TRUE(s->hasKey("empty"));
    EXPECT_EQ(s->getStringForKey("empty", "x"), "");
    // Read as another type: the default.
    EXPECT_EQ(s->getIntegerForKey("soundState", 5), 5);
    EXPECT_EQ(s->getStringForKey("adData", "d"), "d");
}

TEST_F(StoreTest, EachSetIsTraced) {
    std::string trace = dir + "trace.jsonl";
    ASSERT_TRUE(pb::Trace::open(trace));
    auto* s = reopen();
    s->setBoolForKey("touchState", false);
    s->setIntegerForKey("useCase", 3);
    s->setStringForKey("adImagePath", "NULL");
    pb::Trace::close();
    tt::test::TraceLines t(trace);
    auto ev = t.ofKind("store");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(tt::test::TraceLines::str(ev[0], "key"), "touchState");
    EXPECT_EQ(tt::test::TraceLines::str(ev[0], "type"), "bool");
    EXPECT_TRUE(json_is_false(json_object_get(ev[0], "value")));
    EXPECT_EQ(tt::test::TraceLines::str(ev[1], "type"), "int");
    EXPECT_EQ(json_integer_value(json_object_get(ev[1], "value")), 3);
    EXPECT_EQ(tt::test::TraceLines::str(ev[2], "value"), "NULL");
}

// Garbage in place of the database: moved aside, reported once, fresh store
// that works and persists.
TEST_F(StoreTest, DamagedFileMovedAsideAndReported) {
    const std::string file = dir + "tinytown.sqlite";
    struct Case { const char* name; std::function<void()> damage; };
    Case cases[] = {
        {"random bytes", [&] {
             std::ofstream o(file, std::ios::binary);
             std::mt19937 rng(1);
             for (int i = 0; i < 8192; ++i) o.put(static_cast<char>(rng()));
         }},
        {"header destroyed", [&] {
             {
                 auto* s = reopen();
                 for (int i = 0; i < 200; ++i) s->setStringForKey("k" + std::to_string(i), std::string(100, 'v'));
                 KeyValueStore::destroyInstance();
             }
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(0);
             f.write("this is not sqlite", 18);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore::destroyInstance();
        for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        c.damage();
        tt::test::LogCapture logs;
        auto* s = reopen();
        EXPECT_EQ(logs.count("damaged"), 1u);
        EXPECT_EQ(asideFiles().size(), 1u);
        s->setIntegerForKey("afterRepair", 42);
        EXPECT_EQ(reopen()->getIntegerForKey("afterRepair", 0), 42);
        EXPECT_EQ(logs.count("damaged"), 1u);  // the fresh file is sound
    }
}

// A page in the middle destroyed: rows that can still be read are kept.
TEST_F(StoreTest, DamageInsideKeepsWhatCanBeRead) {
    const std::string file = dir + "tinytown.sqlite";
    {
        auto* s = reopen();
        s->setStringForKey("first", "kept");
        for (int i = 0; i < 400; ++i) s->setStringForKey("filler" + std::to_string(i), std::string(200, 'x'));
        KeyValueStore::destroyInstance();
    }
    {
        // Fold the WAL into the main file so the damage hits real pages.
        auto* s = reopen();
        (void)s;
        KeyValueStore::destroyInstance();
    }
    auto size = fs::file_size(file);
    ASSERT_GT(size, 4096u * 8);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - 4096 * 3));
        std::string junk(4096, '\xAB');
        f.write(junk.data(), junk.size());
    }
    tt::test::LogCapture logs;
    auto* s = reopen();
    EXPECT_EQ(logs.count("damaged"), 1u);
    EXPECT_EQ(s->getStringForKey("first", ""), "kept");
    s->setBoolForKey("after", true);
    s = reopen();
    EXPECT_TRUE(s->getBoolForKey("after", false));
    EXPECT_EQ(s->getStringForKey("first", ""), "kept");
    EXPECT_EQ(logs.count("damaged"), 1u);
}

TEST_F(StoreTest, UnopenableDirectoryKeepsRunningInMemory) {
    tt::test::LogCapture logs;
    KeyValueStore::destroyInstance();
    auto* s = KeyValueStore::getInstance();
    s->setPath("/proc/tinytown-no-such-dir");
    s->setIntegerForKey("x", 3);
    EXPECT_EQ(s->getIntegerForKey("x", 0), 3);
    EXPECT_GE(logs.count("memory only"), 1u);
    EXPECT_EQ(logs.count("damaged"), 0u);
}

// A child writes in a loop and confirms each value through a pipe after the set
// returned; it is killed with SIGKILL at a random moment, a hundred times. The
// store must open cleanly and hold, for every key, the last confirmed value or
// a later one the child was writing. A killed process still leaves its written
// pages to the kernel, so this does not model power loss: that rests on full
// synchronisation, checked by the next test.
TEST_F(StoreTest, SigkillWhileWritingLosesNoConfirmedValue) {
    KeyValueStore::destroyInstance();  // no connection may be inherited by the child
    constexpr int kKeys = 20;
    constexpr int kRounds = 100;
    std::map<std::string, long> confirmed;
    std::mt19937 rng(12345);
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            auto* s = KeyValueStore::getInstance();
            s->setPath(dir);
            for (long seq = 1;; ++seq) {
                long value = round * 1000000L + seq;
                std::string key = "k" + std::to_string(seq % kKeys);
                if (seq % 2) s->setIntegerForKey(key, static_cast<int>(value));
                else s->setStringForKey(key + "s", std::to_string(value));
                std::string line = (seq % 2 ? key : key + "s") + " " + std::to_string(value) + "\n";
                if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(1);
            }
        }
        ::close(fds[1]);
        // The kill comes at a random moment after the first confirmed write, so
        // a slow start (an emulator, a loaded machine) still kills mid-writing.
        std::string data;
        char buf[65536];
        ssize_t n;
        while (data.find('\n') == std::string::npos && (n = ::read(fds[0], buf, sizeof buf)) > 0)
            data.append(buf, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        std::istringstream in(data.substr(0, data.rfind('\n') + 1));  // whole lines only
        std::string key;
        long value;
        while (in >> key >> value) confirmed[key] = value;
    }
    ASSERT_FALSE(confirmed.empty());

    tt::test::LogCapture logs;
    auto* s = reopen();
    EXPECT_EQ(logs.count("damaged"), 0u);
    EXPECT_EQ(logs.count("cannot"), 0u);
    for (const auto& [key, value] : confirmed) {
        long stored = key.back() == 's' ? std::stol(s->getStringForKey(key, "-1"))
                                        : s->getIntegerForKey(key, -1);
        EXPECT_GE(stored, value) << key;  // the child may have committed more after its last confirmation
        // Any later value is one the child wrote for the same key in a later step.
        EXPECT_EQ((stored % 1000000L) % kKeys, (value % 1000000L) % kKeys) << key;
    }
}

// Many small writes keep the write-ahead log to a few pages, and closing the
// store folds it back: after a normal exit the store is one file.
TEST_F(StoreTest, LogStaysSmallAndClosingLeavesOneFile) {
    const std::string wal = dir + "tinytown.sqlite-wal";
    auto* s = reopen();
    uintmax_t largest = 0;
    for (int i = 0; i < 2000; ++i) {
        s->setStringForKey("k" + std::to_string(i % 50), std::string(200, static_cast<char>('a' + i % 26)));
        if (i % 100 == 99) largest = std::max(largest, fs::file_size(wal));
    }
    EXPECT_LT(largest, 512u * 1024) << "the log grows without bound";
    KeyValueStore::destroyInstance();
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
    EXPECT_EQ(reopen()->getStringForKey("k49", ""), std::string(200, static_cast<char>('a' + 1999 % 26)));
}

// A store that cannot be written (here: a file size limit, as on a full disk)
// says so once and counts the rest.
TEST_F(StoreTest, RepeatedWriteFailuresAreReportedOnceThenCounted) {
    KeyValueStore::destroyInstance();
    const std::string report = dir + "log.txt";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<std::string> lines;
        {
            tt::test::LogCapture logs;
            auto* s = KeyValueStore::getInstance();
            s->setPath(dir);
            s->setIntegerForKey("first", 1);
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            for (int i = 0; i < 200; ++i) s->setStringForKey("k" + std::to_string(i), std::string(500, 'x'));
            KeyValueStore::destroyInstance();
            lines = logs.get();
        }
        {
            std::ofstream out(report);
            for (auto& l : lines) out << l << "\n";
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("cannot write"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("writes to"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("failed in this run"), std::string::npos) << lines[1];
}

TEST_F(StoreTest, NullBackendKeepsValuesForTheRunOnly) {
    ASSERT_TRUE(KeyValueStore::useBackend("null"));
    auto* s = reopen();
    s->setIntegerForKey("load", 5);
    EXPECT_EQ(s->getIntegerForKey("load", 0), 5);
    EXPECT_FALSE(fs::exists(dir + "tinytown.sqlite"));
    EXPECT_EQ(reopen()->getIntegerForKey("load", 0), 0);
    EXPECT_TRUE(KeyValueStore::useBackend("sqlite"));
}

// Power loss keeps a confirmed value only if each commit reaches the disk.
TEST_F(StoreTest, StoreSyncsEveryCommitToTheDisk) {
    pb::SqliteStore store(dir + "sync.sqlite");
    pb::StoreMap all;
    store.load(all);
    EXPECT_EQ(store.synchronousSetting(), 2) << "PRAGMA synchronous=FULL";
}

}  // namespace
