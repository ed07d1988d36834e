#pragma once
// The way the report reader names a floating-point value in its messages. The escapes of the
// messages (debug_quoted, echo_name) and UTF-8 come from model/text.

#include <string>

namespace tavrik::report {

// The shortest decimal that reads back as `value`, in the reader's message form:
// "1.5", "100000.0", "-0.0", "0.0001", "1e16", "1.5e-7".
std::string format_shortest_double(double value);

}  // namespace tavrik::report
