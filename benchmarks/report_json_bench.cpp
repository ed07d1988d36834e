// Report text throughput: our writer and typed reader on a maximum-size report (100 trials of
// 256 events) and on a text of about 4 MiB, against a general JSON library on the same bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "max_report.hpp"
#include "report/report_json.hpp"

namespace {

using namespace tavrik;
using benchmarks::make_report;

const model::Report& max_report() {
  static const model::Report r = make_report(model::MAX_TRIAL_EVENTS);
  return r;
}

// The reader has no event limit of its own, so the 4 MiB text simply holds longer trials.
const model::Report& large_report() {
  static const model::Report r = [] {
    std::size_t events = 256;
    while (report::write_report_text(make_report(events + 16)).size() <= (4u << 20)) {
      events += 16;
    }
    return make_report(events);
  }();
  return r;
}

const std::string& text_of(const model::Report& r) {
  static std::string max_text = report::write_report_text(max_report());
  static std::string large_text = report::write_report_text(large_report());
  return &r == &max_report() ? max_text : large_text;
}

void write(benchmark::State& state, const model::Report& r) {
  const std::size_t bytes = text_of(r).size();
  for (auto _ : state) {
    const std::string text = report::write_report_text(r);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void read(benchmark::State& state, const model::Report& r) {
  const std::string& text = text_of(r);
  for (auto _ : state) {
    auto parsed = report::parse_report_text(text);
    if (!parsed) {
      state.SkipWithError(parsed.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(parsed.value().trials.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void yardstick_parse(benchmark::State& state, const model::Report& r) {
  const std::string& text = text_of(r);
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void yardstick_dump(benchmark::State& state, const model::Report& r) {
  const std::string& text = text_of(r);
  const auto doc = nlohmann::ordered_json::parse(text);
  for (auto _ : state) {
    std::string out = doc.dump(2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_WriteMaxReport(benchmark::State& s) { write(s, max_report()); }
void BM_ReadMaxReport(benchmark::State& s) { read(s, max_report()); }
void BM_YardstickParseMaxReport(benchmark::State& s) { yardstick_parse(s, max_report()); }
void BM_YardstickDumpMaxReport(benchmark::State& s) { yardstick_dump(s, max_report()); }
void BM_Write4MiB(benchmark::State& s) { write(s, large_report()); }
void BM_Read4MiB(benchmark::State& s) { read(s, large_report()); }
void BM_YardstickParse4MiB(benchmark::State& s) { yardstick_parse(s, large_report()); }
void BM_YardstickDump4MiB(benchmark::State& s) { yardstick_dump(s, large_report()); }

BENCHMARK(BM_WriteMaxReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMaxReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickParseMaxReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickDumpMaxReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickParse4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickDump4MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
