#pragma once
// Headless GL fixture: an EGL view and a fresh asset/writable directory per
// test, and helpers to draw a frame and read pixels back.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/TestEnv.h"

namespace tt::test {

using Px = std::array<int, 4>;

inline pb::GLViewEGL*& sharedView() {
    static pb::GLViewEGL* v = nullptr;
    return v;
}

inline pb::GLViewEGL* viewOfSize(const pb::Size& frame) {
    auto*& v = sharedView();
    if (v && v->getFrameSize() != frame) {
        v->end();
        v->release();
        v = nullptr;
    }
    if (!v) {
        v = pb::GLViewEGL::create(frame);
        if (v) v->retain();
    }
    return v;
}

class RenderTest : public ::testing::Test {
protected:
    virtual pb::Size frameSize() const { return pb::Size(960, 640); }

    void SetUp() override {
        // Each test stands alone: no texture of an earlier test in this process.
        pb::TextureCache::getInstance()->removeAllTextures();
        dir = freshDir();
        auto* fu = pb::FileUtils::getInstance();
        fu->setAssetRoot(dir);
        fu->setSearchPaths({});
        fu->setWritablePath(dir);
        view = viewOfSize(frameSize());
        ASSERT_NE(view, nullptr) << "no headless EGL context";
        view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        director()->setOpenGLView(view);
        director()->setFixedStep(true);
        director()->setAnimationInterval(1.0 / 30);
        scene = pb::Scene::create();
        director()->runWithScene(scene);
        // Every frame of every test is also drawn whole and compared.
        renderer()->setPartialRedraw(true);
        renderer()->setCheckPartialRedraw(true);
        mismatchesBefore = renderer()->getCheckMismatches();
    }

    void TearDown() override {
        EXPECT_EQ(renderer()->getCheckMismatches(), mismatchesBefore)
            << "a frame drawn only where it changed differs from the same frame drawn whole";
        renderer()->setCheckPartialRedraw(false);
        renderer()->setPartialRedraw(true);
        pb::Director::destroyInstance();
        pb::TextureCache::getInstance()->removeAllTextures();
        // And no GL context either: the next test makes its own view.
        if (auto*& v = sharedView()) {
            v->end();
            v->release();
            v = nullptr;
        }
    }

    unsigned mismatchesBefore = 0;

    static pb::Director* director() { return pb::Director::getInstance(); }
    pb::Renderer* renderer() { return pb::Renderer::shared(); }

    // One frame through the director (logic, draw, captures).
    void frame() { director()->mainLoop(1.0f / 30); }

    // RGBA rows of a box of the main frame buffer, bottom-left origin.
    static std::vector<uint8_t> pixels(int x, int y, int w, int h) {
        std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // The whole 960 x 640 frame.
    static std::vector<uint8_t> frameBuffer() { return pixels(0, 0, 960, 640); }

    // Device pixel, bottom-left origin, of the main frame buffer.
    Px px(int x, int y) {
        const std::vector<uint8_t> p = pixels(x, y, 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }

    static pb::Texture2D* solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int w, int h) {
        std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < d.size(); i += 4) {
            d[i] = r;
            d[i + 1] = g;
            d[i + 2] = b;
            d[i + 3] = a;
        }
        return pb::Texture2D::createWithData(d.data(), w, h, true);
    }

    // An opaque screen-sized picture that differs at every few pixels (red
    // across, green up), so a misplaced or missing part of it shows.
    static std::vector<uint8_t> screenRamp(uint8_t blue) {
        std::vector<uint8_t> d(960 * 640 * 4);
        for (size_t i = 0; i < d.size(); i += 4) {
            d[i] = static_cast<uint8_t>(i / 4 % 960 / 4);
            d[i + 1] = static_cast<uint8_t>(i / 4 / 960 / 3);
            d[i + 2] = blue;
            d[i + 3] = 255;
        }
        return d;
    }

    // Writes an RGBA PNG (straight alpha, top row first) into the test dir.
    std::string writePng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
        pb::Image img;
        EXPECT_TRUE(img.initWithRawData(rgba.data(), w, h, false));
        std::string path = dir + name;
        EXPECT_TRUE(img.saveToPng(path));
        return path;
    }

    // Compiles straight-alpha pixels with the asset compiler's picture tool
    // into NAME in the test dir, made the game's assets (its data goes to
    // data/, so the compiler's marks are believed); false when the tool was
    // not built (a failure where everything is required).
    bool compilePicture(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
        pb::FileUtils::getInstance()->setWritablePath(dir + "data/");
        const std::string tool = std::string(TT_ASSET_DIR) + "/../bin/tt_pngprep";
        if (!std::filesystem::exists(tool)) {
            if (everythingRequired()) ADD_FAILURE() << "no picture tool beside " << TT_ASSET_DIR;
            return false;
        }
        const std::string src = writePng("source-" + name, w, h, rgba);
        const int status = std::system((tool + " " + src + " " + dir + name).c_str());
        EXPECT_EQ(status, 0) << name;
        return status == 0;
    }

    pb::Sprite* addSprite(pb::Texture2D* tex, float x, float y) {
        auto* s = pb::Sprite::createWithTexture(tex);
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    }

    std::string dir;
    pb::GLViewEGL* view = nullptr;
    pb::Scene* scene = nullptr;
};

inline bool near(const Px& a, const Px& b, int tol = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tol) return false;
    return true;
}

}  // namespace tt::test

