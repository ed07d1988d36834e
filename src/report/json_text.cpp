#include "report/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "model/text.hpp"

namespace tavrik::report {

std::string format_shortest_double(double value) {
  if (value == 0.0) {
    return std::signbit(value) ? "-0.0" : "0.0";
  }
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  }
  // Shortest round-trip digits and their decimal exponent, laid out like value = D * 10^k.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const bool negative = sci.front() == '-';
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  int sci_exp = 0;
  const std::string_view exp_text = sci.substr(e_pos + 1);
  const char* exp_begin = exp_text.data() + (exp_text.front() == '+' ? 1 : 0);
  std::from_chars(exp_begin, exp_text.data() + exp_text.size(), sci_exp);

  const int length = static_cast<int>(digits.size());
  const int kk = sci_exp + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  std::string out = negative ? "-" : "";
  if (k >= 0 && kk <= 16) {
    out.append(digits).append(static_cast<std::size_t>(k), '0').append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk))
        .append(".")
        .append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-kk), '0').append(digits);
  } else if (length == 1) {
    out.append(digits).append("e").append(std::to_string(kk - 1));
  } else {
    out.append(digits, 0, 1)
        .append(".")
        .append(digits, 1)
        .append("e")
        .append(std::to_string(kk - 1));
  }
  return out;
}

std::string debug_quoted(std::string_view text) { return model::message_text(text, true); }

std::string echo_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t len = model::decode_utf8(text, i, cp, bad);
    if (len == 0) {
      model::append_brace_escape(out, 0xFFFD);
      i += bad;
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      model::append_brace_escape(out, cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace tavrik::report
