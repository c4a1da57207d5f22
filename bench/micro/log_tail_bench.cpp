// The tail takes every piece of a game's error output, for hours: its writes must cost next to
// nothing whatever the size of the pieces.
#include <benchmark/benchmark.h>

#include <string>

#include "horizon/log_tail.h"

namespace {

// Pieces of the given size, as the pipe hands them over: short log lines up to full pipe reads.
void BM_LogTailWrite(benchmark::State& state) {
  const std::string piece(static_cast<std::size_t>(state.range(0)), '#');
  zarnek::LogTail tail;
  for (auto _ : state) benchmark::DoNotOptimize(tail.write(piece));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogTailWrite)->Arg(80)->Arg(1024)->Arg(4096)->Arg(65536);

}  // namespace
