// Building and validating the whole command tree happens on every start.

#include <benchmark/benchmark.h>

#include <sstream>

#include "internal/cli/root.hpp"

namespace {

std::shared_ptr<cli::App> QuietApp(std::ostringstream& out) {
  auto app = std::make_shared<cli::App>();
  app->IO.Out = &out;
  app->IO.ErrOut = &out;
  return app;
}

void BM_RootDocAndValidate(benchmark::State& state) {
  std::ostringstream out;
  auto app = QuietApp(out);
  for (auto _ : state) {
    cli::CommandDoc root = cli::RootDoc(*app);
    auto errors = cli::Validate(root);
    benchmark::DoNotOptimize(errors);
  }
}
BENCHMARK(BM_RootDocAndValidate)->Unit(benchmark::kMicrosecond);

// What start-up does: documents, validation, commands, global flags.
void BM_NewRoot(benchmark::State& state) {
  std::ostringstream out;
  auto app = QuietApp(out);
  for (auto _ : state) {
    auto root = cli::NewRoot(app);
    benchmark::DoNotOptimize(root);
  }
}
BENCHMARK(BM_NewRoot)->Unit(benchmark::kMicrosecond);

// Start-up plus parsing and rendering the root's help page.
void BM_RootHelp(benchmark::State& state) {
  std::ostringstream out;
  auto app = QuietApp(out);
  for (auto _ : state) {
    auto root = cli::NewRoot(app);
    out.str("");
    auto result = root->Execute(korvel::Context::Background(), {"--help"});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RootHelp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
