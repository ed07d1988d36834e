/*
 * Follows a report file through its life: it is created, written and closed, then read back. The
 * creation and saving tests work on real descriptors and compare exact error texts, using special
 * devices and a pipe to bring about failures. The loading tests write documents through a shared
 * fixture, mostly changing one member of a valid report, to show which stage refuses it: file
 * access, size, the reader, the report checks or the embedded case.
 */
#include "report/storage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "report/report_json.hpp"
#include "support/process.hpp"
#include "support/report_texts.hpp"

namespace tavrik::report {
namespace {

namespace fs = std::filesystem;
using testing::complete_report;
using testing::passing_trial;
using testing::report_json;
using testing::TempDir;

// Runs with a known file-creation mask and puts the old one back.
class UmaskScope {
 public:
  // umask sets the new mask and returns the old one, so one call both saves and replaces it. The
  // mask belongs to the whole process, hence the restore in the destructor, which also runs when
  // an ASSERT leaves the test early.
  explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
  ~UmaskScope() { ::umask(m_old); }

 private:
  mode_t m_old;
};

TEST(ReportFileOpen, NoPathMeansNoFile) {
  // Two layers: the outer result tells failure from success, the inner optional whether there is a
  // file. A missing path is a success without a file, while an empty string is a failing path, as
  // a later table shows.
  auto file = open_report_file(std::nullopt);
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file->has_value());
}

TEST(ReportFileOpen, CreatesAnEmptyFileWithModeBeforeTheMask) {
  TempDir dir;
  UmaskScope mask(027);
  const std::string path = dir / "r.json";
  auto file = open_report_file(path);
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE(file->has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0640 is what remains of 0666 once the mask 027 has cleared group write and the bits for
  // others.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(::fcntl((*file)->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // F_GETFL also returns status flags, so the access mode has to be cut out with O_ACCMODE before
  // comparing.
  EXPECT_EQ(::fcntl((*file)->fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
}

// An exclusive create does not follow a symbolic link in the last part of the path, so even a
// dangling link counts as existing. The checks after the loop confirm that the refused attempts
// changed nothing on disk.
TEST(ReportFileOpen, RefusesAnythingThatExists) {
  TempDir dir;
  const auto existing = dir.write("old.json", "earlier evidence\n");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
  fs::create_symlink(existing, dir / "link.json");
  const std::pair<std::string, std::string> rows[] = {
      {existing, "Cannot create report: File exists (os error 17)"},
      {dir / "folder", "Cannot create report: File exists (os error 17)"},
      {dir / "dangling.json", "Cannot create report: File exists (os error 17)"},
      {dir / "link.json", "Cannot create report: File exists (os error 17)"},
      {dir / "missing" / "r.json", "Cannot create report: No such file or directory (os error 2)"},
      {"", "Cannot create report: No such file or directory (os error 2)"},
  };
  for (const auto& [path, want] : rows) {
    auto file = open_report_file(path);
    ASSERT_FALSE(file.ok()) << path;
    EXPECT_EQ(file.error(), want) << path;
  }
  EXPECT_EQ(testing::read_file(existing), "earlier evidence\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere.json"));  // the link's target was not created
}

TEST(ReportFileSave, WritesTheDocumentAsItIsThenCloses) {
  TempDir dir;
  const std::string path = dir / "r.json";
  auto file = open_report_file(path);
  ASSERT_TRUE(file.ok()) << file.error();
  // The number is kept because the file object is moved into save_document, and the last check
  // needs it to see that the descriptor was closed.
  const int fd = (*file)->fd();
  // Larger than any single pipe or page buffer, so the write loop is exercised.
  std::string text = "{\n" + std::string(std::size_t{3} * 1024 * 1024, ' ') + "}\n";
  auto saved = save_document(std::move(**file), text);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::read_file(path), text);
  // F_GETFD fails on a closed descriptor. This holds as long as nothing still open has been given
  // the same number.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// /dev/full accepts the open but fails writes with ENOSPC, and a descriptor opened read-only fails
// them with EBADF. ReportFile takes over the raw descriptor, so the test does not close it itself.
TEST(ReportFileSave, FailuresAreReportedAndTheFileClosed) {
  const std::pair<int, std::string> rows[] = {
      {::open("/dev/full", O_WRONLY | O_CLOEXEC),
       "Cannot save report: No space left on device (os error 28)"},
      {::open("/dev/null", O_RDONLY | O_CLOEXEC),
       "Cannot save report: Bad file descriptor (os error 9)"},
  };
  for (const auto& [fd, want] : rows) {
    ASSERT_GE(fd, 0);
    auto saved = save_document(ReportFile{fd}, "{}\n");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), want);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  }
}

// The write end passes to ReportFile, while the read end stays with the test. The three bytes can
// still be read afterwards, which shows that the error came from the sync and not from the write.
TEST(ReportFileSave, FailingSyncIsReported) {
  // A pipe takes the bytes but cannot be synchronised.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  auto saved = save_document(ReportFile{fds[1]}, "{}\n");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Cannot save report: Invalid argument (os error 22)");
  char buffer[8] = {};
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "{}\n");
  ::close(fds[0]);
}

