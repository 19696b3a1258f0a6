// libFuzzer target: downloaded picture bytes through the PNG decoder, its size
// limits and diagnostics (see ImageFuzzEntry.h).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "fuzz/ImageFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = [] {
        pb::setLogQuiet(true);
        auto dir = std::filesystem::temp_directory_path() / "pb-image-fuzz";
        std::filesystem::create_directories(dir);
        // One file per process: parallel jobs must not share it.
        return (dir / ("input-" + std::to_string(::getpid()) + ".png")).string();
    }();
    if (!ttfuzz::imageOne(data, size, scratch)) __builtin_trap();
    return 0;
}
