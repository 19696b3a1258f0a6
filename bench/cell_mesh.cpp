// Whether drawing only a picture's non-empty cells pays for its extra
// vertices, by the size the picture has on screen: COPIES copies of a compiled
// picture, turned or upright, drawn through its cells and as one quad (the
// same pixels without a table), in interleaved rounds, timed by the main
// thread's CPU. Run with LP_NUM_THREADS=0 so that rasterising is counted too.
//   bench_cell_mesh [PICTURE] [COPIES] [FRAMES] [ROUNDS]
// PICTURE: a compiled picture (default: the curtain of the built assets).
//   bench_cell_mesh --stage cells|quad [FRAMES]
// the activities' stage (a room and two swaying curtains) alone, for an
// instruction profiler: valgrind --tool=callgrind --toggle-collect='*stageFrames*'.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace pb;

namespace {

// Compares the cost of two textures made from the same pixels, one carrying a cell table and one
// without. In the default mode main loads the picture, then for each turn and size buildScene lays
// out the copies and timeFrames runs them through the Director, first with cells, then whole. The
// stage mode measures a single variant in a fixed scene instead. Both modes share the Director's
// running scene, so only one scene is timed at a time, and textures and view have to outlast it.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Copies in a grid over the screen, each `side` target units across.
Scene* buildScene(Texture2D* tex, int copies, float side, float degrees) {
    Scene* scene = Scene::create();
    // The longer side of the picture becomes `side`: a 400x800 picture at side 160 is scaled by
    // 0.2.
    const float scale = side / std::max(tex->getContentSize().width, tex->getContentSize().height);
    // The factor 1.5 matches the 3:2 screen: 40 copies give ceil(sqrt(60)) = 8 columns.
    const int across = std::max(1, static_cast<int>(std::ceil(std::sqrt(copies * 1.5))));
    for (int i = 0; i < copies; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        // Both i / across and copies / across are integer divisions. With 40 copies in 8 columns,
        // columns are 110 apart and rows 560 / 6 = 93.3 apart, so the last copy (column 7, row 4)
        // lands at about (810, 413).
        s->setPosition(40 + (i % across) * 880.0f / across, 40 + (i / across) * 560.0f / (copies / across + 1));
        s->setScale(scale);
        s->setRotation(degrees);
        scene->addChild(s);
    }
    return scene;
}

// Main-thread CPU ms a frame.
double timeFrames(Director* d, int frames) {
    // One frame runs before the clock starts, so that entering the scene and its first draw are
    // not counted; glFinish keeps its leftover GL work out as well.
    d->mainLoop(1.0f / 30);
    glFinish();
    const double t0 = threadCpuMs();
    for (int i = 0; i < frames; ++i) {
        d->mainLoop(1.0f / 30);
        // Waiting in each frame keeps its GL work inside the measured span rather than letting it
        // pile up past the end.
        glFinish();
    }
    // The mean needs frames to be at least 1.
    return (threadCpuMs() - t0) / frames;
}

// The stage of the activities: a full-screen room and the two curtains,
// swaying 1.5 degrees, drawn through their cells or as one quad each.
__attribute__((noinline)) double stageFrames(Director* d, int frames) { return timeFrames(d, frames); }

// Returns the process exit code: 1 when the view or a picture cannot be had, 0 after printing the
// result.
int stage(bool cellsOn, int frames) {
    GLViewEGL* view = GLViewEGL::create(Size(960, 640));
    if (!view) return 1;
    view->retain();
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    auto load = [&](const std::string& name) -> Texture2D* {
        Image img;
        if (!img.initWithFile(std::string(TT_BINARY_DIR) + "/assets/" + name, Image::Origin::CompiledAssets)) return nullptr;
        // The image brings its cell table along here, while the call below passes only pixels and
        // size, so that texture is drawn as one quad.
        if (cellsOn) return Texture2D::createWithImage(img);
        Texture2D* t = Texture2D::createWithData(img.getData().data(), img.getWidth(), img.getHeight(), true);
        return t;
    };
    Texture2D* room = load("level1/room.png");
    Texture2D* side = load("curtains/side.png");
    if (!room || !side) {
        std::fprintf(stderr, "no room or curtain picture in the built assets\n");
        return 1;
    }
    Scene* scene = Scene::create();
    Sprite* back = Sprite::createWithTexture(room);
    back->setPosition(480, 320);
    scene->addChild(back);
    for (int k = 0; k < 2; ++k) {
        Sprite* s = Sprite::createWithTexture(side);
        // Anchored at the top left corner, the curtain hangs from a point 10 units above the
        // screen and 12 beyond its side edge, and turns about that point.
        s->setAnchorPoint(Vec2(0, 1));
        s->setPosition(k ? 972 : -12, 650);
        // The negative x scale mirrors the same picture for the right side, so it extends
        // leftwards from its anchor; the turn changes sign to match.
        s->setScale(k ? -1.0f : 1.0f, 1.0f);
        s->setRotation(k ? -1.5f : 1.5f);
        s->setColor(Color3B(255, 123, 123));
        scene->addChild(s);
    }
    d->runWithScene(scene);
    const double ms = stageFrames(d, frames);
    std::printf("stage, %s: %.3f ms of main-thread CPU a frame\n", cellsOn ? "cells" : "one quad each", ms);
    Director::destroyInstance();
    view->end();
    view->release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Any word other than "cells", or none, selects the single quads.
    if (argc > 1 && std::string(argv[1]) == "--stage")
        return stage(argc > 2 && std::string(argv[2]) == "cells", argc > 3 ? std::atoi(argv[3]) : 30);
    const std::string file = argc > 1 ? argv[1] : std::string(TT_BINARY_DIR) + "/assets/curtains/side.png";
    const int copies = argc > 2 ? std::atoi(argv[2]) : 40;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 10;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    GLViewEGL* view = GLViewEGL::create(Size(960, 640));
    if (!view) {
        std::fprintf(stderr, "no EGL context\n");
        return 1;
    }
    view->retain();
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::EXACT_FIT);
    Image img;
    // Without a cell table both textures would draw alike and there would be nothing to compare.
    if (!img.initWithFile(file, Image::Origin::CompiledAssets) || img.getCells().empty()) {
        std::fprintf(stderr, "%s: not a compiled picture with a cell table\n", file.c_str());
        return 1;
    }
    Texture2D* cells = Texture2D::createWithImage(img);
    Texture2D* whole = Texture2D::createWithData(img.getData().data(), img.getWidth(), img.getHeight(), true);
    if (!cells || !whole || cells->isTrimmed()) {
        std::fprintf(stderr, "%s: cannot compare (a cut-out picture?)\n", file.c_str());
        return 1;
    }
    // Both textures are used by one scene after another, so they need a reference that does not
    // depend on the sprites of the scene being replaced.
    cells->retain();
    whole->retain();
    const float full = float(img.getWidth()) * img.getHeight();
    std::printf("%s: %dx%d, %zu upright parts (%.0f%% of it), turned mesh %zu pieces and %zu opaque rectangles (edges %.0f px; blended: %zu pieces, edges %.0f px) (%.0f%%); %d copies\n",
                file.c_str(), img.getWidth(), img.getHeight(), cells->getCellParts().size(),
                100 * [&] {
                    // Share of the picture covered by upright parts: parts of 100x50 and 60x50 in
                    // a 200x100 picture make 8000 / 20000, printed as 40%.
                    float a = 0;
                    for (const PicturePart& p : cells->getCellParts()) a += p.rect.size.width * p.rect.size.height;
                    return a / full;
                }(),
                cells->getTurnedCellMesh(true).pieces.size(), cells->getTurnedCellMesh(true).opaque.size(),
                cells->getTurnedCellMesh(true).edges, cells->getTurnedCellMesh(false).pieces.size(),
                cells->getTurnedCellMesh(false).edges,
                100 * (cells->getTurnedCellMesh(true).area + cells->getTurnedCellMesh(true).opaqueArea) / full, copies);
    std::printf("%8s %8s %12s %12s %12s %8s\n", "turn", "side", "px a copy", "cells ms", "quad ms", "ratio");
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setFixedStep(true);
    for (float degrees : {0.0f, 1.5f, 20.0f})
        for (float side : {640.0f, 320.0f, 160.0f, 80.0f, 40.0f, 20.0f}) {
            std::vector<double> ratio;
            double cellMs = 0, quadMs = 0;
            for (int r = 0; r < rounds; ++r) {
                double t[2];
                // k = 0 draws the cells and k = 1 the whole quad. Running them back to back in
                // each round lets a slow drift in machine load fall on both alike.
                for (int k = 0; k < 2; ++k) {
                    Scene* scene = buildScene(k ? whole : cells, copies, side, degrees);
                    // Only the very first scene starts the Director; every later one replaces its
                    // predecessor.
                    if (d->getRunningScene()) d->replaceScene(scene);
                    else d->runWithScene(scene);
                    t[k] = timeFrames(d, frames);
                }
                cellMs += t[0] / rounds;
                quadMs += t[1] / rounds;
                // Each round yields its own ratio, and below 1 the cells were cheaper.
                ratio.push_back(t[0] / t[1]);
            }
            // Sorted for the median, which a single disturbed round shifts less than a mean. Of 3
            // rounds it takes the second, of 4 the third; rounds must be at least 1 for the index
            // to exist.
            std::sort(ratio.begin(), ratio.end());
            const float scale = side / std::max(img.getWidth(), img.getHeight());
            // The pixel column counts a copy's full rectangle, empty cells included: 400x800 at
            // side 160 gives 320000 * 0.04 = 12800. The two times are means over the rounds, so
            // their quotient can differ from the median ratio beside them.
            std::printf("%8.0f %8.0f %12.0f %12.3f %12.3f %8.2f\n", degrees, side, full * scale * scale, cellMs, quadMs,
                        ratio[ratio.size() / 2]);
        }
    Director::destroyInstance();
    // The textures are released after the Director and its scene are gone, but before the view
    // ends, while there is still a GL context to delete them in.
    cells->release();
    whole->release();
    view->end();
    view->release();
    return 0;
}
