// The status encoder runs for every poll of every open window, about once a second each.
#include <benchmark/benchmark.h>

#include <string>

#include "server/status_json.h"

namespace {

// A progress text as the window shows it while Horizon prepares the game.
const std::string progressText =
    "Сборка установлена в C:\\Users\\Игрок\\AppData\\Roaming\\Horizon\\profiles\\zarnek. "
    "Пакет скачан по HTTPS и проверен по SHA-256. Horizon готовит ресурсы из вашей Java Edition. "
    "При первом запуске это может занять несколько минут.";

// The longest outcome: a failed game with the whole 4096-byte tail of its error output, full of
// the characters that need escapes.
std::string failedGameText() {
  std::string text = "Откройте официальный лаунчер Horizon. Подробности в окне лаунчера. ";
  while (text.size() < 4096) text += "\tat <init>(\"Main.java\":12) & more\r\n";
  return text;
}

void BM_EncodeProgress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zarnek::encodeStatus(true, progressText));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(progressText.size()));
}
BENCHMARK(BM_EncodeProgress);

void BM_EncodeFailedGame(benchmark::State& state) {
  const std::string text = failedGameText();
  for (auto _ : state) benchmark::DoNotOptimize(zarnek::encodeStatus(false, text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_EncodeFailedGame);

}  // namespace
