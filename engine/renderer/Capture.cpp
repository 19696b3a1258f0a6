#include "engine/renderer/Capture.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/JobPool.h"
#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"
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
    std::string error;  // written by the encoder, logged on the main thread
};

// One grabbed frame on its way to its files: flipped, encoded and written on a
// worker thread, reported on the main thread.
struct Encoding {
    std::vector<Pending> batch;
    std::vector<uint8_t> pixels;  // GL rows, bottom-up
    int w = 0, h = 0;
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;  // the worker is done
    bool reported = false;  // the main thread has answered the callbacks

    void encode() {
        // GL rows run bottom-up; the screen is opaque whatever alpha says.
        std::vector<uint8_t> flipped(pixels.size());
        size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = &pixels[static_cast<size_t>(h - 1 - y) * row];
            uint8_t* dst = &flipped[static_cast<size_t>(y) * row];
            for (size_t i = 0; i < row; i += 4) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
                dst[i + 2] = src[i + 2];
                dst[i + 3] = 255;
            }
        }
        pixels.clear();
        pixels.shrink_to_fit();
        Image frame;
        std::vector<uint8_t> png;
        bool encoded = frame.initWithRawData(flipped.data(), w, h, true) && frame.encodePng(png);
        for (auto& p : batch) {
            if (p.done) continue;
            p.done = true;
            if (!encoded) {
                p.error = "captureScreen: reading the frame failed";
                continue;
            }
            std::string why;
            p.ok = FileUtils::getInstance()->writeDataToFile(png, p.path, why);
            if (!p.ok) p.error = why + "\ncaptureScreen: cannot write '" + p.path + "'";
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return finished; });
    }
};

std::vector<Pending> g_pending;   // waiting for a frame
std::vector<Pending> g_finished;  // failed at once, waiting to be reported
std::vector<std::shared_ptr<Encoding>> g_encoding;  // on a worker
unsigned g_grabbed = 0;

void logLines(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        if (nl > start) logWarning("%s", text.substr(start, nl - start).c_str());
        start = nl + 1;
    }
}

void report(Pending& p) {
    if (!p.error.empty()) logLines(p.error);
    // The next load of this name must see the new picture.
    if (p.ok) TextureCache::getInstance()->removeTextureForKey(p.path);
    Trace::event("capture").str("path", p.path).boolean("ok", p.ok).emit();
    if (p.cb) p.cb(p.ok, p.path);
}

// Main thread: answers an encoding's callbacks once.
void complete(const std::shared_ptr<Encoding>& e) {
    if (e->reported) return;
    e->reported = true;
    g_encoding.erase(std::remove(g_encoding.begin(), g_encoding.end(), e), g_encoding.end());
    for (auto& p : e->batch) report(p);
}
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

unsigned capturesGrabbed() { return g_grabbed; }

namespace detail {

bool hasPendingCaptures() { return !g_pending.empty() || !g_finished.empty(); }

bool hasPendingCaptures(CaptureOf what) {
    return std::any_of(g_pending.begin(), g_pending.end(), [what](const Pending& p) { return p.what == what; });
}

void performCaptures(GLView* view, Renderer* renderer, CaptureOf what) {
    std::vector<Pending> batch, later;
    for (auto& p : g_pending) (p.what == what ? batch : later).push_back(std::move(p));
    g_pending.swap(later);
    if (batch.empty()) return;
    bool haveGL = view && view->hasGL() && renderer;
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (haveGL) {
        w = static_cast<int>(view->getFrameSize().width);
        h = static_cast<int>(view->getFrameSize().height);
        Renderer::TargetState saved = renderer->getTarget();
        Renderer::TargetState t;
        t.fbo = 0;
        t.viewport = Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
        t.size = saved.size;
        renderer->setTarget(t);
        px = renderer->readPixels(0, 0, w, h);
        renderer->setTarget(saved);
    }
    bool wanted = false;
    for (auto& p : batch) {
        if (p.done) continue;
        if (!haveGL) {
            p.done = true;
            p.error = "captureScreen: no GL view, nothing captured";
        } else if (px.empty()) {
            p.done = true;
            p.error = "captureScreen: reading the frame failed";
        } else {
            wanted = true;
        }
    }
    if (!wanted) {
        for (auto& p : batch) g_finished.push_back(std::move(p));
        return;
    }
    ++g_grabbed;
    // Only the read-back stays on the main thread: the flip, the encoding and
    // the file go to a worker.
    auto e = std::make_shared<Encoding>();
    e->batch = std::move(batch);
    e->pixels = std::move(px);
    e->w = w;
    e->h = h;
    g_encoding.push_back(e);
    const bool fixedStep = Director::getInstance()->isFixedStep();
    JobPool::shared().post([e, fixedStep] {
        e->encode();
        // Real time: answered in the first frame after the file is written.
        // On the fixed step the frame itself waits for it (reportCaptures).
        if (!fixedStep) TaskQueue::getInstance()->post([e] { complete(e); });
    });
}

void reportCaptures() {
    std::vector<Pending> done;
    done.swap(g_finished);
    for (auto& p : done) report(p);
    // The fixed step answers in the frame that grabbed, as a simulated clock must.
    if (Director::getInstance()->isFixedStep()) {
        auto waiting = g_encoding;
        for (auto& e : waiting) {
            e->wait();
            complete(e);
        }
    }
}

}  // namespace detail
}  // namespace pb
