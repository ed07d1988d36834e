#include "commands/export.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/evidence.hpp"
#include "report/storage.hpp"

namespace tavrik::commands {

CommandResult export_document(const cli::Export& options, DocumentRenderer render,
                              const Context& context) {
  std::vector<model::Report> reports;
  reports.reserve(options.reports.size());
  for (const std::string& path : options.reports) {
    TAVRIK_TRY(auto loaded, report::load_recorded_report(path));
    reports.push_back(std::move(loaded));
  }
  const std::string document = render(reports);
  // Created only now: a refused export leaves nothing behind.
  TAVRIK_TRY(auto file, report::open_report_file(options.save));
  if (file) {
    TAVRIK_TRY(std::ignore, report::save_document(std::move(*file), document));
  }
  context.io.out.write(document);
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
