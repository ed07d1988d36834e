#include "commands/compare.hpp"

#include <utility>

#include "report/compare.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult compare(const cli::Compare& options, const Context& context) {
  auto before = report::load_report(options.before);
  if (!before) {
    return Failure{std::move(before).error()};
  }
  auto after = report::load_report(options.after);
  if (!after) {
    return Failure{std::move(after).error()};
  }
  auto comparison = report::compare_runs(before.value(), after.value());
  if (!comparison) {
    return Failure{std::move(comparison).error()};
  }
  context.io.out.write(context.json ? report::comparison_json(*comparison)
                                    : report::comparison_text(*comparison));
  return model::exit_code(comparison->after.outcome);
}

}  // namespace tavrik::commands
