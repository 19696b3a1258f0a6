// Render targets and read-back, the exact-fit stretch, capture files,
// shaders with uniforms, batching, the solid-colour layer, and a headless
// swap that returns with its frame rasterized.
#include "engine/renderer/Renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>

#include "engine/renderer/RenderFixture.h"
#include "engine/renderer/Capture.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/RenderTexture.h"

using namespace pb;
using tt::test::near;
using tt::test::Px;

namespace {

using Pipeline = tt::test::RenderTest;

// Four bytes a pixel, rows packed without padding, row 0 at the bottom as readPixels delivers
// them. With w = 64, pixel (1, 2) starts at byte (2 * 64 + 1) * 4 = 516. No bounds check: x and y
// must lie inside the buffer.
Px at(const std::vector<uint8_t>& buf, int w, int x, int y) {
    const uint8_t* p = &buf[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(Pipeline, RenderTargetHoldsWhatWasVisitedIntoIt) {
    RenderTexture* rt = RenderTexture::create(64, 32);
    ASSERT_NE(rt, nullptr);
    // The test holds its own reference across frame() and gives it back on the last line.
    rt->retain();
    Sprite* s = Sprite::createWithTexture(solid(255, 0, 0, 255, 10, 10));
    s->setPosition(20, 10);  // covers 15..25, 5..15
    rt->beginWithClear(0, 0, 1, 0.5f);
    // An identity transform makes the sprite's position count in the target's own pixels.
    s->visit(renderer(), AffineTransform::identity(), 0);
    rt->end();
    // No frame or flush comes in between, so the read itself has to see the queued clear and
    // sprite carried out.
    std::vector<uint8_t> buf = rt->readPixels(0, 0, 64, 32);
    EXPECT_EQ(at(buf, 64, 20, 10), (Px{255, 0, 0, 255}));
    // Alpha 0.5 is 127.5 of 255 and may round either way, hence the tolerance of 1.
    EXPECT_TRUE(near(at(buf, 64, 40, 20), Px{0, 0, 255, 128}, 1)) << "clear colour elsewhere";
    // Nothing of it reached the screen, which keeps its own size and projection.
    Sprite* onScreen = addSprite(solid(0, 255, 0, 255, 10, 10), 500, 300);
    (void)onScreen;
    frame();
    EXPECT_EQ(px(20, 10), (Px{0, 0, 0, 255}));
    // (500, 300) lies far outside 64x32, so a viewport or projection left over from the target
    // would lose this sprite.
    EXPECT_EQ(px(500, 300), (Px{0, 255, 0, 255}));
    rt->release();
}

TEST_F(Pipeline, CustomCommandReadsTheBoundTargetAtItsPlaceInTheOrder) {
    // The way a hit test reads a pixel: a command queued after the sprite,
    // inside the target's pass, reads from the target.
    RenderTexture* rt = RenderTexture::create(32, 32);
    rt->retain();
    Sprite* s = Sprite::createWithTexture(solid(255, 255, 255, 255, 8, 8));
    s->setPosition(16, 16);
    // The nines are a value neither read should return, so a command that didn't run is noticed.
    // Both arrays are captured by reference and filled later, and must outlive the flush.
    uint8_t before[4] = {9, 9, 9, 9}, after[4] = {9, 9, 9, 9};
    rt->beginWithClear(0, 0, 0, 0);
    renderer()->addCustom(0, [&] { renderer()->readPixels(16, 16, 1, 1, before); });
    // White drawn with green and blue masked off over a cleared target leaves (255, 0, 0, 255),
    // which shows both that the sprite was drawn and that the mask held for it.
    renderer()->setColorMask(true, false, false, true);
    s->visit(renderer(), AffineTransform::identity(), 0);
    renderer()->addCustom(0, [&] { renderer()->readPixels(16, 16, 1, 1, after); });
    rt->end();
    // Runs the queued commands now, without a frame. The mask goes back to full only afterwards,
    // so the sprite is drawn while the restricted one applies.
    renderer()->flush();
    renderer()->setColorMask(true, true, true, true);
    EXPECT_EQ((Px{before[0], before[1], before[2], before[3]}), (Px{0, 0, 0, 0}));
    EXPECT_EQ((Px{after[0], after[1], after[2], after[3]}), (Px{255, 0, 0, 255})) << "only red and alpha written";
    rt->release();
}

// Queued as 2, -1, 0, 0 and run by ascending z. The two at 0 must keep the order they were added
// in, which calls for a stable sort.
TEST_F(Pipeline, GlobalZOrderPlacesCustomCommandsAmongQuads) {
    std::vector<std::string> order;
    Renderer* r = renderer();
    r->addCustom(2, [&] { order.push_back("z2"); });
    r->addCustom(-1, [&] { order.push_back("z-1"); });
    r->addCustom(0, [&] { order.push_back("z0a"); });
    r->addCustom(0, [&] { order.push_back("z0b"); });
    r->render();
    EXPECT_EQ(order, (std::vector<std::string>{"z-1", "z0a", "z0b", "z2"}));
}

TEST_F(Pipeline, BatchesWhileTextureProgramAndBlendStayTheSame) {
    renderer()->setPartialRedraw(false);  // the draw calls of whole frames
    Texture2D* tex[4] = {solid(255, 0, 0, 255, 4, 4), solid(0, 255, 0, 255, 4, 4), solid(0, 0, 255, 255, 4, 4),
                         solid(255, 255, 0, 255, 4, 4)};
    for (auto* t : tex) t->retain();  // outlive the sprites removed below
    // 100 sprites in four runs of one texture each.
    for (int i = 0; i < 100; ++i) addSprite(tex[i / 25], 5.0f + (i % 25) * 8, 50.0f + (i / 25) * 8);
    frame();
    EXPECT_EQ(renderer()->getDrawCalls(), 4u);
    EXPECT_EQ(renderer()->getQuadsDrawn(), 100u);

    // Interleaved textures cannot batch.
    scene->removeAllChildren();
    // The same places as before, 4 pixel sprites 8 apart, so nothing overlaps. Even so the
    // renderer keeps the drawing order and doesn't gather equal textures: each change costs a draw
    // call.
    for (int i = 0; i < 100; ++i) addSprite(tex[i % 4], 5.0f + (i % 25) * 8, 50.0f + (i / 25) * 8);
    frame();
    EXPECT_EQ(renderer()->getDrawCalls(), 100u);

    // A run broken by a different blend function, and solid layers sharing the white texture.
    scene->removeAllChildren();
    for (int i = 0; i < 10; ++i) addSprite(tex[0], 5.0f + i * 8, 50)->setBlendFunc(i == 5 ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED);
    for (int i = 0; i < 3; ++i) {
        auto* l = LayerColor::create(Color4B(0, 0, 0, 100), 10, 10);
        scene->addChild(l);
    }
    frame();
    EXPECT_EQ(renderer()->getDrawCalls(), 4u) << "5 + 1 + 4 sprites, then the layers in one";
    for (auto* t : tex) t->release();
}

// The blue layer covers x 200..300 and y 100..150. The veil comes after it and adds half white
// over what is there: over blue 0 becomes 128 and 255 stays 255, over black all three colours
// become 128. (305, 120) lies just right of the blue.
TEST_F(Pipeline, LayerColorFillsItsRectangleWithColourAndOpacity) {
    auto* l = LayerColor::create(Color4B(0, 0, 255, 255), 100, 50);
    l->setPosition(200, 100);
    scene->addChild(l);
    auto* veil = LayerColor::create(Color4B(255, 255, 255, 128));  // whole screen by default
    scene->addChild(veil);
    frame();
    EXPECT_TRUE(near(px(250, 120), Px{128, 128, 255, 255}, 2));
    EXPECT_TRUE(near(px(50, 50), Px{128, 128, 128, 255}, 2));
    EXPECT_TRUE(near(px(305, 120), Px{128, 128, 128, 255}, 2));
}

TEST_F(Pipeline, ShaderUniformsChangeTheOutput) {
    // Red carries the float uniform and blue the int one, so each can be read back on its own;
    // green is fixed at 0 and alpha at 1.
    const char* fsh = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform float u_gain;
uniform int u_blue;
void main() {
    vec4 c = v_fragmentColor * texture2D(u_texture, v_texCoord);
    gl_FragColor = vec4(c.r * u_gain, 0.0, float(u_blue) / 255.0, 1.0);
}
)";
    // Written into the test's folder, where the program is then looked up by its bare name. The
    // stream closes with the statement, before the file is read.
    std::ofstream(dir + "gain.fsh") << fsh;
    GLProgram* prog = GLProgram::createWithFragmentFilename("gain.fsh");
    ASSERT_NE(prog, nullptr);
    EXPECT_FALSE(prog->isFallback()) << prog->getLog();
    Texture2D* white = solid(255, 255, 255, 255, 20, 20);
    Sprite* a = addSprite(white, 100, 100);
    Sprite* b = addSprite(white, 200, 100);
    // Two states over one program and one texture. The values have to be kept per state and set
    // before each sprite's own draw; batching the two together would give both the same gain.
    a->setGLProgramState(GLProgramState::create(prog));
    b->setGLProgramState(GLProgramState::create(prog));
    a->getGLProgramState()->setUniformFloat("u_gain", 0.5f);
    a->getGLProgramState()->setUniformInt("u_blue", 0);
    b->getGLProgramState()->setUniformFloat("u_gain", 1.0f);
    b->getGLProgramState()->setUniformInt("u_blue", 255);
    frame();
    // A gain of 0.5 gives 127.5, about 128. After the change below, 0.25 gives 63.75, about 64.
    EXPECT_TRUE(near(px(100, 100), Px{128, 0, 0, 255}, 2));
    EXPECT_TRUE(near(px(200, 100), Px{255, 0, 255, 255}, 2));
    // Changed after a frame has already been drawn, so the state must send the new value again and
    // not rely on what the program last received.
    a->getGLProgramState()->setUniformFloat("u_gain", 0.25f);
    frame();
    EXPECT_TRUE(near(px(100, 100), Px{64, 0, 0, 255}, 2));
}

// A shader that is absent or doesn't compile still yields a program object, marked as fallback, so
// a caller can use it without a null check.
TEST_F(Pipeline, BrokenShaderLogsAndDrawsWithTheStandardProgram) {
    std::ofstream(dir + "broken.fsh") << "void main() { gl_FragColor = nonsense; }";
    // missing.vsh is not written anywhere in this test, and the fragment source uses an undeclared
    // name, so both halves of this program are bad.
    GLProgram* prog = GLProgram::createWithFilenames("missing.vsh", "broken.fsh");
    ASSERT_NE(prog, nullptr);
    EXPECT_TRUE(prog->isFallback());
    GLProgram* prog2 = GLProgram::createWithFragmentFilename("broken.fsh");
    EXPECT_TRUE(prog2->isFallback());
    // The log has to name the stage that failed.
    EXPECT_NE(prog2->getLog().find("fragment"), std::string::npos) << prog2->getLog();
    Sprite* s = addSprite(solid(0, 255, 0, 255, 20, 20), 100, 100);
    s->setGLProgramState(GLProgramState::create(prog2));
    // The standard program knows no such uniform; setting it must do no harm, and the sprite still
    // comes out plain green.
    s->getGLProgramState()->setUniformFloat("whatever", 1);
    frame();
    EXPECT_TRUE(near(px(100, 100), Px{0, 255, 0, 255}));
}

// A node that queues one custom command where it is drawn.
class CommandNode : public Node {
public:
    static CommandNode* create(std::function<void()> fn) {
        auto* n = createObject<CommandNode>();
        n->_fn = std::move(fn);
        return n;
    }
    // Runs while the scene is walked and merely queues the function; it is called later, when the
    // sorted commands are carried out. Every visit queues it again, so it runs once per drawn
    // frame. The transform and any children are ignored.
    void visit(Renderer* r, const AffineTransform&, uint32_t) override { r->addCustom(getGlobalZOrder(), _fn); }

private:
    std::function<void()> _fn;
};

TEST_F(Pipeline, HeadlessSwapReturnsWithTheFrameRasterized) {
    // Had the swap only flushed, frames would queue in the driver whenever
    // drawing outruns rasterizing, each holding its commands in memory.
    auto createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    auto syncAttrib = reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR"));
    auto destroySync = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    ASSERT_TRUE(createSync && syncAttrib && destroySync) << "EGL_KHR_fence_sync";
    // A frame that takes the rasterizer a while: many blended full-screen quads.
    Texture2D* veil = solid(40, 20, 10, 64, 960, 640);
    for (int i = 0; i < 200; ++i) addSprite(veil, 480, 320);
    // Needs the context current on this thread, which the fixture has set up by now.
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLSyncKHR fence = EGL_NO_SYNC_KHR;
    // A fence signals once the commands issued before it in the context have completed. Created
    // from inside the queue, it stands behind the quads; created before frame(), it would say
    // nothing about them.
    auto* marker = CommandNode::create([&] { fence = createSync(dpy, EGL_SYNC_FENCE_KHR, nullptr); });
    marker->setGlobalZOrder(1000);  // after every quad of the frame
    scene->addChild(marker);
    for (int round = 0; round < 3; ++round) {
        frame();
        ASSERT_NE(fence, EGL_NO_SYNC_KHR);
        EGLint status = 0;
        // This query doesn't wait. A signalled status therefore means the work was finished when
        // frame() returned, not that the test gave it time.
        ASSERT_TRUE(syncAttrib(dpy, fence, EGL_SYNC_STATUS_KHR, &status));
        EXPECT_EQ(status, EGL_SIGNALED_KHR) << "round " << round;
        destroySync(dpy, fence);
        // Cleared so that the check in the next round proves the marker ran again and isn't
        // looking at a destroyed handle.
        fence = EGL_NO_SYNC_KHR;
    }
}

TEST_F(Pipeline, CaptureWritesThePngOfTheDrawnFrame) {
    auto* bg = LayerColor::create(Color4B(0, 0, 255, 255));
    scene->addChild(bg);
    Sprite* s = Sprite::createWithTexture(solid(255, 0, 0, 255, 100, 100));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(0, 0);  // bottom-left corner of the screen
    scene->addChild(s);
    bool called = false, ok = false;
    std::string path;
    // The callback writes to locals by reference, so a frame has to answer it before the test
    // returns.
    captureScreen([&](bool o, const std::string& p) { called = true; ok = o; path = p; }, "GalleryImageName.png");
    EXPECT_FALSE(called) << "completes only after a frame is drawn";
    frame();
    // Here the answer has come by the time frame() returns. With the fixed step off, as in a later
    // test, it can take several frames.
    ASSERT_TRUE(called);
    EXPECT_TRUE(ok);
    EXPECT_EQ(path, dir + "GalleryImageName.png");
    Image img;
    ASSERT_TRUE(img.initWithFile(path));
    ASSERT_EQ(img.getWidth(), 960);
    ASSERT_EQ(img.getHeight(), 640);
    auto pix = [&](int x, int y) { const uint8_t* p = img.pixel(x, y); return Px{p[0], p[1], p[2], p[3]}; };
    // Image rows count from the top: file row 630 is screen row 640 - 1 - 630 = 9, inside the 100
    // pixel red square, while file row 10 is screen row 629, well above it.
    EXPECT_EQ(pix(10, 630), (Px{255, 0, 0, 255})) << "the screen's bottom-left is the file's last rows";
    EXPECT_EQ(pix(10, 10), (Px{0, 0, 255, 255}));
    EXPECT_EQ(pix(500, 630), (Px{0, 0, 255, 255}));

    // A second capture of a changed frame overwrites the file, and a sprite
    // made from it afterwards shows the new picture, not the cached old one.
    Sprite* first = Sprite::create(path);
    ASSERT_NE(first->getTexture(), nullptr);
    scene->addChild(first);
    // Hidden so the earlier picture doesn't appear in the second capture. It stays in the scene,
    // which keeps its texture alive; were that freed, a new texture could get the same address and
    // the comparison below would mean nothing.
    first->setVisible(false);
    bg->setColor(Color3B(0, 255, 0));
    called = false;
    captureScreen([&](bool o, const std::string&) { called = true; ok = o; }, "GalleryImageName.png");
    frame();
    ASSERT_TRUE(called && ok);
    Sprite* second = Sprite::create(path);
    EXPECT_NE(second->getTexture(), first->getTexture());
    // The background is green by now as well, so it has to go: the green read at the end can then
    // only come from the file.
    scene->removeAllChildren();
    second->setAnchorPoint(Vec2::ZERO);
    scene->addChild(second);
    frame();
    EXPECT_EQ(px(500, 320), (Px{0, 255, 0, 255}));
}

TEST_F(Pipeline, CaptureReportsFailureForAnUnwritableOrRefusedFile) {
    // ok starts out true, as do ok2 to ok4, so a false seen later was set by the callback.
    bool called = false, ok = true;
    std::filesystem::create_directories(dir + "ro");
    // Read and search permission without write: the folder can be entered, but no file created in
    // it.
    std::filesystem::permissions(dir + "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    captureScreen([&](bool o, const std::string&) { called = true; ok = o; }, "ro/shot.png");
    bool called2 = false, ok2 = true;
    // The name climbs out of the writable folder. It must be refused with an answer of false, and
    // no file may appear there.
    captureScreen([&](bool o, const std::string&) { called2 = true; ok2 = o; }, "../escape.png");
    // A directory in the way fails even for a superuser, and so does a file
    // where the folder should be (root ignores permissions, not file types).
    std::filesystem::create_directories(dir + "taken.png");
    bool called3 = false, ok3 = true;
    captureScreen([&](bool o, const std::string&) { called3 = true; ok3 = o; }, "taken.png");
    std::ofstream(dir + "notadir") << "a file";
    bool called4 = false, ok4 = true;
    captureScreen([&](bool o, const std::string&) { called4 = true; ok4 = o; }, "notadir/shot.png");
    // One frame answers all four requests; a failure in one must not swallow the callbacks of the
    // others.
    frame();
    EXPECT_TRUE(called3);
    EXPECT_FALSE(ok3);
    EXPECT_TRUE(called4);
    EXPECT_FALSE(ok4) << "a file where the folder should be";
    // Made writable again before the test ends, so later work on the folder isn't hindered.
    std::filesystem::permissions(dir + "ro", std::filesystem::perms::owner_all);
    EXPECT_TRUE(called);
    EXPECT_TRUE(called2);
    // Root can write into the folder despite its permissions, so for root either outcome is
    // accepted.
    if (::geteuid() != 0) {
        EXPECT_FALSE(ok) << "read-only directory";
    }
    EXPECT_FALSE(ok2);
    EXPECT_FALSE(std::filesystem::exists(dir + "../escape.png"));
}

TEST_F(Pipeline, InRealTimeTheCaptureIsAnsweredAfterItsFileIsWrittenOffTheMainThread) {
    // With real time on, the file is written by a worker and frame() no longer waits for it,
    // unlike in the tests above.
    director()->setFixedStep(false);
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    int calls = 0;
    bool ok = false, fileThere = false;
    std::string path;
    captureScreen(
        [&](bool o, const std::string& p) {
            ++calls;
            ok = o;
            path = p;
            // Looked up inside the callback, since a check made after the loop couldn't tell
            // whether the file was there when the answer came.
            fileThere = std::filesystem::exists(p);
        },
        "GalleryImageName.png");
    // The callback arrives through the main thread's task queue, in the
    // first frame after the worker wrote the file.
    for (int i = 0; i < 600 && calls == 0; ++i) {
        frame();
        if (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fileThere) << "reported only once the file is complete";
    Image img;
    ASSERT_TRUE(img.initWithFile(path));
    // The screen is one colour, so any pixel would do and row order plays no part.
    EXPECT_EQ((Px{img.pixel(480, 320)[0], img.pixel(480, 320)[1], img.pixel(480, 320)[2], img.pixel(480, 320)[3]}),
              (Px{0, 0, 255, 255}));
    // A few more frames give a wrongly repeated answer the chance to show itself.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(calls, 1) << "answered once";
}

class ExactFit : public tt::test::RenderTest {
protected:
    // Against the design size of 960x640 this gives factors of 2 and 1.6875, unequal on purpose:
    // one factor for both axes would fail the checks.
    Size frameSize() const override { return Size(1920, 1080); }
};

TEST_F(ExactFit, DesignSpaceStretchesIndependentlyOnEachAxis) {
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(view->getScaleY(), 1080.0f / 640.0f);
    Sprite* s = Sprite::createWithTexture(solid(255, 0, 0, 255, 100, 100));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(480, 320);  // design centre: device x 960..1160, y 540..708.75
    scene->addChild(s);
    Sprite* corner = Sprite::createWithTexture(solid(0, 255, 0, 255, 10, 10));
    corner->setAnchorPoint(Vec2(1, 1));
    corner->setPosition(960, 640);  // top-right corner: device x 1900..1920, y 1063..1080
    scene->addChild(corner);
    frame();
    // The samples keep 2 to 3 pixels away from the edges, because the top edge at 708.75 cuts
    // through a pixel row. Scaling y by 2 as well would put the sprite's bottom at 640 and leave
    // this first sample black.
    EXPECT_EQ(px(962, 542), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(1157, 706), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(1163, 600), (Px{0, 0, 0, 255}));
    EXPECT_EQ(px(1000, 711), (Px{0, 0, 0, 255}));
    // The corner sprite starts at 950 * 2 = 1900 and 630 * 1.6875 = 1063.125, so 1901 is inside
    // and 1897 outside.
    EXPECT_EQ(px(1901, 1065), (Px{0, 255, 0, 255}));
    EXPECT_EQ(px(1897, 1065), (Px{0, 0, 0, 255}));

    // A capture has the frame's size, so a photo scaled by window size over
    // its size fills the design area.
    bool ok = false;
    std::string path;
    captureScreen([&](bool o, const std::string& p) { ok = o; path = p; }, "shot.png");
    frame();
    ASSERT_TRUE(ok);
    Image img;
    ASSERT_TRUE(img.initWithFile(path));
    EXPECT_EQ(img.getWidth(), 1920);
    EXPECT_EQ(img.getHeight(), 1080);
}

// Stands without the fixture, so it sets the writable path, view and scene itself. The null view
// has nothing to draw with, yet a frame must still run through.
TEST(NoGL, DrawingIsSkippedAndCapturesFail) {
    auto* fu = FileUtils::getInstance();
    std::string d = tt::test::freshDir();
    fu->setWritablePath(d);
    Director* dir = Director::getInstance();
    dir->setOpenGLView(GLView::createNull(Size(960, 640)));
    dir->runWithScene(Scene::create());
    bool called = false, ok = true;
    captureScreen([&](bool o, const std::string&) { called = true; ok = o; }, "x.png");
    // A single frame has to answer the request with false; left pending, it would keep its caller
    // waiting for a picture that cannot come.
    dir->mainLoop(1.0f / 30);
    EXPECT_TRUE(called);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(d + "x.png"));
    // The director is a singleton, so it is taken down here lest the next test inherit the null
    // view and this scene.
    Director::destroyInstance();
}

}  // namespace
