#include "report/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/case_file.hpp"
#include "model/os_error.hpp"
#include "model/text.hpp"
#include "report/check_report.hpp"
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

// The folder that holds `path` as typed: up to its last slash ("/" for a name at the root), or
// "." for a bare name.
std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The new file's directory entry on stable storage: without it a power cut can lose the file
// itself, however well its contents were synced. Returns 0 or the errno of the failure.
int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  int error = full_sync(fd);
  // A file system that cannot sync a directory at all has nothing more to offer.
  if (error == EINVAL) {
    error = 0;
  }
  ::close(fd);
  return error;
}

constexpr const char* CHECK_REPORT_HINT =
    ": this is a check report: compare, junit and view read run reports";

// What load_report does not support in a report it could read, as a hint; empty if nothing.
std::string unsupported_part(const model::Report& report) {
  if (report.version != 1) {
    return "version " + std::to_string(report.version) + ", where this tavrik reads version 1";
  }
  if (report.origin != model::ORIGIN_SIMULATION && report.origin != model::ORIGIN_HARDWARE) {
    return "origin " + model::quoted_text(report.origin) + ", where a run report's is " +
           std::string(model::ORIGIN_HARDWARE) + " or " + std::string(model::ORIGIN_SIMULATION);
  }
  if (report.target.size() > TARGET_LIMIT) {
    return "a target name of " + std::to_string(report.target.size()) + " bytes, over " +
           std::to_string(TARGET_LIMIT);
  }
  return {};
}

// Removes the file this process just created at `path`, and only that file.
void remove_created(int fd, const std::string& path) {
  struct stat created {};
  struct stat at_path {};
  if (::fstat(fd, &created) == 0 && ::lstat(path.c_str(), &at_path) == 0 &&
      created.st_dev == at_path.st_dev && created.st_ino == at_path.st_ino) {
    ::unlink(path.c_str());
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

Result<model::Report, model::Error> load_report(const std::string& path) {
  // One text buffer for every report this thread loads: a fresh page costs more than reading
  // the file into it, and compare loads two reports of up to 4 MiB.
  thread_local model::TextBuffer text;
  TAVRIK_TRY(std::ignore, model::read_local_file(path, REPORT_FILE_LIMIT, text));
  const std::string shown = model::message_text(path, false);
  auto parsed = parse_report_text(text.view());
  if (!parsed) {
    return model::with_hint("Invalid report: " + parsed.error(), is_check_report_text(text.view())
                                                                     ? shown + CHECK_REPORT_HINT
                                                                     : "in " + shown);
  }
  model::Report report = std::move(parsed).value();
  if (const std::string unsupported = unsupported_part(report); !unsupported.empty()) {
    return model::with_hint("Unsupported report", shown + ": " + unsupported);
  }
  if (const auto fault = model::first_case_fault(report.case_)) {
    return model::with_hint(std::string(fault->message), model::case_fault_in_file(*fault, shown));
  }
  return report;
}

Result<ReportFile> create_new_file(const std::string& path) {
  // O_EXCL with O_CREAT refuses anything at the path, a dangling symbolic link included, so an
  // earlier file is never overwritten and a link cannot redirect the write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Failure{os_error_text(errno)};
  }
  if (const int error = sync_folder(parent_folder(path)); error != 0) {
    // A path that cannot be made durable is not reserved: nothing is left behind.
    remove_created(fd, path);
    ::close(fd);
    return Failure{os_error_text(error)};
  }
  return ReportFile{fd};
}

void discard_new_file(ReportFile file, const std::string& path) {
  if (file.fd() >= 0) {
    remove_created(file.fd(), path);
  }
  file.close();
}

bool names_file(const std::string& path, const ReportFile& file) {
  struct stat open_file {};
  struct stat named {};
  return file.fd() >= 0 && ::fstat(file.fd(), &open_file) == 0 &&
         ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

int write_fully(int fd, std::string_view bytes) { return write_all(fd, bytes); }

int sync_fully(int fd) { return full_sync(fd); }

Result<std::optional<ReportFile>> open_report_file(const std::optional<std::string>& path) {
  if (!path) {
    return std::optional<ReportFile>{};
  }
  auto file = create_new_file(*path);
  if (!file) {
    return Failure{"Cannot create report: " + file.error()};
  }
  return std::optional<ReportFile>{std::move(file).value()};
}

Status save_document(ReportFile file, std::string_view document) {
  int error = write_all(file.fd(), document);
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
