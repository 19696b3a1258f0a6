/*
 * Feeds the loader layouts made by CsbWriter, some as files in the test's own folder and some as
 * bytes in memory, and checks the resulting nodes, timelines and log lines. sampleTree() is the
 * common fixture, and timelineFile() adds an animation and tracks to it before encoding. The
 * damage tests take those good bytes, change or cut them, and expect a null result with a
 * diagnostic. The last test goes through the Python compiler instead, so it needs python3 to be
 * available.
 */
#include "engine/layout/LayoutLoader.h"

#include <cstdlib>
#include <fstream>

#include "CsbWriter.h"
#include "LayoutSupport.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

using tt::test::CsbWriter;
using tt::test::capturedLog;

namespace {

class LayoutLoaderTest : public tt::test::LayoutTest {};

// root
//   panel (plain, every property set)
//     star (sprite with a texture rect)
//   second (plain, drawn first by z)
CsbWriter sampleTree() {
    CsbWriter w;
    // Indexes follow the order of the node() calls: root 0, panel 1, star 2, second 3. The parent
    // fields below refer to them, and the patches in the malformed-file test rely on this order
    // too.
    w.node({.name = "root", .w = 960, .h = 640});
    CsbWriter::NodeDef panel;
    panel.parent = 0; panel.name = "panel"; panel.tag = 7;
    panel.x = 120; panel.y = 80; panel.ax = 0.5f; panel.ay = 0.25f; panel.w = 300; panel.h = 200;
    panel.sx = 1.5f; panel.sy = 0.5f; panel.rot = 30; panel.r = 255; panel.g = 123; panel.b = 10;
    panel.opacity = 128; panel.visible = false; panel.z = 3;
    w.node(panel);
    CsbWriter::NodeDef star;
    star.kind = 1; star.parent = 1; star.name = "star"; star.resource = "missing/star.png";
    // The rect is x, y, width, height with the origin left at 0; hasRect sets bit 2 of the
    // record's flags.
    star.ax = 0.5f; star.ay = 0.5f; star.hasRect = true; star.rect[2] = 16; star.rect[3] = 16;
    w.node(star);
    // Written last but given the lowest z, so that draw order and file order differ.
    w.node({.parent = 0, .name = "second", .z = -2});
    return w;
}

TEST_F(LayoutLoaderTest, BuildsTheTreeWithEveryNodeProperty) {
    sampleTree().save(dir + "tree.csb");
    pb::Node* root = pb::LayoutLoader::createNode("tree.csb");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getContentSize(), pb::Size(960, 640));
    // Fatal on mismatch, because the next lines index into the child list.
    ASSERT_EQ(root->getChildrenCount(), 2u);
    // Children come in draw order: z -2 before z 3.
    EXPECT_EQ(root->getChildren()[0]->getName(), "second");
    EXPECT_EQ(root->getChildren()[1]->getName(), "panel");

