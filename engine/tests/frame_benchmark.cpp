/*
 * Measures the cost of an engine frame, first with no objects and then with 1000 updating ones
 * under one root, so the difference shows the price of the objects.
 */
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Time.h"

namespace {

class Mover : public engine::ComponentT<Mover> {
  public:
    float x = 0;
    void Update() override { x += engine::Time::DeltaTime(); }
};

void BM_EmptyFrame(benchmark::State& state) {
    engine::Engine engine;
    for (auto _ : state) engine.RunFrame();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithActiveObjects(benchmark::State& state) {
    engine::Engine engine;
    engine::GameObject* root = engine::GameObject::Create("Root");
    for (int i = 0; i < state.range(0); ++i)
        engine::GameObject::Create("O" + std::to_string(i), root)->AddComponent<Mover>();
    // Runs the first frame untimed, so one-time work such as starting components stays out of the
    // result.
    engine.RunFrame();
    for (auto _ : state) engine.RunFrame();
    // Counts one item per object and frame, which makes the reported rate one of object updates.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithActiveObjects)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
