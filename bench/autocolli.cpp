// Time of the automatic collision pass for N moving bricks: each brick has
// one sphere that both attacks and senses, and moves a step per frame along
// a circle, so some pairs meet and most are rejected by their boxes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

namespace {

struct World {
  std::unique_ptr<VKGame> game;
  std::vector<VKBrick *> bricks;
  int frame = 0;

  explicit World(int n) {
    vkObjWizard.Load();
    game = std::make_unique<VKGame>();
    VKPrim::AddDefaultPrimChecks();
    game->m_pRoot = new VKBrick;
    game->m_pRoot->m_nFlags = 0x32;
    int side = (int)std::ceil(std::sqrt((float)n));
    for (int i = 0; i < n; i++) {
      auto *b = new VKBrick;
      b->m_nFlags = 0x832;
      b->mtx.m_Value.t = VKVect{(float)(i % side) * 3.0f, 0.0f, (float)(i / side) * 3.0f, 0.0f};
      auto *s = new VKPrimSphere;
      s->r = 1.0f;
      s->m_AttackGroup = 2;
      s->m_SensorGroup = 2;
      b->AddClonePrim(s);
      game->m_pRoot->AddChildLast(b);
      bricks.push_back(b);
    }
  }
  ~World() { VKBrick::DeleteTree(game->m_pRoot); }

  // One frame: the previous placements kept, every brick moved, the pass.
  void Frame() {
    frame++;
    for (size_t i = 0; i < bricks.size(); i++) {
      VKBrick *b = bricks[i];
      b->SetOldMatrix(nullptr);
      float a = (float)(frame + (int)i) * 0.3f;
      b->mtx.m_Value.t.x += std::cos(a) * 0.8f;
      b->mtx.m_Value.t.z += std::sin(a) * 0.8f;
      b->InvalidatePos(0);
    }
    game->CheckAutoCollision();
  }
};

void BM_AutoCollisionPass(benchmark::State &state) {
  World world((int)state.range(0));
  int64_t reported = 0;
  for (auto _ : state) {
    world.Frame();
    reported += world.game->m_AutoColliCount;
  }
  state.counters["collisions/frame"] =
      benchmark::Counter((double)reported / (double)(state.iterations() ? state.iterations() : 1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AutoCollisionPass)->Arg(16)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
