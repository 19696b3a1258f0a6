#pragma once
// Where the process's resident memory goes, for --stats. Linux only (reads
// /proc/self); elsewhere every figure is 0. Main thread only.
#include <cstddef>
#include <string>

namespace tt::host {

// Resident memory now, in KiB (one small read: cheap enough for every frame).
size_t residentKb();
// The high-water mark of resident memory (VmHWM), in KiB.
size_t peakResidentKb();

// One look at the resident memory, split by what holds it.
struct MemoryBreakdown {
    size_t residentKb = 0;
    size_t driverKb = 0;      // the GL driver's libraries (code and their relocated data): llvmpipe, LLVM, EGL
    size_t otherFilesKb = 0;  // every other mapped file: our program, the C and C++ libraries, SDL, ...
    size_t anonymousKb = 0;   // heap, large allocations, thread stacks
    size_t mallocUsedKb = 0;  // handed out by malloc (in llvmpipe GL textures are among it)
    size_t mallocFreeKb = 0;  // free inside malloc's heaps but still held (fragmentation)
    size_t texturesKb = 0;    // our live GL textures' storage
    size_t soundsKb = 0;      // decoded sound effects held by the audio backend
    int arenas = 0;           // malloc arenas in use (one per thread that allocated, up to the limit)
    int threads = 0;
};

// Reads /proc/self/smaps and malloc's own figures: a few milliseconds.
// Textures and sounds are the engine's own counts, passed in.
MemoryBreakdown takeMemoryBreakdown(size_t texturesBytes, size_t soundBytes);

// Follows the frames and keeps the breakdown of the frame that left the most
// resident. A breakdown is taken only when a frame passes the last one by a
// step, so a run pays for a few dozen of them.
class MemoryWatch {
public:
    static constexpr size_t kStepKb = 1024;

    // After a frame: its scene, and the textures and decoded sounds alive.
    void afterFrame(size_t frame, const std::string& scene, size_t texturesBytes, size_t soundBytes);

    size_t peakFrame() const { return _frame; }
    const std::string& peakScene() const { return _scene; }
    const MemoryBreakdown& atPeak() const { return _at; }

private:
    size_t _sampledKb = 0;  // resident when the last breakdown was taken
    size_t _frame = 0;
    std::string _scene;
    MemoryBreakdown _at;
};

}  // namespace tt::host
