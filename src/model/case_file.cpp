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

// "a folder", "a character device": what a path that is not a regular file names.
std::string_view file_kind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFIFO:
      return "a named pipe";
    case S_IFSOCK:
      return "a socket";
    default:
      return "not a regular file";
  }
}

Unexpected<Error> not_regular(const std::string& shown, mode_t mode) {
  return with_hint(NOT_A_LOCAL_FILE,
                   shown + " is " + std::string(file_kind(mode)) + ", not a regular file");
}

// Why the lookup of a path failed, as a person would say it.
Unexpected<Error> lookup_failure(const std::string& path, const std::string& shown, int error) {
  if (error == ENOENT) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return with_hint(NOT_A_LOCAL_FILE, shown + " is a symbolic link to nothing that exists");
    }
    return with_hint(NOT_A_LOCAL_FILE, shown + " does not exist");
  }
  return with_hint(NOT_A_LOCAL_FILE, shown + " cannot be looked up: " + os_error_text(error));
}

// On failure `data` holds no text. Read into room that is never cleared first, so a file is
// copied once, into memory the copy itself touches first.
Result<Ok, Error> read_over(const std::string& path, std::size_t limit, TextBuffer& data) {
  data.set_size(0);
  const std::string shown = message_text(path, false);
  // A path with a NUL byte would name a different, shorter path to the system.
  if (path.find('\0') != std::string::npos) {
    return with_hint(NOT_A_LOCAL_FILE, shown + " holds a NUL byte, which no file name can");
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return lookup_failure(path, shown, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return not_regular(shown, status.st_mode);
  }
  // The path may be swapped for a FIFO or a device after the lookup: O_NONBLOCK keeps the open
  // from waiting on one, and the opened file is checked again.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return with_hint(os_error_text(errno), shown + " could not be opened for reading");
  }
  Descriptor file(fd);
  if (::fstat(file.get(), &status) != 0) {
    return with_hint(os_error_text(errno), shown + " could not be read");
  }
  if (!S_ISREG(status.st_mode)) {
    return not_regular(shown, status.st_mode);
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
      return with_hint(os_error_text(ENOMEM), shown + " could not be read");
    }
    ssize_t n = ::read(file.get(), data.data() + used, room - used);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      data.set_size(0);
      return with_hint(os_error_text(errno), shown + " could not be read");
    }
    if (n == 0) {
      break;
    }
    used += static_cast<std::size_t>(n);
    data.set_size(used);
  }
  if (used > limit) {
    data.set_size(0);
    return with_hint("Input too large",
                     shown + " is over the " + std::to_string(limit) + "-byte limit");
  }
  return Ok{};
}

}  // namespace

Result<Ok, Error> read_local_file(const std::string& path, std::size_t limit, TextBuffer& data) {
  return read_over(path, limit, data);
}

Result<std::string, Error> read_local_file(const std::string& path, std::size_t limit) {
  TextBuffer data;
  TAVRIK_TRY(std::ignore, read_local_file(path, limit, data));
  return std::string(data.view());
}

Result<Case, Error> load_case(const std::optional<std::string>& path) {
  std::string bytes;
  if (path) {
    TAVRIK_TRY(bytes, read_local_file(*path, CASE_FILE_LIMIT));
  }
  auto parsed = read_case_yaml(path ? std::string_view(bytes) : EXAMPLE_CASE);
  if (!parsed) {
    return Failure{"Invalid case: " + parsed.error()};
  }
  if (const auto fault = first_case_fault(*parsed)) {
    return with_hint(std::string(fault->message),
                     path ? case_fault_in_file(*fault, message_text(*path, false)) : std::string());
  }
  return std::move(parsed).value();
}

std::optional<CaseFault> first_case_fault(const Case& c) {
  struct Range {
    std::string_view key;
    std::uint32_t value;
    std::uint32_t low;
    std::uint32_t high;
    std::string_view expected;
  };
  const struct {
    std::string_view key;
    const std::string& value;
    std::string_view expected;
  } names[] = {{"experiment", c.experiment, "wifi-recovery"},
               {"receiver", c.receiver, "local-mqtt"},
               {"freshness", c.freshness, "sample-token-v1"}};
  if (c.version != 1) {
    return CaseFault{NAMES_MESSAGE, "version", std::to_string(c.version), "1"};
  }
  for (const auto& name : names) {
    if (name.value != name.expected) {
      return CaseFault{NAMES_MESSAGE, name.key, quoted_text(name.value), name.expected};
    }
  }
  const Range ranges[] = {{"outage_ms", c.outage_ms, 1000, 120000, "1000–120000"},
                          {"deadline_ms", c.deadline_ms, 1000, 60000, "1000–60000"},
                          {"trials", c.trials, 1, 100, "1–100"}};
  for (const Range& range : ranges) {
    if (range.value < range.low || range.value > range.high) {
      return CaseFault{RANGES_MESSAGE, range.key, std::to_string(range.value), range.expected};
    }
  }
  return std::nullopt;
}

std::string case_fault_in_file(const CaseFault& fault, std::string_view path) {
  std::string hint(fault.key);
  hint += ": ";
  hint += fault.value;
  hint += " in ";
  hint += path;
  hint += "; ";
  hint += fault.key;
  hint += " must be ";
  hint += fault.expected;
  return hint;
}

std::string case_fault_from_option(const CaseFault& fault, std::string_view option) {
  std::string hint(option);
  hint += " ";
  hint += fault.value;
  hint += ": ";
  hint += fault.key;
  hint += " must be ";
  hint += fault.expected;
  return hint;
}

Status validate_case(const Case& c) {
  if (const auto fault = first_case_fault(c)) {
    return Failure{std::string(fault->message)};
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
