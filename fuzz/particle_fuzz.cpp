// libFuzzer target: particle description text through the parser and a short
// simulation, without GL (see ParticleFuzzEntry.h).
#include "engine/base/Log.h"
#include "fuzz/ParticleFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        pb::setLogQuiet(true);
        return true;
    }();
    (void)ready;
    if (!ttfuzz::particleOne(data, size)) __builtin_trap();
    return 0;
}
