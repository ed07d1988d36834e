// Reading local files under a limit, loading and validating cases, and the YAML form of a case.
#include "model/case_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/case_yaml.hpp"
#include "support/process.hpp"

namespace tavrik::model {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const Case EXAMPLE{1, "wifi-recovery", 30000, 10000, 1, "local-mqtt", "sample-token-v1"};
const std::string NAMES = "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1";
const std::string RANGES =
    "Expected 1000–120000 ms outage, 1000–60000 ms deadline and 1–100 trials";

std::string read_error(const fs::path& path, std::size_t limit = CASE_FILE_LIMIT) {
  auto got = read_local_file(path.string(), limit);
  return got.ok() ? "read " + std::to_string(got->size()) + " bytes" : got.error().message;
}

TEST(ReadLocalFile, LimitIsInclusive) {
  TempDir dir;
  std::string exact(CASE_FILE_LIMIT, 'x');
  auto at_limit = read_local_file(dir.write("exact", exact).string(), CASE_FILE_LIMIT);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(*at_limit, exact);
  EXPECT_EQ(read_error(dir.write("over", exact + "y")), "Input too large");
  EXPECT_EQ(read_error(dir.write("empty", "")), "read 0 bytes");
  EXPECT_EQ(read_error(dir.write("small", "abc"), 0), "Input too large");
}

TEST(ReadLocalFile, ReportSizedFileInOneGo) {
  TempDir dir;
  const std::size_t limit = std::size_t{4} * 1024 * 1024;
  std::string big(limit, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>('a' + i % 26);
  }
  auto path = dir.write("report.json", big);
  auto started = std::chrono::steady_clock::now();
  auto got = read_local_file(path.string(), limit);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(*got == big);
  EXPECT_LT(took, std::chrono::milliseconds(200));
  EXPECT_EQ(read_error(dir.write("bigger", big + "!"), limit), "Input too large");
}

// Files read in turn into one buffer: each read holds exactly its own file, and a failed one
// leaves nothing of an earlier file behind.
TEST(ReadLocalFile, InTurnIntoOneBuffer) {
  TempDir dir;
  const std::string large(100000, 'L');
  TextBuffer buffer;
  ASSERT_TRUE(read_local_file(dir.write("large", large).string(), large.size(), buffer).ok());
  EXPECT_TRUE(buffer.view() == large);
  ASSERT_TRUE(read_local_file(dir.write("small", "abc").string(), large.size(), buffer).ok());
  EXPECT_EQ(buffer.view(), "abc");
  const fs::path longer = dir.write("longer", large + "!");
  ASSERT_TRUE(read_local_file(longer.string(), large.size() + 1, buffer).ok());
  EXPECT_TRUE(buffer.view() == large + "!");
  struct Case {
    fs::path path;
    std::size_t limit;
    std::string message;
  };
  const std::vector<Case> failures = {
      {dir / "large", large.size() - 1, "Input too large"},
      {dir / "missing", large.size(), "Expected a local file"},
#ifdef __linux__
      {"/proc/self/mem", large.size(), "Input/output error (os error 5)"},
#endif
  };
  for (const Case& c : failures) {
    ASSERT_TRUE(read_local_file((dir / "large").string(), large.size(), buffer).ok());
    const auto got = read_local_file(c.path.string(), c.limit, buffer);
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error(), c.message) << c.path;
    EXPECT_TRUE(buffer.view().empty()) << c.path;
  }
}

TEST(ReadLocalFile, OnlyRegularFilesLinksFollowed) {
  TempDir dir;
  auto target = dir.write("case.yaml", std::string(EXAMPLE_CASE));
  fs::create_symlink(target, dir / "link.yaml");
  fs::create_symlink(dir / "missing.yaml", dir / "dangling.yaml");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto linked = read_local_file((dir / "link.yaml").string(), CASE_FILE_LIMIT);
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(*linked, EXAMPLE_CASE);
  for (const char* name : {"dangling.yaml", "folder", "fifo", "nothing-here", "case.yaml/x"}) {
    EXPECT_EQ(read_error(dir / name), "Expected a local file") << name;
  }
  EXPECT_EQ(read_error("/dev/null"), "Expected a local file");
  EXPECT_EQ(read_error(""), "Expected a local file");
  auto with_nul = read_local_file(target.string() + std::string(1, '\0') + "x", CASE_FILE_LIMIT);
  ASSERT_FALSE(with_nul.ok());
  EXPECT_EQ(with_nul.error(), "Expected a local file");
}

