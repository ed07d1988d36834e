#include "report/storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/case_file.hpp"
#include "model/os_error.hpp"
#include "report/report_json.hpp"

namespace tavrik::report {

namespace {

constexpr std::size_t TARGET_LIMIT = 80;

using model::os_error_text;

// Writes every byte, continuing after partial writes; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      // A regular file never accepts nothing without an error; do not spin on it.
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Data and metadata on stable storage; returns 0 or the errno of the failure.
int full_sync(int fd) {
#ifdef F_FULLFSYNC
  // A plain fsync may leave the data in the drive's cache; the full-sync control flushes it.
  // Volumes that do not offer it (network shares) get the plain fsync instead.
  for (;;) {
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != ENOTSUP && errno != EINVAL) {
      return errno;
    }
    break;
  }
#endif
  for (;;) {
    if (::fsync(fd) == 0) {
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

ReportFile::~ReportFile() { close(); }

void ReportFile::close() {
  if (m_fd >= 0) {
    // The descriptor is gone after close() whatever it returns, so it is never retried.
    ::close(m_fd);
    m_fd = -1;
  }
}

Result<model::Report> load_report(const std::string& path) {
  auto bytes = model::read_local_file(path, REPORT_FILE_LIMIT);
  if (!bytes) {
    return Failure{std::move(bytes).error()};
  }
  auto parsed = parse_report_text(bytes.value());
  if (!parsed) {
    return Failure{"Invalid report: " + parsed.error()};
  }
  const model::Report& report = parsed.value();
  if (report.version != 1 || report.target.size() > TARGET_LIMIT ||
      (report.origin != model::ORIGIN_SIMULATION && report.origin != model::ORIGIN_HARDWARE)) {
    return Failure{"Unsupported report"};
  }
  auto valid = model::validate_case(report.case_);
  if (!valid) {
    return Failure{std::move(valid).error()};
  }
  return parsed;
}

Result<std::optional<ReportFile>> open_report_file(const std::optional<std::string>& path) {
  if (!path) {
    return std::optional<ReportFile>{};
  }
  // O_EXCL with O_CREAT refuses anything at the path, a dangling symbolic link included, so an
  // earlier report is never overwritten and a link cannot redirect the write.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Failure{"Cannot create report: " + os_error_text(errno)};
  }
  return std::optional<ReportFile>{ReportFile{fd}};
}

Status save_report_text(ReportFile file, std::string_view text) {
  int error = write_all(file.fd(), text);
  if (error == 0) {
    error = write_all(file.fd(), "\n");
  }
  if (error == 0) {
    error = full_sync(file.fd());
  }
  // What was written stays: a partial report is still evidence of what happened.
  file.close();
  if (error != 0) {
    return Failure{"Cannot save report: " + os_error_text(error)};
  }
  return Ok{};
}

}  // namespace tavrik::report
