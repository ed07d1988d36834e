#include "commands/finish_report.hpp"

#include <string>
#include <utility>

#include "report/report_json.hpp"
#include "report/summary.hpp"

namespace tavrik::commands {

Result<std::string> save_report(const model::Report& report,
                                std::optional<report::ReportFile> file) {
  std::string text = report::write_report_text(report) + '\n';
  if (file) {
    auto saved = report::save_document(std::move(*file), text);
    file.reset();
    TAVRIK_TRY(std::ignore, std::move(saved));
  }
  return text;
}

CommandResult finish_report(const model::Report& report, std::optional<report::ReportFile> file,
                            const Context& context) {
  TAVRIK_TRY(const std::string text, save_report(report, std::move(file)));
  if (context.json) {
    context.io.out.write(text);
  } else {
    context.io.out.write(report::summary_text(report));
  }
  return exit_code(report.outcome);
}

}  // namespace tavrik::commands
