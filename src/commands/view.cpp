#include "commands/view.hpp"

#include "commands/export.hpp"
#include "report/view.hpp"

namespace tavrik::commands {

CommandResult view(const cli::View& options, const Context& context) {
  return export_document(options, report::render_view, context);
}

}  // namespace tavrik::commands
