#pragma once
// Report files: loaded with size, schema and content checks; created exclusively before the work
// starts (never overwriting anything); written once, forced to stable storage, closed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::report {

inline constexpr std::size_t REPORT_FILE_LIMIT = 4194304;

// An open, empty report file (create-exclusive, write-only, close-on-exec). Closed when dropped.
class ReportFile {
 public:
  explicit ReportFile(int fd) : m_fd(fd) {}
  ReportFile(ReportFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  ReportFile& operator=(ReportFile&& other) noexcept;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  int fd() const { return m_fd; }
  void close();

 private:
  int m_fd = -1;
};

// "Invalid report: {}", "Unsupported report", or the case validation message.
Result<model::Report> load_report(const std::string& path);

// No path: no file. Otherwise a new file, whose folder has been synced so that its directory
// entry is on stable storage, or "Cannot create report: {} (os error {})" (and no file).
Result<std::optional<ReportFile>> open_report_file(const std::optional<std::string>& path);

// Writes text + LF completely, fully syncs, closes; "Cannot save report: {}" on failure (the
// partial file stays).
Status save_report_text(ReportFile file, std::string_view text);

}  // namespace tavrik::report
