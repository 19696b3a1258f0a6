#pragma once
// Frame statistics of a host run (--stats FILE), written as JSON at its end.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/Renderer.h"
#include "host/desktop/MemoryStats.h"

namespace tt::host {

// A frame's fill (pixels the quads covered, in millions) by how it was drawn:
// without blending, blended upright, blended turned.
struct FillKinds {
    double unblended = 0, blended = 0, turned = 0;
};

struct FrameStat {
    double ms = 0;          // wall time of the whole frame
    double cpuMs = 0;       // the main thread's CPU time in it (waits excluded)
    unsigned draws = 0;     // draw calls
    double fillMpx = 0;     // pixels the quads covered, in millions
    double fillDrawnMpx = 0;  // the part drawn (inside the damage)
    double damageMpx = 0;   // frame-buffer pixels redrawn
    bool drawnWhole = false;  // no partial redraw in this frame
    FillKinds fillKinds;
    size_t textures = 0;    // live textures after the frame
    size_t textureBytes = 0;
    bool capture = false;   // the frame read itself back for a capture
    size_t residentKb = 0;  // resident memory after the frame
    size_t soundBytes = 0;  // decoded sounds held after the frame
    std::string scene;      // layer class; "enter:" + class in the frame that entered it
};

// Fill by texture file, summed per scene (layer class) over its drawn frames.
using FillByScene = std::map<std::string, std::map<std::string, double>>;

// Sees every draw of a frame (Renderer::setDrawObserver) and sums its fill by
// kind; with a dump file, also writes each drawn frame's draws there, one
// line each in drawing order (picture, blend, program, quads and how many of
// them turned, fill in pixels, bounding box in design points).
class DrawWatch {
public:
    ~DrawWatch();
    // False, with the reason, when the file cannot be written.
    bool openDump(const std::string& path, std::string& why);
    void seen(const pb::Renderer::DrawSeen& draw);
    // The frame's fill by kind; a frame with draws goes to the dump under a
    // heading line with its number and scene.
    FillKinds endFrame(size_t frame, const std::string& scene);
    // Writes out and closes the dump (the host leaves without destructors).
    void closeDump();

private:
    FillKinds _frame;
    std::FILE* _dump = nullptr;
    std::string _lines;
};

// Adds one drawn frame's fill by texture (full paths; counted by file name).
void addFrameFill(FillByScene& into, const std::string& scene, const std::map<std::string, double>& byTexture);

// Per scene: frames, CPU ms (median, worst), the frame that entered it (worst),
// draw calls and fill (median, max, over the frames drawn; the fill of the whole
// list, the fill drawn inside the damage, the damaged area, the frames drawn
// whole, and the medians of the fill by kind), live textures and
// their MB (max), decoded sounds' MB (max), resident MB (max after a frame),
// the textures that fill the most (Mpx per drawn frame), and the frames that
// captured (count, worst wall and main-thread CPU ms); overall: peak memory
// with the breakdown of the frame that left the most resident, the CPU time of
// the whole process (every thread, the rasteriser's too), the time from the
// map's tap to activity 1's first frame, and the worst capture frame. Writes to
// file (opened at start-up, so a path that cannot be written fails the start)
// and closes it; false with the reason when the text did not all go out.
bool writeFrameStats(std::FILE* file, const std::vector<FrameStat>& frames, const MemoryWatch& memory,
                     const FillByScene& fill,
                     std::string& why);

}  // namespace tt::host
