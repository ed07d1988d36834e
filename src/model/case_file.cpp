#include "model/case_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "model/case_yaml.hpp"
#include "model/descriptor.hpp"
#include "model/os_error.hpp"
#include "model/text.hpp"

namespace tavrik::model {

namespace {

constexpr const char* NOT_A_LOCAL_FILE = "Expected a local file";
constexpr const char* NAMES_MESSAGE =
    "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1";
constexpr const char* RANGES_MESSAGE =
    "Expected 1000–120000 ms outage, 1000–60000 ms deadline and 1–100 trials";

// A text value that reads back as itself without quotes.
bool plain_safe(const std::string& s) {
  if (s.empty() || !std::isalnum(static_cast<unsigned char>(s.front()))) {
    return false;
  }
  return std::all_of(s.begin(), s.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.';
  });
}

// Code points a YAML parser takes as they are inside double quotes: printable, no line break.
bool quotable_raw(char32_t c) {
  return (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') ||
         (c >= 0xA0 && c <= 0xD7FF && c != 0x2028 && c != 0x2029) ||
         (c >= 0xE000 && c < 0xFFFD && c != 0xFEFF) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string yaml_text(const std::string& s) {
  if (plain_safe(s)) {
    return s;
  }
  // Only an unvalidated case gets here; a double-quoted scalar keeps the text exact.
  static constexpr const char* HEX = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    std::size_t len = decode_utf8(s, i, cp, bad);
    char32_t c = cp;
    if (len == 0) {
      len = bad;
      c = 0xFFFD;  // not UTF-8: no YAML text can hold it
    }
    if (quotable_raw(c)) {
      out.append(s, i, len);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      bool wide = c > 0xFFFF;
      out += wide ? "\\U" : "\\u";
      for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) {
        out += HEX[(c >> shift) & 0xF];
      }
    }
    i += len;
  }
  return out + "\"";
}

// On failure `data` holds no text. Read into room that is never cleared first, so a file is
// copied once, into memory the copy itself touches first.
Status read_over(const std::string& path, std::size_t limit, TextBuffer& data) {
  data.set_size(0);
  struct stat status {};
  // A path with a NUL byte would name a different, shorter path to the system.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return Failure{NOT_A_LOCAL_FILE};
  }
  // The path may be swapped for a FIFO or a device after the lookup: O_NONBLOCK keeps the open
  // from waiting on one, and the opened file is checked again.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Failure{os_error_text(errno)};
  }
  Descriptor file(fd);
  if (::fstat(file.get(), &status) != 0) {
    return Failure{os_error_text(errno)};
  }
  if (!S_ISREG(status.st_mode)) {
    return Failure{NOT_A_LOCAL_FILE};
  }

  // One byte past the limit tells a file that is too large from one that fits exactly. Sized
  // from the status so a file that does not change is read into one allocation.
  const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  std::size_t room = std::min(cap, size + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == room) {
      if (used >= cap) {
        break;
      }
      room = std::min(cap, std::max<std::size_t>(room * 2, 4096));
    }
    if (!data.reserve(room)) {
      data.set_size(0);
      return Failure{os_error_text(ENOMEM)};
    }
    ssize_t n = ::read(file.get(), data.data() + used, room - used);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      data.set_size(0);
      return Failure{os_error_text(errno)};
    }
    if (n == 0) {
      break;
    }
    used += static_cast<std::size_t>(n);
    data.set_size(used);
  }
  if (used > limit) {
    data.set_size(0);
    return Failure{"Input too large"};
  }
  return Ok{};
}

}  // namespace

Status read_local_file(const std::string& path, std::size_t limit, TextBuffer& data) {
  return read_over(path, limit, data);
}

Result<std::string> read_local_file(const std::string& path, std::size_t limit) {
  TextBuffer data;
  TAVRIK_TRY(std::ignore, read_local_file(path, limit, data));
  return std::string(data.view());
}

Result<Case> load_case(const std::optional<std::string>& path) {
  std::string bytes;
  if (path) {
    TAVRIK_TRY(bytes, read_local_file(*path, CASE_FILE_LIMIT));
  }
  auto parsed = read_case_yaml(path ? std::string_view(bytes) : EXAMPLE_CASE);
  if (!parsed) {
    return Failure{"Invalid case: " + parsed.error()};
  }
  if (Status valid = validate_case(*parsed); !valid) {
    return Failure{std::move(valid).error()};
  }
  return parsed;
}

Status validate_case(const Case& c) {
  if (c.version != 1 || c.experiment != "wifi-recovery" || c.receiver != "local-mqtt" ||
      c.freshness != "sample-token-v1") {
    return Failure{NAMES_MESSAGE};
  }
  if (c.outage_ms < 1000 || c.outage_ms > 120000 || c.deadline_ms < 1000 || c.deadline_ms > 60000 ||
      c.trials < 1 || c.trials > 100) {
    return Failure{RANGES_MESSAGE};
  }
  return Ok{};
}

Result<std::string> case_to_yaml(const Case& c) {
  std::string out;
  out += "version: " + std::to_string(c.version) + "\n";
  out += "experiment: " + yaml_text(c.experiment) + "\n";
  out += "outage_ms: " + std::to_string(c.outage_ms) + "\n";
  out += "deadline_ms: " + std::to_string(c.deadline_ms) + "\n";
  out += "trials: " + std::to_string(c.trials) + "\n";
  out += "receiver: " + yaml_text(c.receiver) + "\n";
  out += "freshness: " + yaml_text(c.freshness) + "\n";
  return out;
}

}  // namespace tavrik::model
