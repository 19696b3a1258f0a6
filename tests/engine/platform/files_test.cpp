/*
 * Runs lookups and writes of the FileUtils singleton against real directories on disk. Each
 * fixture test starts from a new instance with its own asset root, writable directory and six
 * search paths; put() then lays out files, and the checks compare either the path found or the
 * content read. Content is chosen to name its location, so a wrong pick shows in the value. The
 * last test stands outside the fixture because it needs the writable path that FileUtils works out
 * by itself.
 */
#include "engine/platform/files/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using pb::FileUtils;
namespace fs = std::filesystem;

namespace {

// Parent directories come first because ofstream does not create them. The stream is a temporary,
// so it is closed and the text written out before put() returns.
void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        root = tt::test::freshDir("-assets");
        writable = tt::test::freshDir("-writable");
        fu = FileUtils::getInstance();
        fu->setAssetRoot(root);
        fu->setWritablePath(writable);
        // The order matters to the tests: misc stands before sounds, so a.png, present in both,
        // must come from misc.
        for (const char* p : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"}) fu->addSearchPath(p);
    }
    void TearDown() override { FileUtils::destroyInstance(); }
    std::string root, writable;
    FileUtils* fu = nullptr;
};

TEST_F(FileUtilsTest, RootFirstThenSearchPathsInOrder) {
    put(root + "misc/a.png", "misc");
    put(root + "sounds/a.png", "sounds");
    put(root + "scenes/b.csb", "scenes");
    put(root + "sounds/sub/c.mp3", "sub");
    put(root + "top.txt", "root");
    // The root is tried before the search paths, so this copy must lose to top.txt in the root.
    put(root + "sounds/top.txt", "shadowed");

    EXPECT_EQ(fu->getSearchPaths().size(), 6u);
    EXPECT_EQ(fu->getSearchPaths()[0], "Armatures/");
    EXPECT_EQ(fu->fullPathForFilename("a.png"), root + "misc/a.png");
    EXPECT_EQ(fu->getStringFromFile("a.png"), "misc");
    EXPECT_EQ(fu->getStringFromFile("top.txt"), "root");
    EXPECT_EQ(fu->getStringFromFile("sub/c.mp3"), "sub");
    EXPECT_EQ(fu->getStringFromFile("sounds/sub/c.mp3"), "sub");
    EXPECT_TRUE(fu->isFileExist("b.csb"));
    EXPECT_FALSE(fu->isFileExist("missing.png"));
    EXPECT_EQ(fu->fullPathForFilename(""), "");
    EXPECT_EQ(fu->fullPathForFilename("misc"), "");  // a directory is not a file
    EXPECT_TRUE(fu->getDataFromFile("missing.png").empty());
}

TEST_F(FileUtilsTest, ClimbingAndForeignAbsolutePathsRefused) {
    put(root + "misc/ok.png", "ok");
    std::string outside = tt::test::freshDir("-outside") + "secret.txt";
    put(outside, "secret");
    put(writable + "adImage.png", "downloaded");

    struct Case { std::string name; bool found; };
    // The third name would land on an existing file inside the root and is still refused, so
    // climbing is judged by the name and not by where it ends.
    const Case cases[] = {
        {root + "misc/ok.png", true},      // absolute inside the root
        {writable + "adImage.png", true},  // absolute inside the writable dir
        {"misc/../misc/ok.png", false},
        {"../" + fs::path(outside).parent_path().filename().string() + "/secret.txt", false},
        {"../../../../../../etc/passwd", false},
        {outside, false},
        {"/etc/passwd", false},
        {root + "../" + fs::path(outside).parent_path().filename().string() + "/secret.txt", false},
    };
    for (const auto& c : cases) {
        // A new capture for each case starts the count at zero. The count is checked before
        // getStringFromFile repeats the lookup.
        tt::test::LogCapture logs;
        EXPECT_EQ(!fu->fullPathForFilename(c.name).empty(), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(logs.count("refused"), 1u) << c.name;
            EXPECT_TRUE(fu->getStringFromFile(c.name).empty()) << c.name;
        }
    }
    tt::test::LogCapture logs;
    fu->addSearchPath("../elsewhere");
    fu->addSearchPath("/abs");
    EXPECT_EQ(fu->getSearchPaths().size(), 6u);
    EXPECT_EQ(logs.count("refused"), 2u);
}

TEST_F(FileUtilsTest, WritablePathEndsWithSlashAndWritesStayInside) {
    EXPECT_EQ(fu->getWritablePath(), writable);
    EXPECT_TRUE(fu->writeStringToFile("capture", "GalleryImageName.png"));
    EXPECT_EQ(fu->getStringFromFile(writable + "GalleryImageName.png"), "capture");
    EXPECT_TRUE(fu->writeDataToFile({1, 2, 3}, writable + "bin.dat"));
    EXPECT_EQ(fu->getDataFromFile(writable + "bin.dat"), (std::vector<uint8_t>{1, 2, 3}));
    tt::test::LogCapture logs;
    EXPECT_FALSE(fu->writeStringToFile("x", "../escape.txt"));
    // The asset root can be read but not written, so an absolute path that a lookup would accept
    // is refused here.
    EXPECT_FALSE(fu->writeStringToFile("x", root + "overwrite.png"));
    EXPECT_FALSE(fs::exists(root + "overwrite.png"));
    EXPECT_EQ(logs.count("refused"), 2u);
    // No temporary files are left behind.
    for (auto& e : fs::directory_iterator(writable))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(FileUtilsDefault, WritablePathFollowsXdgDataHome) {
    FileUtils::destroyInstance();
    std::string base = tt::test::freshDir();
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    std::string w = FileUtils::getInstance()->getWritablePath();
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(w, base + "tinytown/");
    // Nothing in the test makes tinytown/, so the directory has to be created by FileUtils itself.
    EXPECT_TRUE(fs::is_directory(w));
    FileUtils::destroyInstance();
}

}  // namespace
