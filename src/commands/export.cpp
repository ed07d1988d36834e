#include "commands/export.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/experiment_view.hpp"
#include "report/evidence.hpp"
#include "report/run_names.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult export_document(const cli::Export& options, DocumentRenderer render,
                              const Context& context) {
  const std::vector<std::string> names = report::report_names(options.reports);
  std::vector<report::NamedReport> runs;
  runs.reserve(options.reports.size());
  for (std::size_t i = 0; i < options.reports.size(); ++i) {
    TAVRIK_TRY(auto loaded, report::load_recorded_report(options.reports[i]));
    runs.push_back({options.reports[i], names[i], std::move(loaded)});
  }
  const std::string document = render(runs);
  // Created only now: a refused export leaves nothing behind.
  TAVRIK_TRY(auto file, report::open_report_file(options.save));
  if (!file) {
    context.io.out.write(document);
    return std::uint8_t{0};
  }
  TAVRIK_TRY(std::ignore, report::save_document(std::move(*file), document));
  if (context.io.err.is_terminal()) {
    context.io.err.write(saved_line(*options.save, false, false));
  }
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
