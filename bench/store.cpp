// Key-value store throughput: durable sets (one synced transaction each) and
// gets (served from the in-memory copy).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/store/KeyValueStore.h"

namespace {

// The process id in the name gives each running process its own directory. Calling this again is
// harmless, since create_directories accepts a directory that already exists.
std::string benchDir() {
    auto d = std::filesystem::temp_directory_path() / ("tt-bench-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}

// Gives a benchmark a store that holds nothing from the one before. The old instance is destroyed
// before the file is removed, so the file is not deleted under a live store, and remove accepts a
// file that is not there yet.
pb::KeyValueStore* freshStore() {
    pb::KeyValueStore::destroyInstance();
    std::string d = benchDir();
    std::filesystem::remove(d + "/tinytown.sqlite");
    auto* s = pb::KeyValueStore::getInstance();
    s->setPath(d);
    return s;
}

const char* kKeys[] = {"soundState", "touchState", "adData", "useCase", "load", "show",
                       "HandPointerPosition", "rulesMetaResponce"};

void BM_SetInteger(benchmark::State& state) {
    auto* s = freshStore();
    int i = 0;
    // The modulus matches the eight entries of kKeys. Because i keeps rising, a key gets a new
    // value on each visit: the first key is given 0, then 8, then 16.
    for (auto _ : state) s->setIntegerForKey(kKeys[i % 8], i), ++i;
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because waiting for the disk costs almost no CPU time, so a rate based
// on CPU time would look far too high.
BENCHMARK(BM_SetInteger)->UseRealTime();

void BM_SetString(benchmark::State& state) {
    auto* s = freshStore();
    std::string text = "on=on|off=on|use=2|load=5|show=1|ids=a,b,c,d|img=http://example/x.png";
    int i = 0;
    // A distinct value each time: writing the value already stored commits no page.
    for (auto _ : state) s->setStringForKey(kKeys[i % 8], text + std::to_string(i)), ++i;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetString)->UseRealTime();

void BM_GetBool(benchmark::State& state) {
    auto* s = freshStore();
    s->setBoolForKey("touchState", true);
    // DoNotOptimize makes the result count as used; otherwise the compiler could drop work whose
    // result is ignored.
    for (auto _ : state) benchmark::DoNotOptimize(s->getBoolForKey("touchState", false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetBool);

void BM_GetString(benchmark::State& state) {
    auto* s = freshStore();
    s->setStringForKey("rulesMetaResponce", std::string(200, 'x'));
    for (auto _ : state) benchmark::DoNotOptimize(s->getStringForKey("rulesMetaResponce", "NULL"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetString);

// Reopening a store of 30 keys (launch cost, includes the integrity check).
void BM_Open(benchmark::State& state) {
    auto* s = freshStore();
    for (int i = 0; i < 30; ++i) s->setStringForKey("key" + std::to_string(i), "value");
    std::string d = benchDir();
    for (auto _ : state) {
        // Both the teardown and the reopening are inside the timed loop, while filling the 30 keys
        // is not.
        pb::KeyValueStore::destroyInstance();
        pb::KeyValueStore::getInstance()->setPath(d);
    }
}
BENCHMARK(BM_Open)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The store goes before its directory, so no live instance is left pointing at deleted files.
    pb::KeyValueStore::destroyInstance();
    std::filesystem::remove_all(benchDir());
    return 0;
}
