// The case file reader on any text: it gives a Case or a one-line message, never crashes, never
// runs long. A case it reads and validation accepts must survive case_to_yaml and a second
// reading unchanged; the normal form must be a fixed point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/case_file.hpp"
#include "model/case_yaml.hpp"

using tavrik::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace model = tavrik::model;
  // load_case never reads more than this.
  if (size > model::CASE_FILE_LIMIT) {
    return 0;
  }
  const auto read = model::read_case_yaml(tavrik::fuzz::as_text(data, size));
  if (!read) {
    require(tavrik::fuzz::one_line(read.error()), "a reading failure is one line");
    require(!read.error().ends_with(" at line 1 column 1"), "line 1 column 1 is never appended");
    return 0;
  }
  const model::Case& c = read.value();
  const auto valid = model::validate_case(c);
  if (!valid) {
    require(
        valid.error() == "Expected a v1 wifi-recovery case with local-mqtt and sample-token-v1" ||
            valid.error() ==
                "Expected 1000\xE2\x80\x93"
                "120000 ms outage, 1000\xE2\x80\x93"
                "60000 ms deadline "
                "and 1\xE2\x80\x93"
                "100 trials",
        "validation fails with one of its two messages");
    return 0;
  }
  const auto yaml = model::case_to_yaml(c);
  require(yaml.ok(), "a valid case renders as YAML");
  const auto again = model::read_case_yaml(yaml.value());
  require(again.ok() && again.value() == c, "the rendered case reads back as the same case");
  require(model::case_to_yaml(again.value()).value() == yaml.value(), "the YAML form is normal");
  return 0;
}
