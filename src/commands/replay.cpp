#include "commands/replay.hpp"

#include <utility>

#include "commands/run.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult replay(const cli::Replay& options, const Context& context) {
  TAVRIK_TRY(model::Report earlier, report::load_report(options.report));
  return run_on_boards(std::move(earlier.case_), options.boards, std::move(earlier.target),
                       context);
}

}  // namespace tavrik::commands
