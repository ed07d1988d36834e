#include "model/os_error.hpp"

#include <array>
#include <cstring>

namespace tavrik::model {

namespace {

// strerror_r is the GNU one on glibc and the XSI one elsewhere; both overloads are needed.
[[maybe_unused]] const char* error_text(int rc, const char* buffer) {
  return rc == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* text, const char*) { return text; }

}  // namespace

std::string os_error_text(int error) {
  std::array<char, 256> buffer{};
  std::string text = error_text(strerror_r(error, buffer.data(), buffer.size()), buffer.data());
  return text + " (os error " + std::to_string(error) + ")";
}

}  // namespace tavrik::model
