#include "commands/compare.hpp"

#include <utility>

#include "model/text.hpp"
#include "report/compare.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult compare(const cli::Compare& options, const Context& context) {
  TAVRIK_TRY(auto before, report::load_report(options.before));
  TAVRIK_TRY(auto after, report::load_report(options.after));
  TAVRIK_TRY(auto comparison,
             report::compare_runs(before, after, model::message_text(options.before, false),
                                  model::message_text(options.after, false)));
  context.io.out.write(context.json ? report::comparison_json(comparison)
                                    : report::comparison_text(comparison));
  return exit_code(comparison.after.outcome);
}

}  // namespace tavrik::commands
