#include "commands/replay.hpp"

#include <utility>

#include "commands/run.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult replay(const cli::Replay& options, const Context& context) {
  auto saved = report::load_report(options.report);
  if (!saved) {
    return Failure{std::move(saved).error()};
  }
  model::Report& earlier = saved.value();
  return run_on_boards(std::move(earlier.case_), options.boards, std::move(earlier.target),
                       context);
}

}  // namespace tavrik::commands
