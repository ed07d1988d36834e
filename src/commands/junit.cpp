#include "commands/junit.hpp"

#include "commands/export.hpp"
#include "report/junit.hpp"

namespace tavrik::commands {

CommandResult junit(const cli::Junit& options, const Context& context) {
  return export_document(options, report::render_junit, context);
}

}  // namespace tavrik::commands