// Gives each test its own directory. The counter yields r0.json, r1.json and so on, so several
// documents saved in one test do not collide.
class LoadReport : public ::testing::Test {
 protected:
  std::string save(const std::string& text) {
    std::string name = std::to_string(m_count++);
    name.insert(name.begin(), 'r');
    name += ".json";
    return m_dir.write(name, text);
  }
  // dump returns a std::string, which picks the text overload. Raw text passed by a test goes
  // there directly too, so malformed input reaches the file unchanged.
  std::string save(const nlohmann::ordered_json& doc) { return save(doc.dump(2)); }
  // Builds a fresh document per call, so a change made for one table row does not carry over to
  // the next.
  static nlohmann::ordered_json base() { return report_json(complete_report({passing_trial(1)})); }

  TempDir m_dir;
  int m_count = 0;
};

TEST_F(LoadReport, AcceptsBothOriginsAndReturnsTheRecord) {
  for (const char* origin : {"hardware", "simulation"}) {
    const model::Report want = complete_report({passing_trial(1)}, origin, "t");
    auto loaded = load_report(save(report_json(want)));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), want);
  }
}

// These documents still get through the reader, so the refusal is the fixed text without a prefix.
// The target limit counts bytes of UTF-8, and the origin has to match exactly, including case and
// trailing spaces.
TEST_F(LoadReport, RefusesUnsupportedReports) {
  struct Row {
    const char* member;
    nlohmann::ordered_json value;
    bool loads;
  };
  const Row rows[] = {
      {"target", std::string(80, 'x'), true},
      {"target", "\u00e9" + std::string(78, 'x'), true},   // 80 bytes, 79 characters
      {"target", "\u00e9" + std::string(79, 'x'), false},  // 81 bytes, 80 characters
      {"target", std::string(81, 'x'), false},
      {"version", 2, false},
      {"version", 0, false},
      {"origin", "fixture", false},
      {"origin", "Hardware", false},
      {"origin", "hardware ", false},
  };
  for (const auto& row : rows) {
    auto doc = base();
    doc[row.member] = row.value;
    auto loaded = load_report(save(doc));
    if (row.loads) {
      EXPECT_TRUE(loaded.ok()) << row.member << " " << row.value << ": " << loaded.error();
    } else {
      ASSERT_FALSE(loaded.ok()) << row.member << " " << row.value;
      EXPECT_EQ(loaded.error(), "Unsupported report") << row.member << " " << row.value;
    }
  }
}

TEST_F(LoadReport, ReaderFailuresCarryThePrefix) {
  auto doc = base();
  // Versions 0 and 2 pass the reader and are refused later as unsupported, but 256, one more than
  // eight bits can hold, already fails in the reader. The other texts are cut off, empty, or hold
  // two documents.
  doc["version"] = 256;
  const std::string texts[] = {doc.dump(2), "{\"version\": 1,", "", "{} {}"};
  for (const auto& text : texts) {
    auto parsed = parse_report_text(text);
    ASSERT_FALSE(parsed.ok()) << text;
    auto loaded = load_report(save(text));
    ASSERT_FALSE(loaded.ok()) << text;
    EXPECT_EQ(loaded.error(), "Invalid report: " + parsed.error());
  }
  auto out_of_range = load_report(save(doc));
  ASSERT_FALSE(out_of_range.ok());
  // The loop compares two results of the same reader, so this pins the actual wording. rfind from
  // position 0 tests for a prefix.
  EXPECT_EQ(out_of_range.error().message.rfind("Invalid report: invalid value: ", 0), 0u)
      << out_of_range.error();
}

// Errors of the embedded case come through as they are, without the prefix for reader failures.
// The ranges include their ends: a deadline of 60001 is one too many, and 0 trials one too few.
TEST_F(LoadReport, EmbeddedCaseIsValidatedAfterTheReportChecks) {
  const std::string ranges =
      "Expected 1000\u2013120000 ms outage, 1000\u201360000 ms deadline "
      "and 1\u2013100 trials";
  const std::string names = "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1";
  struct Row {
    const char* member;
    nlohmann::ordered_json value;
    std::string want;
  };
  const Row rows[] = {
      {"trials", 0, ranges},
      {"deadline_ms", 60001, ranges},
      {"receiver", "remote-mqtt", names},
      {"version", 2, names},
  };
  for (const auto& row : rows) {
    auto doc = base();
    doc["case"][row.member] = row.value;
    auto loaded = load_report(save(doc));
    ASSERT_FALSE(loaded.ok()) << row.member;
    EXPECT_EQ(loaded.error(), row.want) << row.member;
  }
  // With both a bad case and a bad origin, the origin's message wins, which fixes the order of the
  // two checks.
  auto doc = base();
  doc["case"]["trials"] = 0;
  doc["origin"] = "fixture";
  auto loaded = load_report(save(doc));
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Unsupported report");
}

TEST_F(LoadReport, SizeLimitAndFileMessages) {
  const std::string text = base().dump(2);
  // Whitespace after a JSON document is allowed, so the padding brings the file to exactly 4 MiB
  // and leaves it valid. One more space changes nothing but the size, so the refusal below can
  // come from the limit alone.
  const std::string exact = text + std::string(REPORT_FILE_LIMIT - text.size(), '\n');
  ASSERT_EQ(exact.size(), 4194304u);
  EXPECT_TRUE(load_report(save(exact)).ok());
  auto too_large = load_report(save(exact + " "));
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "Input too large");

  // A missing file and a directory give the same message, with no system error text, unlike the
  // failures on creating a report.
  for (const std::string& path : {std::string(m_dir / "missing.json"), m_dir.path().string()}) {
    auto loaded = load_report(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Expected a local file");
  }
}

}  // namespace
}  // namespace tavrik::report
