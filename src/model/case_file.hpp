#pragma once
// The case file: a YAML mapping with exactly the seven keys below, at most 4096 bytes.
//
//   version: 1                   u8    must be 1
//   experiment: wifi-recovery    text  must be "wifi-recovery"
//   outage_ms: 30000             u32   1000..120000
//   deadline_ms: 10000           u32   1000..60000
//   trials: 1                    u16   1..100
//   receiver: local-mqtt         text  must be "local-mqtt"
//   freshness: sample-token-v1   text  must be "sample-token-v1"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/error.hpp"
#include "model/records.hpp"
#include "model/result.hpp"
#include "model/text_buffer.hpp"

namespace tavrik::model {

inline constexpr std::size_t CASE_FILE_LIMIT = 4096;

inline constexpr std::string_view EXAMPLE_CASE =
    "version: 1\n"
    "experiment: wifi-recovery\n"
    "outage_ms: 30000\n"
    "deadline_ms: 10000\n"
    "trials: 1\n"
    "receiver: local-mqtt\n"
    "freshness: sample-token-v1\n";

// The bytes of a regular file (links followed), at most `limit` of them. Failures:
// "Expected a local file", "Input too large", or the system's "{} (os error {})"; each with a
// hint that names the path and what was wrong with it ("case.yaml does not exist", "cases is a
// folder, not a regular file").
Result<std::string, Error> read_local_file(const std::string& path, std::size_t limit);
// The same into `out`, whose storage is reused: a caller reading several files in turn touches
// fresh memory once. On failure `out` is left empty.
Result<Ok, Error> read_local_file(const std::string& path, std::size_t limit, TextBuffer& out);

// Reads and validates a case: from the file when a path is given, else EXAMPLE_CASE. A case
// the validation refuses gets the hint "{key}: {value} in {path}; {key} must be {expected}".
Result<Case, Error> load_case(const std::optional<std::string>& path);

// Names and version first, then ranges; only the first failing test is reported.
Status validate_case(const Case& c);

// The first field validate_case refuses, in its order: the message it gives, the key as a case
// file spells it, the value as a message shows it (texts quoted) and what the value must be.
//   {RANGES_MESSAGE, "trials", "0", "1–100"}
struct CaseFault {
  std::string_view message;
  std::string_view key;
  std::string value;
  std::string_view expected;
};
std::optional<CaseFault> first_case_fault(const Case& c);

// "trials: 0 in case.yaml; trials must be 1–100": the fault as it stands in a file.
std::string case_fault_in_file(const CaseFault& fault, std::string_view path);
// "--repeat 0: trials must be 1–100": the fault as an option of the command line put it there.
std::string case_fault_from_option(const CaseFault& fault, std::string_view option);

// Seven "key: value" lines in the fixed key order; EXAMPLE_CASE for the example case.
Result<std::string> case_to_yaml(const Case& c);

}  // namespace tavrik::model
