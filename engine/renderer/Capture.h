#pragma once
// Screen capture: after the current frame has been drawn (before it is shown)
// the frame buffer is written as a PNG into the writable directory, then the
// callback runs on the main thread with the outcome and the file's full path.
// Without GL, or when the file cannot be written, it reports false.
#include <functional>
#include <string>

namespace pb {

class GLView;
class Renderer;

using CaptureCallback = std::function<void(bool ok, const std::string& fullPath)>;

// Game: the game's frame, as the game's own captures see it. Screen: the
// frame as shown, with the director's overlay (the desktop host's screenshots).
enum class CaptureOf { Game, Screen };

// filename: relative to the writable directory (no ".."), or an absolute path.
// The frame is read on the main thread; encoding and writing run on a worker.
// In real time the callback comes in the first frame after the file is
// written; on the fixed step (tests, --fast) in the frame that was captured.
void captureScreen(CaptureCallback callback, const std::string& filename, CaptureOf what = CaptureOf::Game);
// Frames read back for a capture so far (statistics).
unsigned capturesGrabbed();

namespace detail {
// Called by the director's draw, before and after the overlay: grab the
// pending captures of that kind from the bound frame buffer (view null or
// without GL: they all fail) ...
void performCaptures(GLView* view, Renderer* renderer, CaptureOf what);
// ... and, after the frame is shown, report them.
void reportCaptures();
bool hasPendingCaptures();
// A capture of that kind waits for this frame.
bool hasPendingCaptures(CaptureOf what);
}  // namespace detail

}  // namespace pb
