#include "report/json_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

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

}  // namespace tavrik::report
