#include "commands/finish_report.hpp"

#include <string>
#include <utility>

#include "report/report_json.hpp"
#include "report/summary.hpp"

namespace tavrik::commands {

CommandResult finish_report(model::Report report, std::optional<report::ReportFile> file,
                            const Context& context) {
  const std::string text = report::write_report_text(report) + '\n';
  if (file) {
    auto saved = report::save_document(std::move(*file), text);
    file.reset();
    TAVRIK_TRY(std::ignore, std::move(saved));
  }
  if (context.json) {
    context.io.out.write(text);
  } else {
    context.io.out.write(report::summary_text(report));
  }
  return exit_code(report.outcome);
}

}  // namespace tavrik::commands