    pb::Node* panel = root->getChildByName("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getTag(), 7);
    EXPECT_EQ(panel->getPosition(), pb::Vec2(120, 80));
    EXPECT_EQ(panel->getAnchorPoint(), pb::Vec2(0.5f, 0.25f));
    EXPECT_EQ(panel->getContentSize(), pb::Size(300, 200));
    EXPECT_FLOAT_EQ(panel->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(panel->getScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(panel->getRotation(), 30);
    EXPECT_EQ(panel->getColor(), pb::Color3B(255, 123, 10));
    EXPECT_EQ(panel->getOpacity(), 128);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->getLocalZOrder(), 3);

    auto* star = dynamic_cast<pb::Sprite*>(panel->getChildByName("star"));
    ASSERT_NE(star, nullptr) << "a sprite record builds a Sprite even when its image is missing";
    EXPECT_EQ(star->getAnchorPoint(), pb::Vec2(0.5f, 0.5f));
}

// The embed record supplies name, tag, position, scale and z, while the embedded file supplies the
// size and the children.
TEST_F(LayoutLoaderTest, EmbeddedLayoutBecomesAChildWithTheEmbedsPlacement) {
    CsbWriter inner;
    inner.node({.name = "innerRoot", .w = 50, .h = 60});
    inner.node({.parent = 0, .name = "centreBone", .x = 10});
    inner.node({.parent = 1, .name = "faceBone", .y = 20});
    inner.save(dir + "inner.csb");

    CsbWriter outer;
    outer.node({.name = "scene"});
    // No width or height is given here, so the 50 by 60 checked below can come only from
    // inner.csb.
    outer.node({.kind = 3, .parent = 0, .name = "girl2", .tag = 4, .x = 300, .y = 100, .sx = 0.25f, .sy = 0.25f,
                .z = 2, .resource = "inner.csb"});
    outer.save(dir + "outer.csb");

    pb::Node* root = pb::LayoutLoader::createNode("outer.csb");
    ASSERT_NE(root, nullptr);
    pb::Node* girl = root->getChildByName("girl2");
    ASSERT_NE(girl, nullptr);
    EXPECT_EQ(girl->getTag(), 4);
    EXPECT_EQ(girl->getPosition(), pb::Vec2(300, 100));
    EXPECT_FLOAT_EQ(girl->getScaleX(), 0.25f);
    EXPECT_EQ(girl->getLocalZOrder(), 2);
    EXPECT_EQ(girl->getContentSize(), pb::Size(50, 60)) << "the embedded root keeps its own size";
    // The embedded root's own children hang directly from girl2, with no extra level for
    // "innerRoot".
    pb::Node* face = girl->getChildByName("centreBone") ? girl->getChildByName("centreBone")->getChildByName("faceBone")
                                                        : nullptr;
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getPosition(), pb::Vec2(0, 20));
}

TEST_F(LayoutLoaderTest, EmbeddingLoopsAndMissingFilesBecomeEmptyNodes) {
    // a embeds b, b embeds a: the inner repeat is cut with a diagnostic.
    CsbWriter a;
    a.node({.name = "a"});
    a.node({.kind = 3, .parent = 0, .name = "toB", .resource = "b.csb"});
    a.node({.kind = 3, .parent = 0, .name = "gone", .resource = "nowhere.csb"});
    a.save(dir + "a.csb");
    CsbWriter b;
    b.node({.name = "b"});
    b.node({.kind = 3, .parent = 0, .name = "toA", .resource = "a.csb"});
    b.save(dir + "b.csb");

    // Expected result: a loads b under "toB", and b's reference back to a leaves "toA" as a node
    // without children. The missing file likewise leaves a node named "gone", so lookups by name
    // still succeed.
    pb::Node* root = pb::LayoutLoader::createNode("a.csb");
    ASSERT_NE(root, nullptr);
    pb::Node* toB = root->getChildByName("toB");
    ASSERT_NE(toB, nullptr);
    pb::Node* toA = toB->getChildByName("toA");
    ASSERT_NE(toA, nullptr);
    EXPECT_EQ(toA->getChildrenCount(), 0u);
    EXPECT_EQ(logLinesContaining("embeds itself"), 1);
    ASSERT_NE(root->getChildByName("gone"), nullptr);
    EXPECT_EQ(logLinesContaining("nowhere.csb: file not found"), 1);
}

TEST_F(LayoutLoaderTest, DeepEmbeddingStopsAtTheDepthLimit) {
    // A chain from d0 to d39, each file embedding the next. d40 is never written, but the limit
    // must stop the loading long before it is needed.
    for (int i = 0; i < 40; ++i) {
        CsbWriter w;
        w.node({.name = "n" + std::to_string(i)});
        w.node({.kind = 3, .parent = 0, .name = "child", .resource = "d" + std::to_string(i + 1) + ".csb"});
        w.save(dir + "d" + std::to_string(i) + ".csb");
    }
    pb::Node* root = pb::LayoutLoader::createNode("d0.csb");
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Counts the "child" links down from d0. The sixteenth node, standing for d16, exists but has
    // no child of its own, so the walk ends there.
    for (pb::Node* n = root; n->getChildByName("child"); n = n->getChildByName("child")) ++depth;
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(logLinesContaining("nest deeper than 16"), 1);
}

// The sample tree plus one animation and two tracks: two position keys for the panel and one
// texture key for the star. It encodes to 624 bytes.
std::vector<uint8_t> timelineFile() {
    CsbWriter w = sampleTree();
    w.animation("move", 0, 30);
    w.track("panel", 0).keys = {CsbWriter::key(0, 0, 0), CsbWriter::key(30, 30, 60)};
    w.track("panel/star", 6).keys = {CsbWriter::tex(10, "b.png")};
    return w.bytes();
}

// Overwrites four bytes in place, low byte first as in the file. There is no bounds check, so at +
// 4 must not exceed the size.
void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(LayoutLoaderTest, MalformedFilesAreRefusedWithOneLineNamingFileAndOffset) {
    const std::vector<uint8_t> good = timelineFile();
    // Shows that the untouched bytes load, so that each refusal below is due to its patch.
    ASSERT_NE(pb::LayoutLoader::createNodeFromData(good.data(), good.size(), "good.csb"), nullptr);
    // Offsets into the fixture: header fields and the first records.
    const uint32_t nodeOff = good[40] | good[41] << 8, keyOff = good[64] | good[65] << 8;
    // Two bytes are enough, as the whole fixture is 624 bytes long. Here the node section starts
    // at 200, the tracks at 532 (bytes 0x14, 0x02) and the keys at 564.
    const uint32_t trackOff = good[56] | good[57] << 8;
    // spoil edits a copy of the good bytes; message is a part of the log line that the damage must
    // produce.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* message;
    };
    // Fixed offsets are header fields: 4 is the major version, 8 the total size, 36 the node
    // count. The first string record is at 72, with its length 4 bytes in. Node records take 80
    // bytes and keys 20, so nodeOff + 80 + 4 is the panel's parent and keyOff + 20 is the frame of
    // the second key. Setting that frame to 0 makes it equal to the first, so equal frames count
    // as out of order too.
    const Case cases[] = {
        {"bad magic", [](auto& b) { b[0] = 'X'; }, "(bad magic) at offset 0"},
        {"newer major version", [](auto& b) { b[4] = 2; }, "unsupported version 2.0 at offset 4"},
        {"size field lies", [](auto& b) { patch32(b, 8, uint32_t(b.size() + 4)); }, "at offset 8"},
        {"node section past the end", [](auto& b) { patch32(b, 36, 1000); }, "node section"},
        {"no nodes", [](auto& b) { patch32(b, 36, 0); }, "no nodes at offset 36"},
        {"string past its data", [](auto& b) { patch32(b, 72 + 4, 5000); }, "string 0 runs outside"},
        {"unknown node kind", [nodeOff](auto& b) { b[nodeOff] = 9; }, "unknown kind 9"},
        {"second node's parent after it", [nodeOff](auto& b) { patch32(b, nodeOff + 80 + 4, 3); }, "bad parent 3"},
        {"root with a parent", [nodeOff](auto& b) { patch32(b, nodeOff + 4, 0); }, "node 0 has bad parent 0"},
        {"name string out of range", [nodeOff](auto& b) { patch32(b, nodeOff + 8, 999); }, "missing string"},
        {"NaN position", [nodeOff](auto& b) { patch32(b, nodeOff + 16, 0x7fc00000u); }, "not finite"},
        {"keys out of order", [keyOff](auto& b) { patch32(b, keyOff + 20, 0); }, "keys out of order"},
        {"track keys outside", [trackOff](auto& b) { patch32(b, trackOff + 12, 50); }, "keys outside"},
        {"unknown property", [trackOff](auto& b) { b[trackOff + 4] = 42; }, "unknown property 42"},
        {"unknown ease", [keyOff](auto& b) { b[keyOff + 4] = 77; }, "unknown ease 77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        capturedLog().clear();
        EXPECT_EQ(pb::LayoutLoader::createNodeFromData(bad.data(), bad.size(), "bad.csb"), nullptr);
        EXPECT_EQ(pb::LayoutLoader::createTimelineFromData(bad.data(), bad.size(), "bad.csb"), nullptr);
        // One line from each of the two calls; only the node loader's line is compared below. The
        // check is fatal because the lines are then indexed.
        ASSERT_EQ(capturedLog().size(), 2u);
        EXPECT_EQ(capturedLog()[0].rfind("layout bad.csb: ", 0), 0u) << capturedLog()[0];
        EXPECT_NE(capturedLog()[0].find(c.message), std::string::npos) << capturedLog()[0];
    }
}

TEST_F(LayoutLoaderTest, EveryTruncationIsRefused) {
    const std::vector<uint8_t> good = timelineFile();
    // Runs from no bytes at all up to one short of the full size. The full length is left out
    // because that file is valid.
    for (size_t n = 0; n < good.size(); ++n) {
        capturedLog().clear();
        EXPECT_EQ(pb::LayoutLoader::createNodeFromData(good.data(), n, "cut.csb"), nullptr) << n;
        EXPECT_EQ(capturedLog().size(), 1u) << n;
    }
}

TEST_F(LayoutLoaderTest, MissingFileGivesNullAndOneLine) {
    EXPECT_EQ(pb::LayoutLoader::createNode("absent.csb"), nullptr);
    EXPECT_EQ(pb::LayoutLoader::createTimeline("absent.csb"), nullptr);
    // Two, because the node loader and the timeline loader each report the file.
    EXPECT_EQ(logLinesContaining("layout absent.csb: file not found"), 2);
}

// The Python compiler and this loader agree on the format: compile a source
// with the shorthands and check the tree and a few poses.
TEST_F(LayoutLoaderTest, CompiledSourceLoadsWithItsShorthandsExpanded) {
    const std::string src = dir + "scene.lay";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the compiler reads it.
    std::ofstream(src) << "# a test scene\n"
                          "node scene size=960,640\n"
                          "  sprite remote image=remote.png pos=300,300 tag=5\n"
                          "  node group pos=10,20 visible=no\n"
                          "    sprite \"a b\" image=x.png color=#ff8000 opacity=200 z=-1\n"
                          "animation remoteCome 0 40\n"
                          "  slide remote from left over 30 ease linear\n"
                          "  show group at 20\n"
                          "animation remoteAni 41 113\n"
                          "  pulse remote every 36\n";
    // The paths are quoted so that folders with spaces in their names survive the shell.
    const std::string cmd = "python3 \"" + tt::test::sourceDir() + "/tools/layoutc.py\" \"" + src + "\" \"" + dir +
                            "scene.csb\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    pb::Node* root = pb::LayoutLoader::createNode("scene.csb");
    ASSERT_NE(root, nullptr);
    pb::Node* remote = root->getChildByName("remote");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->getTag(), 5);
    pb::Node* ab = root->getChildByName("group")->getChildByName("a b");
    ASSERT_NE(ab, nullptr);
    // #ff8000 is read as red 0xff = 255, green 0x80 = 128, blue 0.
    EXPECT_EQ(ab->getColor(), pb::Color3B(255, 128, 0));
    EXPECT_EQ(ab->getOpacity(), 200);
    EXPECT_EQ(ab->getLocalZOrder(), -1);

