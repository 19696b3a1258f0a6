#include "engine/renderer/egl/GLViewEGL.h"

#include <dirent.h>

#include <fstream>
#include <string>

#include "engine/renderer/RenderFixture.h"

namespace {

// Threads of this process whose name starts with the driver's rasterizer prefix.
int rasterizerThreads() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0) ++n;
    }
    closedir(d);
    return n;
}

void dropSharedView() {
    auto*& shared = tt::test::sharedView();
    if (!shared) return;
    shared->end();
    shared->release();
    shared = nullptr;
}

}  // namespace

// The last view to end takes the display down with it, so the driver's
// threads stop then rather than outliving everything else; a view made
// afterwards starts the display again.
TEST(EglView, TheLastViewToEndTerminatesTheDisplay) {
    dropSharedView();
    auto* a = pb::GLViewEGL::create(pb::Size(64, 64));
    ASSERT_NE(a, nullptr) << "no headless EGL context";
    a->retain();
    if (rasterizerThreads() == 0) GTEST_SKIP() << "the driver runs no named rasterizer threads here";

    auto* b = pb::GLViewEGL::create(pb::Size(32, 32));
    ASSERT_NE(b, nullptr);
    b->retain();
    a->end();
    EXPECT_GT(rasterizerThreads(), 0) << "a view still lives on the display";
    b->makeCurrent();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[1], 255) << "the other view still draws";
    b->end();
    EXPECT_EQ(rasterizerThreads(), 0);

    auto* c = pb::GLViewEGL::create(pb::Size(16, 16));
    ASSERT_NE(c, nullptr) << "a view after the display was terminated";
    c->retain();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    c->end();
    for (auto* v : {a, b, c}) v->release();
}
