#include "model/check_report.hpp"

namespace tavrik::model {

CheckReport new_check_report(std::uint32_t outage_ms, std::uint16_t requested) {
  CheckReport report;
  report.outage_ms = outage_ms;
  report.requested = requested;
  return report;
}

}  // namespace tavrik::model
