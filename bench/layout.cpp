// Layout loading cost for layouts of a few hundred nodes: decoding alone
// (the checked parse of the file) and the whole tree built as engine nodes,
// plus a timeline step writing one track per node.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/engine/layout/CsbWriter.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/layout/LayoutFile.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"

namespace {

// A tree like a scene layout: groups of eight plain nodes under a root, each
// node keyed for position in one animation.
std::vector<uint8_t> makeLayout(int nodes) {
    tt::test::CsbWriter w;
    w.node({.name = "root", .w = 960, .h = 640});
    int group = 0;
    for (int i = 1; i < nodes; ++i) {
        tt::test::CsbWriter::NodeDef d;
        if ((i - 1) % 8 == 0) {
            d.parent = 0;
            group = i;
            d.name = "group" + std::to_string(i);
        } else {
            d.parent = group;
            d.name = "item" + std::to_string(i);
        }
        d.x = float(i % 960);
        d.y = float(i % 640);
        d.z = i % 3;
        w.node(d);
    }
    w.animation("come", 0, 60);
    for (int i = 1; i < nodes; ++i) {
        if ((i - 1) % 8 == 0) continue;
        int g = ((i - 1) / 8) * 8 + 1;
        w.track("group" + std::to_string(g) + "/item" + std::to_string(i), 0).keys = {
            tt::test::CsbWriter::key(0, 0, 0), tt::test::CsbWriter::key(60, 100, 50, 0, 12)};
    }
    return w.bytes();
}

void BM_Decode(benchmark::State& state) {
    pb::setLogQuiet(true);
    const auto bytes = makeLayout(int(state.range(0)));
    for (auto _ : state) {
        auto file = pb::layout::decode(bytes, "bench.csb", nullptr);
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["ns_per_node"] = benchmark::Counter(double(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_CreateNode(benchmark::State& state) {
    pb::setLogQuiet(true);
    const auto bytes = makeLayout(int(state.range(0)));
    for (auto _ : state) {
        pb::AutoreleasePool pool;
        pb::Node* n = pb::LayoutLoader::createNodeFromData(bytes.data(), bytes.size(), "bench.csb");
        benchmark::DoNotOptimize(n);
    }
}

void BM_TimelineStep(benchmark::State& state) {
    pb::setLogQuiet(true);
    const auto bytes = makeLayout(int(state.range(0)));
    pb::AutoreleasePool pool;
    pb::Node* root = pb::LayoutLoader::createNodeFromData(bytes.data(), bytes.size(), "bench.csb");
    pb::Timeline* tl = pb::LayoutLoader::createTimelineFromData(bytes.data(), bytes.size(), "bench.csb");
    tl->startWithTarget(root);
    tl->play("come", true);
    for (auto _ : state) tl->step(1.0f / 30);
}

}  // namespace

BENCHMARK(BM_Decode)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNode)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineStep)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
