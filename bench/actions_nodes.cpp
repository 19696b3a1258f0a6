// 10,000 nodes, each running forever a move and its reverse: CPU time of one
// frame's action update, and of computing every node's world transform.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

using namespace pb;

namespace {

// Measures the engine's bookkeeping for many moving nodes, with no view set and nothing drawn. A
// World builds the scene by hand on the Director's action manager and scheduler; frame() advances
// the actions, and transforms() then walks the nodes. The three benchmarks time the first step,
// the second, and both together. Each needs its own World, since the destructor takes down the
// Director that all of them use.
constexpr int kNodes = 10000;
constexpr float kDt = 1.0f / 30;

struct World {
    Scene* scene = nullptr;
    std::vector<Node*> nodes;
    ActionManager* am = nullptr;
    Scheduler* sched = nullptr;

    World() {
        Director* d = Director::getInstance();
        am = d->getActionManager();
        sched = d->getScheduler();
        scene = Scene::create();
        // This reference keeps the tree alive when the pool is cleared below; the destructor gives
        // it back.
        scene->retain();
        scene->onEnter();
        Layer* layer = Layer::create();
        scene->addChild(layer);
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            Node* n = Node::create();
            n->setContentSize(Size(40, 40));
            n->setAnchorPoint(Vec2(0.5f, 0.5f));
            // Rows of 100: node 250 is in column 50 of row 2, at (480, 12.8).
            n->setPosition(static_cast<float>(i % 100) * 9.6f, static_cast<float>(i / 100) * 6.4f);
            n->setRotation(static_cast<float>(i % 360));
            n->setScale(1.0f + (i % 7) * 0.1f);
            layer->addChild(n);
            // Different lengths so the nodes are out of phase.
            auto* move = MoveBy::create(0.25 + (i % 10) * 0.05, Vec2(7, 3));
            // Node 3 moves for 0.4 s each way, so its cycle takes 0.8 s, or 24 frames of kDt.
            n->runAction(RepeatForever::create(Sequence::create(move, move->reverse(), nullptr)));
            nodes.push_back(n);
        }
        PoolManager::getInstance()->currentPool()->clear();
    }
    ~World() {
        scene->onExit();
        scene->cleanup();
        scene->release();
        PoolManager::getInstance()->currentPool()->clear();
        // The Director goes last, because am and sched were obtained from it.
        Director::destroyInstance();
    }
    void frame() {
        am->beginFrame();
        sched->beginFrame();
        sched->update(kDt);
    }
    float transforms() {
        float sum = 0;
        for (Node* n : nodes) {
            AffineTransform t = n->getNodeToWorldAffineTransform();
            // Adding both offsets makes the result depend on every transform, so the compiler
            // cannot drop the work.
            sum += t.tx + t.ty;
        }
        return sum;
    }
};

void BM_ActionUpdate(benchmark::State& state) {
    World w;
    for (auto _ : state) w.frame();
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.counters["actions"] = static_cast<double>(w.am->getNumberOfRunningActions());
}
BENCHMARK(BM_ActionUpdate)->Unit(benchmark::kMicrosecond);

// After each update every node's transform is dirty: this is the cost a frame pays.
void BM_WorldTransforms(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        // The move is needed before each pass but must not count towards its time.
        state.PauseTiming();
        w.frame();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.transforms());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_WorldTransforms)->Unit(benchmark::kMicrosecond);

void BM_UpdateAndTransforms(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.frame();
        benchmark::DoNotOptimize(w.transforms());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UpdateAndTransforms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
