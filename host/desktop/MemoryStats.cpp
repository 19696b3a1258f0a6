/*
 * Reads the process's memory use from /proc and the allocator, and keeps a breakdown from the
 * frame where it was largest. A cheap resident-size reading is made after each frame; the costly
 * walk over all mappings runs only when that figure has grown enough. Failed reads give zeros
 * rather than errors.
 */
#include "host/desktop/MemoryStats.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tt::host {

namespace {

// Libraries that come with the GL driver (llvmpipe compiles its shaders with
// LLVM, which brings z3 along).
bool isDriverLibrary(const char* path) {
    static const char* const kParts[] = {"libLLVM", "libgallium", "_dri.so", "libEGL", "libGLES", "libglapi",
                                         "libGLdispatch", "libGLX", "libz3"};
    // Only the file name is matched, so a directory called libLLVM does not make its contents
    // driver libraries.
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char* p : kParts)
        if (std::strstr(base, p)) return true;
    return false;
}

// "Threads:" of /proc/self/status, or a KiB figure such as "VmHWM:".
size_t statusField(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    size_t value = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0) {
            // strtoull skips the padding and stops at the unit: "VmHWM:   12345 kB" gives 12345.
            value = std::strtoull(line + n, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
int countArenas() {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    if (!f) return 0;
    const bool ok = malloc_info(0, f) == 0;
    // The stream must be closed before text is read, since open_memstream settles the buffer and
    // size only on flush or close.
    std::fclose(f);
    int arenas = 0;
    if (ok && text)
        for (const char* p = text; (p = std::strstr(p, "<heap nr=")); ++p) ++arenas;
    std::free(text);
    return arenas;
}
#endif

}  // namespace

size_t residentKb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const bool ok = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    // statm counts pages: 2500 pages of 4096 bytes are 10000 KiB.
    return ok ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

size_t peakResidentKb() { return statusField("VmHWM:"); }

MemoryBreakdown takeMemoryBreakdown(size_t texturesBytes, size_t soundBytes) {
    MemoryBreakdown b;
    b.texturesKb = texturesBytes / 1024;
    b.soundsKb = soundBytes / 1024;
    b.threads = static_cast<int>(statusField("Threads:"));
    if (std::FILE* f = std::fopen("/proc/self/smaps", "r")) {
        char line[4096];
        enum { Anonymous, Driver, OtherFile } kind = Anonymous;
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long from, to;
            int pathAt = 0;
            // A mapping's header: "from-to perms offset dev inode   path".
            if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %n", &from, &to, &pathAt) == 2 && pathAt > 0) {
                char* path = line + pathAt;
                path[std::strcspn(path, "\n")] = 0;
                // kind holds for the lines up to the next header, so each Rss figure goes to its
                // own mapping. An empty path or a bracketed one such as [heap] counts as
                // anonymous.
                kind = path[0] != '/' ? Anonymous : isDriverLibrary(path) ? Driver : OtherFile;
                continue;
            }
            if (std::strncmp(line, "Rss:", 4) != 0) continue;
            const size_t kb = std::strtoull(line + 4, nullptr, 10);
            b.residentKb += kb;
            (kind == Driver ? b.driverKb : kind == OtherFile ? b.otherFilesKb : b.anonymousKb) += kb;
        }
        std::fclose(f);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 m = mallinfo2();
    // Blocks that malloc mapped separately are in hblkhd, not in uordblks, so both are added.
    b.mallocUsedKb = (m.uordblks + m.hblkhd) / 1024;
    b.mallocFreeKb = m.fordblks / 1024;
    b.arenas = countArenas();
#endif
    return b;
}

void MemoryWatch::afterFrame(size_t frame, const std::string& scene, size_t texturesBytes, size_t soundBytes) {
    const size_t now = residentKb();
    // The first call samples whatever the size; after that, growth of less than kStepKb since the
    // last sample is skipped.
    if (now < _sampledKb + kStepKb && _sampledKb > 0) return;
    const MemoryBreakdown b = takeMemoryBreakdown(texturesBytes, soundBytes);
    _sampledKb = now;
    // The sample still moves the threshold above, but a breakdown smaller than the stored one does
    // not replace it or its frame and scene.
    if (b.residentKb < _at.residentKb) return;
    _at = b;
    _frame = frame;
    _scene = scene;
}

}  // namespace tt::host
