#pragma once
// The folders of a soak: one report per run, run-0001.json, run-0002.json and on, each created
// exclusively, and with a log folder its transcript under the same number (run-0001.log). A
// number is taken only when every file of it is new, and numbering starts after the highest one
// found in the folders, so a second soak into the same folder goes on after the first and no
// name is ever reused. Four digits at least; run-10000.json follows run-9999.json.

#include <cstdint>
#include <optional>
#include <string>

#include "model/result.hpp"
#include "report/storage.hpp"
#include "report/transcript.hpp"

namespace tavrik::report {

// "run-0042.json" for 42 and ".json".
std::string run_file_name(std::uint64_t number, std::string_view extension);

class RunFolder {
 public:
  // Makes each folder that does not exist (the last component only, as mkdir does) and finds
  // the highest run number in them; "Cannot use folder {dir}: {} (os error {})" otherwise.
  static Result<RunFolder> prepare(std::string dir, std::optional<std::string> log_dir);

  struct RunFiles {
    std::uint64_t number = 0;
    std::string report_path;
    ReportFile report;
    std::optional<Transcript> transcript;
  };

  // The files of the next free number; "Cannot create report: {}" or the transcript's message.
  Result<RunFiles> next();

 private:
  RunFolder(std::string dir, std::optional<std::string> log_dir, std::uint64_t last)
      : m_dir(std::move(dir)), m_log_dir(std::move(log_dir)), m_last(last) {}

  std::string m_dir;
  std::optional<std::string> m_log_dir;
  std::uint64_t m_last = 0;
};

}  // namespace tavrik::report