    pb::Timeline* tl = pb::LayoutLoader::createTimeline("scene.csb");
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(tl->getAnimationInfo("remoteAni").startIndex, 41);
    EXPECT_EQ(tl->getAnimationInfo("remoteAni").endIndex, 113);
    tl->retain();
    tl->startWithTarget(root);
    tl->gotoFrameAndPause(0);
    // The slide ends at the rest position, x = 300, so it starts at 300 - 1000 = -700.
    EXPECT_EQ(remote->getPosition(), pb::Vec2(-700, 300)) << "slid in from 1000 points to the left";
    tl->gotoFrameAndPause(15);
    // Half of the 30 frames with linear ease: -700 + 500 = -200. The group is still hidden, as it
    // is shown only at frame 20.
    EXPECT_EQ(remote->getPosition(), pb::Vec2(-200, 300));
    EXPECT_FALSE(root->getChildByName("group")->isVisible());
    tl->gotoFrameAndPause(30);
    EXPECT_EQ(remote->getPosition(), pb::Vec2(300, 300));
    EXPECT_TRUE(root->getChildByName("group")->isVisible());
    // Key times in the source count from the animation's start, frame 41. With a period of 36 the
    // peak falls at frame 59 and the scale is back to 1 at frame 77.
    tl->gotoFrameAndPause(41 + 18);
    EXPECT_FLOAT_EQ(remote->getScaleX(), 1.1f) << "pulse peaks half way through its period";
    tl->gotoFrameAndPause(41 + 36);
    EXPECT_FLOAT_EQ(remote->getScaleX(), 1.0f);
    tl->release();
}

}  // namespace
