// Placeholder until the summary lands.
#include "report/summary.hpp"

namespace tavrik::report {

Result<model::Outcome> finish_report(model::Report, std::optional<ReportFile>, bool) {
  return Failure{"report summary is not built yet"};
}

}  // namespace tavrik::report