TEST(ReadLocalFile, PermissionFailuresAreTheSystemsText) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  TempDir dir;
  auto locked = dir.write("locked.yaml", std::string(EXAMPLE_CASE));
  fs::permissions(locked, fs::perms::none);
  EXPECT_EQ(read_error(locked), "Permission denied (os error 13)");
  fs::create_directory(dir / "closed");
  dir.write("closed/case.yaml", std::string(EXAMPLE_CASE));
  fs::permissions(dir / "closed", fs::perms::none);
  EXPECT_EQ(read_error(dir / "closed" / "case.yaml"), "Expected a local file");
  fs::permissions(dir / "closed", fs::perms::owner_all);
}

#ifdef __linux__
TEST(ReadLocalFile, ReadFailureIsTheSystemsText) {
  // A regular file whose first page is never mapped: reading it fails with EIO.
  EXPECT_EQ(read_error("/proc/self/mem"), "Input/output error (os error 5)");
}

TEST(ReadLocalFile, FileLargerThanItsStatus) {
  // Kernel files report size 0 and still have content.
  auto got = read_local_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_NE(got->find("Name:"), std::string::npos);
  EXPECT_EQ(read_error("/proc/self/status", 8), "Input too large");
}
#endif

TEST(ValidateCase, NamesThenRanges) {
  struct Row {
    const char* name;
    void (*edit)(Case&);
    std::string want;  // empty: valid
  };
  const Row rows[] = {
      {"example", [](Case&) {}, ""},
      {"outage 1000", [](Case& c) { c.outage_ms = 1000; }, ""},
      {"outage 120000", [](Case& c) { c.outage_ms = 120000; }, ""},
      {"deadline 1000", [](Case& c) { c.deadline_ms = 1000; }, ""},
      {"deadline 60000", [](Case& c) { c.deadline_ms = 60000; }, ""},
      {"trials 1", [](Case& c) { c.trials = 1; }, ""},
      {"trials 100", [](Case& c) { c.trials = 100; }, ""},
      {"deadline above outage", [](Case& c) { c.outage_ms = 1000, c.deadline_ms = 60000; }, ""},
      {"outage 999", [](Case& c) { c.outage_ms = 999; }, RANGES},
      {"outage 120001", [](Case& c) { c.outage_ms = 120001; }, RANGES},
      {"deadline 999", [](Case& c) { c.deadline_ms = 999; }, RANGES},
      {"deadline 60001", [](Case& c) { c.deadline_ms = 60001; }, RANGES},
      {"trials 0", [](Case& c) { c.trials = 0; }, RANGES},
      {"trials 101", [](Case& c) { c.trials = 101; }, RANGES},
      {"version 0", [](Case& c) { c.version = 0; }, NAMES},
      {"version 2", [](Case& c) { c.version = 2; }, NAMES},
      {"experiment case", [](Case& c) { c.experiment = "Wifi-Recovery"; }, NAMES},
      {"experiment padded", [](Case& c) { c.experiment = "wifi-recovery "; }, NAMES},
      {"receiver", [](Case& c) { c.receiver = "123"; }, NAMES},
      {"freshness", [](Case& c) { c.freshness = "sample-token-v2"; }, NAMES},
      {"names before ranges", [](Case& c) { c.version = 2, c.trials = 0; }, NAMES},
  };
  for (const auto& row : rows) {
    Case c = EXAMPLE;
    row.edit(c);
    Status got = validate_case(c);
    EXPECT_EQ(got.ok() ? std::string() : got.error(), row.want) << row.name;
  }
}

