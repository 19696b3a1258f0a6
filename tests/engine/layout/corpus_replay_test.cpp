// Replays the fuzzing corpus (fuzz/corpus/layout): every input loads or is
// refused cleanly, and what loads can be played.
#include "engine/layout/LayoutLoader.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "LayoutSupport.h"
#include "engine/base/Ref.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"

namespace {

class CorpusReplayTest : public tt::test::LayoutTest {};

// Each input is tried on its own: a refusal must leave one prefixed log line, and a success must
// also yield a timeline that can be played, looped and paused.
TEST_F(CorpusReplayTest, EveryCorpusInputLoadsOrIsRefusedWithOneLine) {
    const auto corpus = std::filesystem::path(tt::test::sourceDir()) / "fuzz" / "corpus" / "layout";
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    int inputs = 0, loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        ++inputs;
        // Emptied for each input, so the count below belongs to this one alone.
        tt::test::capturedLog().clear();
        // Lives for one pass of the loop and is declared before the tree and timeline that are
        // used inside it.
        pb::AutoreleasePool pool;
        pb::Node* root = pb::LayoutLoader::createNodeFromData(bytes.data(), bytes.size(), "corpus.csb");
        if (!root) {
            ASSERT_EQ(tt::test::capturedLog().size(), 1u) << "exactly one diagnostic line";
            EXPECT_EQ(tt::test::capturedLog().front().rfind("layout corpus.csb: ", 0), 0u);
            continue;
        }
        ++loaded;
        pb::Timeline* tl = pb::LayoutLoader::createTimelineFromData(bytes.data(), bytes.size(), "corpus.csb");
        ASSERT_NE(tl, nullptr) << "a file that builds a tree also gives a timeline";
        tl->startWithTarget(root);
        // Every named animation plays inside its own range, looping.
        for (const auto& name : tl->getAnimationNames()) {
            SCOPED_TRACE(name);
            tl->play(name, true);
            // Four steps add up to about 0.57 s; checking after each one catches a frame that
            // leaves the range while wrapping round.
            for (int i = 0; i < 4; ++i) {
                tl->step(1.0f / 7);
                EXPECT_GE(tl->getCurrentFrame(), tl->getStartFrame());
                EXPECT_LE(tl->getCurrentFrame(), tl->getEndFrame());
            }
            EXPECT_EQ(tl->getCurrentAnimationName(), name);
        }
        tl->gotoFrameAndPause(tl->getDuration() / 2);
        EXPECT_EQ(tl->getCurrentFrame(), tl->getDuration() / 2);
        EXPECT_FALSE(tl->isPlaying());
        tl->stop();
    }
    EXPECT_GT(inputs, 0);
    // Without this, a loader that refused everything would still pass.
    EXPECT_GT(loaded, 0) << "the corpus keeps some valid layouts";
}

}  // namespace
