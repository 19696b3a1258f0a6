/*
 * Checks what becomes of a link given to OpenURL::open: it is traced, and then refused, passed to
 * a host handler or, once the hand-off is on, given to an external opener command. The main test
 * swaps in a script that records its arguments, then compares that record and the trace with the
 * calls made. The settings are static and outlive a test, so the fixture resets them each time.
 */
#include "engine/platform/openurl/OpenURL.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/platform/trace/Trace.h"
#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using pb::OpenURL;

namespace {

class OpenURLTest : public ::testing::Test {
protected:
    void SetUp() override { dir = tt::test::freshDir(); }
    void TearDown() override {
        OpenURL::setHandOffToDesktop(false);
        OpenURL::setOpenerCommand({"xdg-open"});
        OpenURL::setHandler(nullptr);
        pb::Trace::close();
    }
    std::string dir;
};

TEST_F(OpenURLTest, TracedAlwaysHandedOnlyWhenSwitchedOn) {
    if (!OpenURL::hasDesktopOpener()) {
        // A phone build: switching the hand-off on still hands nothing on.
        OpenURL::setHandOffToDesktop(true);
        tt::test::LogCapture logs;
        EXPECT_FALSE(OpenURL::open("market://search?q=pub:Kelpo+Works"));
        EXPECT_EQ(logs.count("no desktop opener"), 1u);
        return;
    }
    ASSERT_TRUE(pb::Trace::open(dir + "trace.jsonl"));
    // A stand-in opener that records its arguments, one per line.
    std::string script = dir + "opener.sh";
    std::string out = dir + "args.txt";
    // The record appears whole (renamed into place), so its presence means done.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out
                          << ".tmp'; done\nmv '" << out << ".tmp' '" << out << "'\n";
    ::chmod(script.c_str(), 0755);
    OpenURL::setOpenerCommand({script});

    EXPECT_FALSE(OpenURL::handOffToDesktop());
    EXPECT_FALSE(OpenURL::open("market://search?q=pub:Kelpo+Works"));  // off by default

    OpenURL::setHandOffToDesktop(true);
    // Put unquoted into a shell command, the semicolon, ${IFS} and substitutions would break this
    // link up and run touch, leaving the pwned file looked for below.
    const std::string tricky = "market://details?id=a;touch${IFS}" + dir + "pwned&b=$(id)`id`";
    EXPECT_TRUE(OpenURL::open(tricky));
    tt::test::LogCapture logs;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "http://x y", "-h", ""})
        EXPECT_FALSE(OpenURL::open(bad)) << bad;
    EXPECT_EQ(logs.count("refused"), 5u);

    // The script can still be running after open has returned, so its record has to be waited for.
    ASSERT_TRUE(tt::test::waitFor([&] { return std::ifstream(out).good(); }, 10));
    std::ifstream in(out);
    std::string line;
    std::vector<std::string> args;
    while (std::getline(in, line)) args.push_back(line);
    EXPECT_EQ(args, std::vector<std::string>{tricky});  // one argument, no shell
    EXPECT_FALSE(std::ifstream(dir + "pwned").good());

    pb::Trace::close();
    tt::test::TraceLines t(dir + "trace.jsonl");
    auto ev = t.ofKind("open-url");
    // One link with the hand-off off, one tricky link and five bad ones: 1 + 1 + 5 = 7, so refused
    // links are traced too.
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(tt::test::TraceLines::str(ev[0], "url"), "market://search?q=pub:Kelpo+Works");
    EXPECT_TRUE(json_is_false(json_object_get(ev[0], "handed")));
    EXPECT_TRUE(json_is_true(json_object_get(ev[1], "handed")));
}

TEST_F(OpenURLTest, HostHandlerTakesLinks) {
    std::vector<std::string> got;
    // The handler refers to a local vector, so TearDown must clear it before another test opens a
    // link.
    OpenURL::setHandler([&](const std::string& u) { got.push_back(u); });
    EXPECT_TRUE(OpenURL::open("https://example.org/a"));
    EXPECT_EQ(got, std::vector<std::string>{"https://example.org/a"});
}

}  // namespace
