#include "report/summary.hpp"

namespace tavrik::report {

namespace {

constexpr std::string_view MIDDLE_DOT = "\u00b7";

void append_padded(std::string& out, std::uint32_t value, std::size_t width, char fill) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) {
    out.append(width - digits.size(), fill);
  }
  out += digits;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += HEX[byte >> 4];
          out += HEX[byte & 0x0f];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string trial_label(std::uint32_t number) {
  std::string out = "Trial ";
  append_padded(out, number, 2, '0');
  return out;
}

void append_event_line(std::string& out, const model::Event& event) {
  out += "  +";
  append_padded(out, event.at_ms, 6, ' ');
  out += " ms  ";
  out += model::event_kind_label(event.kind);
  out += '\n';
}

std::string case_timing_text(const model::Case& c) {
  std::string out = std::to_string(c.outage_ms);
  out += " ms outage ";
  out += MIDDLE_DOT;
  out += ' ';
  out += std::to_string(c.deadline_ms);
  out += " ms deadline";
  return out;
}

std::string summary_text(const model::Report& report) {
  std::string out;
  out += "tavrik  /  ";
  out += report.origin;
  out += "  /  ";
  out += report.target;
  out += '\n';
  out += case_timing_text(report.case_);
  out += '\n';
  if (report.previous_target) {
    out += "Previous build: ";
    out += quoted_text(*report.previous_target);
    out += '\n';
  }
  for (const model::Trial& trial : report.trials) {
    out += '\n';
    out += trial_label(trial.trial);
    out += "  ";
    out += model::outcome_name(trial.outcome);
    out += "  ";
    out += trial.reason;
    out += '\n';
    for (const model::Event& event : trial.events) {
      append_event_line(out, event);
    }
  }
  out += '\n';
  const std::uint16_t counters[] = {report.passed, report.failed, report.invalid, report.unrun};
  const std::string_view names[] = {" passed", " failed", " invalid", " unrun"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      out += ' ';
      out += MIDDLE_DOT;
      out += ' ';
    }
    out += std::to_string(counters[i]);
    out += names[i];
  }
  out += '\n';
  return out;
}

}  // namespace tavrik::report
