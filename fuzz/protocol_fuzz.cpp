// Number and field parsing of the tester protocol, each checked against a reference: the bytes
// as a decimal field, and their lossy UTF-8 decoding split into fields and trimmed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "bench/link.hpp"
#include "bench/protocol.hpp"
#include "fuzz_support.hpp"
#include "model/text.hpp"

using tavrik::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bench = tavrik::bench;
  namespace fuzz = tavrik::fuzz;
  const std::string_view bytes = fuzz::as_text(data, size);

  const auto parsed = bench::parse_decimal_field(bytes);
  const auto expected = fuzz::reference_decimal(bytes);
  if (expected) {
    require(parsed.ok() && parsed.value() == *expected,
            "parse_decimal_field accepts exactly the reference's numbers, same value");
    require(bench::mark_command(*expected) == "MARK " + std::to_string(*expected) &&
                bench::parse_decimal_field(bench::ack_line(*expected).substr(4)) == parsed,
            "a parsed number formats back in plain decimal");
  } else {
    require(!parsed.ok() && parsed.error() == bench::BenchReason::InvalidEvent,
            "parse_decimal_field refuses with invalid_event what the reference refuses");
  }

  const std::string text = tavrik::model::decode_utf8_lossy(bytes);
  require(text == fuzz::reference_decode(bytes), "decode_utf8_lossy matches the reference");

  require(bench::trim_white_space(text) == fuzz::reference_trim(text),
          "trim_white_space matches the reference");
  const auto fields = bench::split_fields(text);
  const auto reference = fuzz::reference_split(text);
  require(fields.size() == reference.size(), "split_fields gives the reference's field count");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    require(fields[i] == reference[i], "split_fields gives the reference's fields");
  }
  // Trimming never changes the fields, and the fields of a field are itself.
  require(bench::split_fields(bench::trim_white_space(text)) == fields,
          "trimming keeps the fields");
  for (std::string_view f : fields) {
    require(bench::split_fields(f).size() == 1, "a field holds no white space");
  }
  return 0;
}
