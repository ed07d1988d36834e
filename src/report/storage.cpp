// Placeholder until report storage lands.
#include "report/storage.hpp"

#include <unistd.h>

namespace tavrik::report {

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
    ::close(m_fd);
    m_fd = -1;
  }
}

Result<model::Report> load_report(const std::string&) {
  return Failure{"report loading is not built yet"};
}
Result<std::optional<ReportFile>> open_report_file(const std::optional<std::string>& path) {
  if (!path) {
    return std::optional<ReportFile>{};
  }
  return Failure{"report saving is not built yet"};
}
Status save_report_text(ReportFile, std::string_view) {
  return Failure{"report saving is not built yet"};
}

}  // namespace tavrik::report
