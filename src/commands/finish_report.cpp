#include "commands/finish_report.hpp"

#include <string>
#include <utility>

#include "report/report_json.hpp"
#include "report/summary.hpp"

namespace tavrik::commands {

CommandResult finish_report(model::Report report, std::optional<report::ReportFile> file,
                            const Context& context) {
  auto text = report::write_report_text(report);
  if (!text) {
    if (file) {
      file->close();
    }
    return Failure{std::move(text).error()};
  }
  if (file) {
    auto saved = report::save_report_text(std::move(*file), text.value());
    file.reset();
    TAVRIK_TRY(std::ignore, std::move(saved));
  }
  if (context.json) {
    std::string out = std::move(text).value();
    out += '\n';
    context.io.out.write(out);
  } else {
    context.io.out.write(report::summary_text(report));
  }
  return exit_code(report.outcome);
}

}  // namespace tavrik::commands
