// Throughput of the hot matrix operations: products and vector transforms.
#include <benchmark/benchmark.h>

#include <vector>

#include "VK/vkmath.h"
#include "VK/vkquat.h"

namespace {

// Times matrix products, point transforms, building a rotation, and quaternion interpolation
// followed by conversion to a matrix. Turned and Points make fixed inputs before the timed loops,
// so their cost is not measured. The point benchmarks count points as items; the others count one
// item per pass.
VKMatrix Turned(float a) {
  VKMatrix m;
  m.MakeIdentity();
  m.SetRotation(a, 2 * a, 3 * a);
  m.t = VKVect{a, -a, 2 * a, 0};
  return m;
}

std::vector<VKVect> Points(int n) {
  std::vector<VKVect> v(n);
  // The remainder of -i is zero or negative, so z runs from 0 down to -12; i = 15 gives (15, 1,
  // -2, 1).
  for (int i = 0; i < n; ++i) v[i] = VKVect{(float)i, (float)(i % 7), (float)(-i % 13), 1};
  return v;
}

void BM_MatrixMultiply(benchmark::State &state) {
  VKMatrix a = Turned(0.3f), b = Turned(-0.7f), out;
  for (auto _ : state) {
    out.Multiply(a, b);
    // The inputs never change, so these two calls keep the compiler from dropping or merging the
    // repeated products.
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixMultiplyInPlace(benchmark::State &state) {
  VKMatrix a = Turned(0.3f), b = Turned(-0.7f);
  for (auto _ : state) {
    // The output is also the left operand, so each product depends on the one before it, unlike
    // the separate output above.
    a.Multiply(a, b);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiplyInPlace);

void BM_TrfPoints(benchmark::State &state) {
  VKMatrix m = Turned(0.5f);
  std::vector<VKVect> in = Points((int)state.range(0)), out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) m.Trf(in[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TrfPoints)->Arg(1024);

void BM_CurrentTrfPoints(benchmark::State &state) {
  // The matrix is made current once, outside the timing; the static transform in the loop takes no
  // matrix argument.
  Turned(0.5f).SetCurrent();
  std::vector<VKVect> in = Points((int)state.range(0)), out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) VKMatrix::CurrentTrfVertPos(in[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CurrentTrfPoints)->Arg(1024);

void BM_SetRotation(benchmark::State &state) {
  VKMatrix m;
  float a = 0.0f;
  for (auto _ : state) {
    m.SetRotation(a, a * 0.5f, -a);
    // A new angle on each pass keeps the rotation from being computed once and reused.
    a += 0.001f;
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRotation);

void BM_QuatInterpolateToMatrix(benchmark::State &state) {
  VKQuaternion a, b, r;
  a.FromRot(0.2f, 0.4f, 0.6f);
  b.FromRot(-0.5f, 1.0f, 0.1f);
  VKMatrix m;
  float t = 0.0f;
  for (auto _ : state) {
    r.Interpolate(a, b, t);
    r.ToMatrix(m, VKVect{});
    // The test sees t before the step, so the last pass before the reset to 0 uses a t slightly
    // above 1.
    t = t > 1.0f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuatInterpolateToMatrix);

}  // namespace

BENCHMARK_MAIN();
