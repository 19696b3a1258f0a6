// libFuzzer target: any start-list text parses within its limits.
#include "fuzz/PromoFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ttfuzz::startListOne(data, size)) __builtin_trap();
    return 0;
}
