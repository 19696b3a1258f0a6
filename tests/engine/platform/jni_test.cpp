// Without a VM (the desktop and the tests): lookups fail, the peer seam works.
// The round trip through a real JVM runs in the Java harness (tests/jni.cmake).
#include "engine/platform/jni/JniHelper.h"

#include <gtest/gtest.h>

#include "engine/platform/Utf8.h"

using pb::JniHelper;

namespace {

TEST(JniHelperTest, WithoutVmLookupsFailAndNothingIsSent) {
    ASSERT_EQ(JniHelper::getJavaVM(), nullptr);
    EXPECT_EQ(JniHelper::getEnv(), nullptr);
    pb::JniMethodInfo info;
    EXPECT_FALSE(JniHelper::getStaticMethodInfo(info, "net/example/Bridge", "receive", "(Ljava/lang/String;)V"));
    EXPECT_EQ(info.env, nullptr);
    // With neither a VM nor a peer the call reports false, so a caller can tell that the message
    // went nowhere.
    EXPECT_FALSE(JniHelper::callStaticVoidMethodWithString("net/example/Bridge", "receive",
                                                           "(Ljava/lang/String;)V", "{}"));
    EXPECT_EQ(JniHelper::jstring2string(nullptr), "");
}

TEST(JniHelperTest, PeerReceivesCallsInPlaceOfVm) {
    std::vector<std::string> got;
    // The peer holds got by reference, so it must be removed before the test ends;
    // setPeer(nullptr) does that and also brings back the failing result.
    JniHelper::setPeer([&](const std::string& cls, const std::string& m, const std::string& arg) {
        got.push_back(cls + "." + m + ":" + arg);
    });
    EXPECT_TRUE(JniHelper::hasPeer());
    EXPECT_TRUE(JniHelper::callStaticVoidMethodWithString("net/example/Bridge", "receive",
                                                          "(Ljava/lang/String;)V", "{\"a\":\"\xc3\xa9\"}"));
    JniHelper::setPeer(nullptr);
    EXPECT_FALSE(JniHelper::callStaticVoidMethodWithString("net/example/Bridge", "receive",
                                                           "(Ljava/lang/String;)V", "x"));
    // The argument arrives with its two UTF-8 bytes for é unchanged, and exactly once: the call
    // made after the peer was removed adds nothing.
    EXPECT_EQ(got, std::vector<std::string>{"net/example/Bridge.receive:{\"a\":\"\xc3\xa9\"}"});
}

TEST(Utf8Test, RoundTripsThroughUtf16AndRepairsBadInput) {
    const std::string good = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8d\x95";  // a é € 🍕
    std::u16string u = pb::utf8::toUtf16(good);
    // The letters a, é and € take one unit each and the pizza takes two, which makes 5.
    EXPECT_EQ(u.size(), 5u);  // the pizza is a surrogate pair
    EXPECT_EQ(pb::utf8::fromUtf16(u.data(), u.size()), good);
    struct Case { std::string in, out; };
    // Each byte that cannot be part of a valid sequence becomes its own U+FFFD: the three
    // surrogate bytes give three marks, and the two left of a cut € give two after the intact
    // "ok".
    const Case bad[] = {
        {"\xff", "\xef\xbf\xbd"},
        {"\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},          // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate in UTF-8
        {"ok\xe2\x82", "ok\xef\xbf\xbd\xef\xbf\xbd"},      // cut short
    };
    for (const auto& c : bad) EXPECT_EQ(pb::utf8::sanitize(c.in), c.out) << c.in;
    // 0xD800 opens a pair, but u'y' cannot close it. Only the lone half is replaced, and the y
    // after it must survive.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(pb::utf8::fromUtf16(lone, 3), "x\xef\xbf\xbdy");
}

}  // namespace
