// Placeholder until the report JSON lands.
#include "report/report_json.hpp"

namespace tavrik::report {

Result<std::string> write_report_text(const model::Report&) {
  return Failure{"report writing is not built yet"};
}
Result<model::Report> parse_report_text(std::string_view) {
  return Failure{"report reading is not built yet"};
}
Result<EventMap> parse_event_map(std::string_view) {
  return Failure{"event reading is not built yet"};
}

}  // namespace tavrik::report