TEST(CaseToYaml, ExampleAndNormalisedForm) {
  auto example = case_to_yaml(EXAMPLE);
  ASSERT_TRUE(example.ok());
  EXPECT_EQ(*example, EXAMPLE_CASE);
  EXPECT_EQ(EXAMPLE_CASE.size(), 131u);

  Case c{1, "wifi-recovery", 120000, 1000, 100, "local-mqtt", "sample-token-v1"};
  auto text = case_to_yaml(c);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "version: 1\nexperiment: wifi-recovery\noutage_ms: 120000\ndeadline_ms: 1000\n"
            "trials: 100\nreceiver: local-mqtt\nfreshness: sample-token-v1\n");
}

TEST(CaseToYaml, AnyTextReadsBackTheSame) {
  // Only validated cases are printed, but the YAML form of any case must still mean that case.
  const char* texts[] = {"",
                         "a: b # c",
                         "line\nbreak",
                         "\"q\" \\ '",
                         " padded ",
                         "-",
                         "- x",
                         "123",
                         "null",
                         "~",
                         "tab\there",
                         "\x1b[31m",
                         "nel\xC2\x85",
                         "ls\xE2\x80\xA8",
                         ("\xEF\xBB\xBF"
                          "bom"),
                         "\xC2\x9F",
                         "caf\xC3\xA9",
                         "\xF0\x9F\x93\xA1",
                         "*alias",
                         "&anchor"};
  for (const char* text : texts) {
    Case c{1, text, 30000, 10000, 1, text, text};
    auto yaml = case_to_yaml(c);
    ASSERT_TRUE(yaml.ok());
    auto back = read_case_yaml(*yaml);
    ASSERT_TRUE(back.ok()) << *yaml << back.error();
    EXPECT_EQ(*back, c) << *yaml;
  }
}

TEST(LoadCase, ExampleWithoutPath) {
  auto c = load_case(std::nullopt);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(*c, EXAMPLE);
}

TEST(LoadCase, MessagesByStage) {
  TempDir dir;
  struct Row {
    std::string text;
    std::string want;
  };
  const Row rows[] = {
      {"", "Invalid case: EOF while parsing a value"},
      {"---\n", "Invalid case: missing field `version` at line 2 column 1"},
      {"version: 2\nexperiment: wifi-recovery\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "trials: 0\nreceiver: local-mqtt\nfreshness: sample-token-v1\n",
       NAMES},
      {"version: 1\nexperiment: wifi-recovery\noutage_ms: 30000\ndeadline_ms: 10000\n"
       "trials: 101\nreceiver: local-mqtt\nfreshness: sample-token-v1\n",
       RANGES},
  };
  for (const auto& row : rows) {
    auto got = load_case(dir.write("case.yaml", row.text).string());
    ASSERT_FALSE(got.ok()) << row.text;
    EXPECT_EQ(got.error(), row.want);
  }
  EXPECT_EQ(load_case((dir / "absent.yaml").string()).error(), "Expected a local file");
  EXPECT_EQ(load_case(dir.write("big.yaml", std::string(4097, '#')).string()).error(),
            "Input too large");
}

// Every input of the public YAML conformance suite is refused with an ordinary message.
TEST(LoadCase, ConformanceSuiteInputsAreRefused) {
  auto dir = testing::corpora_dir() / "yaml-test-suite";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".yaml") {
      continue;
    }
    ++seen;
    auto got = load_case(entry.path().string());
    ASSERT_FALSE(got.ok()) << entry.path();
    const std::string& message = got.error().message;
    bool ordinary = message.starts_with("Invalid case: ") || message == "Input too large" ||
                    message == NAMES || message == RANGES;
    EXPECT_TRUE(ordinary) << entry.path() << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << entry.path();
  }
  EXPECT_GT(seen, 300);
}

}  // namespace
}  // namespace tavrik::model
