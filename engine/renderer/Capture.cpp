#include "engine/renderer/Capture.h"

#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"

namespace pb {

namespace {
struct Pending {
    CaptureCallback cb;
    std::string path;
    CaptureOf what = CaptureOf::Game;
    bool done = false;
    bool ok = false;
};
std::vector<Pending> g_pending;   // waiting for a frame
std::vector<Pending> g_finished;  // written, waiting to be reported
}  // namespace

void captureScreen(CaptureCallback cb, const std::string& filename, CaptureOf what) {
    Pending p;
    p.cb = std::move(cb);
    p.what = what;
    if (!filename.empty() && filename[0] == '/') {
        p.path = filename;
    } else if (FileUtils::isSafeRelativeName(filename) && !filename.empty()) {
        p.path = FileUtils::getInstance()->getWritablePath() + filename;
    } else {
        logWarning("captureScreen: refusing file name '%s'", filename.c_str());
        p.done = true;  // reported as a failure after the next frame
    }
    g_pending.push_back(std::move(p));
    Director::getInstance()->requestDraw();  // the frame must be drawn to be captured
}

namespace detail {

bool hasPendingCaptures() { return !g_pending.empty() || !g_finished.empty(); }

void performCaptures(GLView* view, Renderer* renderer, CaptureOf what) {
    std::vector<Pending> batch, later;
    for (auto& p : g_pending) (p.what == what ? batch : later).push_back(std::move(p));
    g_pending.swap(later);
    if (batch.empty()) return;
    bool haveGL = view && view->hasGL() && renderer;
    Image frame;
    bool grabbed = false;
    if (haveGL) {
        int w = static_cast<int>(view->getFrameSize().width), h = static_cast<int>(view->getFrameSize().height);
        Renderer::TargetState saved = renderer->getTarget();
        Renderer::TargetState t;
        t.fbo = 0;
        t.viewport = Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
        t.size = saved.size;
        renderer->setTarget(t);
        std::vector<uint8_t> px = renderer->readPixels(0, 0, w, h);
        renderer->setTarget(saved);
        if (!px.empty()) {
            // GL rows run bottom-up; the screen is opaque whatever alpha says.
            std::vector<uint8_t> flipped(px.size());
            size_t row = static_cast<size_t>(w) * 4;
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = &px[static_cast<size_t>(h - 1 - y) * row];
                uint8_t* dst = &flipped[static_cast<size_t>(y) * row];
                for (size_t i = 0; i < row; i += 4) {
                    dst[i] = src[i];
                    dst[i + 1] = src[i + 1];
                    dst[i + 2] = src[i + 2];
                    dst[i + 3] = 255;
                }
            }
            grabbed = frame.initWithRawData(flipped.data(), w, h, true);
        }
    }
    std::vector<uint8_t> png;
    if (grabbed && !frame.encodePng(png)) grabbed = false;
    for (auto& p : batch) {
        if (!p.done) {
            p.done = true;
            if (!haveGL) {
                logWarning("captureScreen: no GL view, nothing captured");
            } else if (!grabbed) {
                logWarning("captureScreen: reading the frame failed");
            } else {
                p.ok = FileUtils::getInstance()->writeDataToFile(png, p.path);
                if (!p.ok) logWarning("captureScreen: cannot write '%s'", p.path.c_str());
                // The next load of this name must see the new picture.
                TextureCache::getInstance()->removeTextureForKey(p.path);
            }
        }
        Trace::event("capture").str("path", p.path).boolean("ok", p.ok).emit();
        g_finished.push_back(std::move(p));
    }
}

void reportCaptures() {
    std::vector<Pending> done;
    done.swap(g_finished);
    for (auto& p : done)
        if (p.cb) p.cb(p.ok, p.path);
}

}  // namespace detail
}  // namespace pb
