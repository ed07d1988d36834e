#pragma once
// Report files: loaded with size, schema and content checks; created exclusively before the work
// starts (never overwriting anything); written once, forced to stable storage, closed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/error.hpp"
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

// "Invalid report: {}", "Unsupported report", the case validation message, or a message of
// read_local_file. Each comes with a hint naming the file and what is wrong in it: a check
// report's own members, the version, origin or target that is not supported, the case field.
Result<model::Report, model::Error> load_report(const std::string& path);

// A new, empty file at `path` exactly as typed (create-exclusive, mode 0666 before the mask),
// its folder synced so that the entry survives a power cut; or the system's error text
// "{} (os error {})", with nothing left behind.
Result<ReportFile> create_new_file(const std::string& path);

// Removes a file that create_new_file made at `path` (only if it is still that file) and closes
// it: for a command refused after its files were created.
void discard_new_file(ReportFile file, const std::string& path);

// Whether `path` (links followed) leads to the open file: the same device and inode.
bool names_file(const std::string& path, const ReportFile& file);

// Every byte written (partial writes continued, EINTR retried) / data and metadata on stable
// storage (the full-sync control where it exists); 0 or the errno of the failure.
int write_fully(int fd, std::string_view bytes);
int sync_fully(int fd);

// No path: no file. Otherwise a new file, whose folder has been synced so that its directory
// entry is on stable storage, or "Cannot create report: {} (os error {})" (and no file).
Result<std::optional<ReportFile>> open_report_file(const std::optional<std::string>& path);

// Writes the document exactly as given (a report's text with its final LF, an export) completely,
// fully syncs, closes; "Cannot save report: {}" on failure (the partial file stays).
Status save_document(ReportFile file, std::string_view document);

}  // namespace tavrik::report
