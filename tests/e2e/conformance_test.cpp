// Every file of the two public conformance suites is refused by `compare` (as BEFORE or as
// AFTER, next to a valid demo report) and by `plan`, through the built binary: exit code 2,
// nothing on standard output, one error line, never a crash or a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/regex.hpp"

namespace tavrik::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> suite_files(const std::string& suite) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpora_dir() / suite)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What went wrong with one file, or empty.
using Check = std::function<std::string(const fs::path&)>;

// Runs `check` over the files on a few threads (each check starts processes) and gives every
// complaint, in file order.
std::vector<std::string> check_all(const std::vector<fs::path>& files, const Check& check) {
  std::vector<std::string> complaints(files.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        complaints[i] = check(files[i]);
      }
    });
  }
  for (std::thread& t : pool) {
    t.join();
  }
  std::erase(complaints, std::string{});
  return complaints;
}

const RunOptions BOUNDED{{}, {}, std::chrono::milliseconds{20000}};

// Exit 2, no signal, nothing on stdout, exactly one line on stderr; else the complaint.
std::string refused(const fs::path& file, const RunOutput& r) {
  const std::string name = file.filename().string() + ": ";
  if (r.signal != 0) {
    return name + "killed by signal " + std::to_string(r.signal) + " " + r.err;
  }
  if (r.exit_code != 2) {
    return name + "exit code " + std::to_string(r.exit_code) + " " + r.err;
  }
  if (!r.out.empty()) {
    return name + "printed on stdout: " + r.out;
  }
  if (r.err.empty() || r.err.back() != '\n' || r.err.find('\n') + 1 != r.err.size()) {
    return name + "not one error line: " + r.err;
  }
  return {};
}

std::string report_refused(const fs::path& file, const RunOutput& r) {
  if (std::string complaint = refused(file, r); !complaint.empty()) {
    return complaint;
  }
  static const std::regex MESSAGE{
      "tavrik: Invalid report: .+ at line [1-9][0-9]* column (0|[1-9][0-9]*)\n"};
  if (!std::regex_match(r.err, MESSAGE)) {
    return file.filename().string() + ": message " + r.err;
  }
  return {};
}

class ConformanceSuites : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    demo = (dir->path() / "fixed.json").string();
    const RunOutput made = run_tavrik({"demo", "fixed", "--save", demo});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  static TempDir* dir;
  static std::string demo;
};

TempDir* ConformanceSuites::dir = nullptr;
std::string ConformanceSuites::demo;

TEST_P(ConformanceSuites, CompareRefusesEveryFileAsEitherReport) {
  const auto files = suite_files(GetParam());
  ASSERT_GT(files.size(), 300u);
  // Files take turns as BEFORE and as AFTER; the demo report is the other one.
  const std::string valid = demo;
  const auto complaints = check_all(files, [&](const fs::path& f) {
    const bool before = (std::lower_bound(files.begin(), files.end(), f) - files.begin()) % 2 == 0;
    const std::vector<std::string> args =
        before ? std::vector<std::string>{"compare", f.string(), valid}
               : std::vector<std::string>{"compare", valid, f.string()};
    return report_refused(f, run_tavrik(args, BOUNDED));
  });
  EXPECT_TRUE(complaints.empty()) << complaints.size() << " files, first: " << complaints.front();
}

TEST_P(ConformanceSuites, PlanRefusesEveryFile) {
  const auto files = suite_files(GetParam());
  ASSERT_GT(files.size(), 300u);
  const auto complaints = check_all(files, [](const fs::path& f) {
    const RunOutput r = run_tavrik({"plan", f.string()}, BOUNDED);
    if (std::string c = refused(f, r); !c.empty()) {
      return c;
    }
    const bool too_large = fs::file_size(f) > 4096;
    if (too_large ? r.err != "tavrik: Input too large\n"
                  : !r.err.starts_with("tavrik: Invalid case: ")) {
      return f.filename().string() + ": message " + r.err;
    }
    return std::string{};
  });
  EXPECT_TRUE(complaints.empty()) << complaints.size() << " files, first: " << complaints.front();
}

INSTANTIATE_TEST_SUITE_P(Public, ConformanceSuites,
                         ::testing::Values("json-test-suite", "yaml-test-suite"),
                         [](const ::testing::TestParamInfo<std::string>& suite) {
                           return suite.param == "json-test-suite" ? std::string("Json")
                                                                   : std::string("Yaml");
                         });

}  // namespace
}  // namespace tavrik::testing
