/*
 * Creates the numbered files of successive runs. RunFolder::prepare reads the folders once to find
 * where numbering starts, and next counts m_last up from there. That scan is only a starting
 * point: whether a number is free is settled by creating its files, so two soaks may write to one
 * folder. When either file of a number cannot be created, the whole number is given up.
 */
#include "report/run_folder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "model/os_error.hpp"
#include "model/text.hpp"

namespace tavrik::report {

namespace {

// Names that are taken by something else than a new file cannot be told apart by the open's
// message; this many taken numbers in a row mean something else is wrong.
constexpr int TAKEN_IN_A_ROW_LIMIT = 1000;

std::string joined(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

Status make_folder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) {
    return Ok{};
  }
  // Kept at once, since the stat below may overwrite errno.
  int error = errno;
  struct stat st {};
  if (error == EEXIST) {
    // stat follows links, so a link to a folder passes. Anything else under the name, a dangling
    // link included, is reported as ENOTDIR instead of EEXIST.
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Ok{};
    }
    error = ENOTDIR;
  }
  return Failure{"Cannot use folder " + dir + ": " + model::os_error_text(error)};
}

// The number N of a "run-N.json" or "run-N.log" name, or 0.
std::uint64_t run_number(std::string_view name) {
  if (!name.starts_with("run-")) {
    return 0;
  }
  name.remove_prefix(4);
  std::uint64_t n = 0;
  std::size_t digits = 0;
  // Eighteen digits always fit 64 bits. A nineteenth would stay in rest, which then equals neither
  // extension, so the name gives 0, as "run-7.json.bak" does.
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 18) {
    n = n * 10 + static_cast<std::uint64_t>(name[digits] - '0');
    ++digits;
  }
  const std::string_view rest = name.substr(digits);
  return digits > 0 && (rest == ".json" || rest == ".log") ? n : 0;
}

Result<std::uint64_t> highest_number(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
  if (!folder) {
    return Failure{"Cannot use folder " + dir + ": " + model::os_error_text(errno)};
  }
  std::uint64_t highest = 0;
  while (const dirent* entry = ::readdir(folder.get())) {
    highest = std::max(highest, run_number(entry->d_name));
  }
  return highest;
}

// lstat does not follow links, so a dangling link counts as taken as well: it occupies the name.
bool taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string run_file_name(std::uint64_t number, std::string_view extension) {
  return "run-" + model::zero_padded(number, 4) + std::string(extension);
}

Result<RunFolder> RunFolder::prepare(std::string dir, std::optional<std::string> log_dir) {
  TAVRIK_TRY(std::ignore, make_folder(dir));
  TAVRIK_TRY(std::uint64_t last, highest_number(dir));
  if (log_dir) {
    TAVRIK_TRY(std::ignore, make_folder(*log_dir));
    TAVRIK_TRY(std::uint64_t last_log, highest_number(*log_dir));
    // The higher folder decides, so report and transcript can share a number: reports up to 7 and
    // logs up to 9 go on at 10.
    last = std::max(last, last_log);
  }
  return RunFolder(std::move(dir), std::move(log_dir), last);
}

Result<RunFolder::RunFiles> RunFolder::next() {
  for (int tries = 0;; ++tries) {
    // Advanced before anything is created, so later calls pass over a number that failed too.
    const std::uint64_t n = ++m_last;
    RunFiles files{n, joined(m_dir, run_file_name(n, ".json")), ReportFile{-1}, std::nullopt};
    auto report = create_new_file(files.report_path);
    if (!report) {
      // Taken since the folder was read (another soak into it): the next number.
      if (taken(files.report_path) && tries < TAKEN_IN_A_ROW_LIMIT) {
        continue;
      }
      return Failure{"Cannot create report: " + report.error()};
    }
    files.report = std::move(report).value();
    if (m_log_dir) {
      const std::string log_path = joined(*m_log_dir, run_file_name(n, ".log"));
      auto transcript = Transcript::create(log_path);
      if (!transcript) {
        // The report of this number exists by now. It is given up before the next number is tried,
        // so that no report stays behind without its transcript.
        discard_new_file(std::move(files.report), files.report_path);
        if (taken(log_path) && tries < TAKEN_IN_A_ROW_LIMIT) {
          continue;
        }
        return Failure{std::move(transcript).error()};
      }
      files.transcript.emplace(std::move(transcript).value());
    }
    return files;
  }
}

}  // namespace tavrik::report
