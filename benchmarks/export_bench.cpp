// The exports of saved runs on a maximum-size report (100 trials of 256 events): JUnit XML and
// the HTML page, rendering alone (loading is the report reader's benchmark).

#include <benchmark/benchmark.h>

#include "max_report.hpp"
#include "model/evaluate.hpp"
#include "report/junit.hpp"
#include "report/view.hpp"

namespace {

using namespace tavrik;

using Reports = std::vector<report::NamedReport>;

// Every trial passes: the JUnit test cases are one line each.
const Reports& passing() {
  static const Reports reports{
      {"max.json", "max.json", benchmarks::make_report(model::MAX_TRIAL_EVENTS)}};
  return reports;
}

// The same evidence without a fresh reading: every trial fails and lists its 256 events.
const Reports& failing() {
  static const Reports reports = [] {
    model::Report r = benchmarks::make_report(model::MAX_TRIAL_EVENTS);
    r.passed = 0;
    r.failed = 100;
    r.outcome = model::Outcome::Fail;
    for (model::Trial& t : r.trials) {
      for (model::Event& e : t.events) {
        if (e.kind == model::EventKind::Fresh) {
          e.kind = model::EventKind::Stale;
        }
      }
      model::evaluate_trial(t, r.case_);
    }
    return Reports{{"max.json", "max.json", r}};
  }();
  return reports;
}

void render(benchmark::State& state, std::string (*renderer)(const Reports&),
            const Reports& reports) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string document = renderer(reports);
    bytes = document.size();
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["document_bytes"] = static_cast<double>(bytes);
}

void BM_JunitPassing(benchmark::State& state) { render(state, report::render_junit, passing()); }
void BM_JunitFailing(benchmark::State& state) { render(state, report::render_junit, failing()); }
void BM_ViewPassing(benchmark::State& state) { render(state, report::render_view, passing()); }
void BM_ViewFailing(benchmark::State& state) { render(state, report::render_view, failing()); }

BENCHMARK(BM_JunitPassing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JunitFailing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPassing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewFailing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
