// Placeholder until compare lands.
#include "report/compare.hpp"

namespace tavrik::report {

Result<RunSummary> summarize_for_compare(const model::Report&) {
  return Failure{"compare is not built yet"};
}
model::CommandResult compare_reports(const std::string&, const std::string&, bool) {
  return Failure{"compare is not built yet"};
}

}  // namespace tavrik::report
