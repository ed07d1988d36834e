// What saving and loading a report file means for the built binary: the system calls that put a
// saved report on stable storage, and the load rules as `compare` applies them.
#include "report/storage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_json.hpp"
#include "support/process.hpp"
#include "support/regex.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

namespace fs = std::filesystem;
using testing::complete_report;
using testing::passing_trial;
using testing::report_json;
using testing::TempDir;

nlohmann::ordered_json base() { return report_json(complete_report({passing_trial(1)})); }

testing::RunOptions cwd_options(const fs::path& cwd) {
  testing::RunOptions options;
  options.cwd = cwd;
  return options;
}

// What the binary asks of the kernel when it saves: the new file's folder is opened and synced
// after the exclusive create, so the directory entry survives a power cut too, and the file
// itself is synced before the process exits.
TEST(ReportFileSync, TheNewFileAndItsFolderReachStableStorage) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed (scripts/bootstrap installs it)";
  }
  TempDir dir;
  fs::create_directory(dir / "sub");
  const std::pair<std::string, std::string> rows[] = {{"r.json", "."}, {"sub/r.json", "sub"}};
  for (const auto& [save, folder] : rows) {
    SCOPED_TRACE(save);
    const std::string trace = dir / "trace";
    fs::remove(trace);
    const auto run = testing::run_program(
        // LeakSanitizer cannot run under ptrace; a sanitized binary is traced without it.
        strace,
        {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
         "trace=openat,fsync,fdatasync,fcntl", "-o", trace, testing::tavrik_binary(), "demo",
         "fixed", "--save", save},
        cwd_options(dir.path()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> calls;  // one system call a line, without strace's pid column
    std::istringstream lines(testing::read_file(trace));
    for (std::string line; std::getline(lines, line);) {
      calls.push_back(std::regex_replace(line, std::regex("^[0-9]+ +"), ""));
    }
    auto literal = [](const std::string& text) {
      return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    auto find = [&calls](const std::regex& pattern, std::size_t from, std::smatch& m) {
      for (std::size_t i = from; i < calls.size(); ++i) {
        if (std::regex_search(calls[i], m, pattern)) {
          return i;
        }
      }
      return calls.size();
    };
    std::smatch m;
    const std::size_t created = find(std::regex("^openat\\(AT_FDCWD, \"" + literal(save) +
                                                "\", O_WRONLY\\|O_CREAT\\|O_EXCL.*= (\\d+)$"),
                                     0, m);
    ASSERT_LT(created, calls.size()) << testing::read_file(trace);
    const std::string file_fd = m[1];
    const std::size_t opened = find(std::regex("^openat\\(AT_FDCWD, \"" + literal(folder) +
                                               "\", O_RDONLY.*O_DIRECTORY.*= (\\d+)$"),
                                    created, m);
    ASSERT_LT(opened, calls.size()) << testing::read_file(trace);
    const std::string folder_fd = m[1];
    const std::regex sync_folder("^(fsync|fcntl)\\(" + folder_fd + "(\\)|, F_FULLFSYNC).*= 0$");
    EXPECT_LT(find(sync_folder, opened, m), calls.size()) << testing::read_file(trace);
    const std::regex sync_file("^(fsync|fcntl)\\(" + file_fd + "(\\)|, F_FULLFSYNC).*= 0$");
    EXPECT_LT(find(sync_file, opened, m), calls.size()) << testing::read_file(trace);
    EXPECT_TRUE(testing::read_file(dir / save).ends_with("}\n"));
  }
}

// The same rules as seen by a user: `compare FILE FILE` loads the file twice.
TEST(LoadReport, ThroughTheBinary) {
  const TempDir dir;
  int files = 0;
  auto save = [&](const std::string& text) {
    return dir.write("r" + std::to_string(files++) + ".json", text).string();
  };
  const std::string ranges =
      "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline and 1\u2013100 trials";
  auto out_of_range = base();
  out_of_range["version"] = 256;
  struct Row {
    std::string name;
    std::string text;
    std::string error;  // empty: compares and passes
  };
  auto with = [](const char* member, nlohmann::ordered_json value) {
    auto doc = base();
    doc[member] = std::move(value);
    return doc.dump(2);
  };
  auto doc_trials_0 = base();
  doc_trials_0["case"]["trials"] = 0;
  const std::string padded = base().dump(2);
  const std::vector<Row> rows = {
      {"80-byte target", with("target", std::string(80, 'x')), ""},
      {"81-byte target", with("target", std::string(81, 'x')), "Unsupported report"},
      {"version 2", with("version", 2), "Unsupported report"},
      {"version 256", out_of_range.dump(2),
       "Invalid report: " + parse_report_text(out_of_range.dump(2)).error()},
      {"origin", with("origin", "fixture"), "Unsupported report"},
      {"trials 0", doc_trials_0.dump(2), ranges},
      {"4194304 bytes", padded + std::string(REPORT_FILE_LIMIT - padded.size(), ' '), ""},
      {"4194305 bytes", padded + std::string(REPORT_FILE_LIMIT + 1 - padded.size(), ' '),
       "Input too large"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = save(row.text);
    auto out = testing::run_tavrik({"compare", path, path});
    if (row.error.empty()) {
      EXPECT_EQ(out.exit_code, 0);
      EXPECT_EQ(out.err, "");
    } else {
      EXPECT_EQ(out.exit_code, 2);
      EXPECT_EQ(out.out, "");
      EXPECT_EQ(out.err, "tavrik: " + row.error + "\n");
    }
  }
}

}  // namespace
}  // namespace tavrik::report
