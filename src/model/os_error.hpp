#pragma once

#include <string>

namespace tavrik::model {

// The operating system's error text as every message shows it: "{} (os error {})", the system's
// description and the error number, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int error);

}  // namespace tavrik::model
