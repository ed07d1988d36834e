#pragma once
// What `junit` and `view` share: saved runs as one document, offline (no port is opened). Every
// report is loaded with compare's loader and trusted as compare trusts it (timeline, every verdict
// re-judged from its evidence, totals recounted), except that a run cut short keeps its
// inconclusive trial and its unrun trials.
//
// With --save the document goes to a new file (create-exclusive, full sync, as a report is) and
// nothing is printed: standard output stays empty, and on a terminal standard error gets
// "Saved {path}" as after `run --save`. Without --save the document goes to standard output.
// Exit 0 once written; any error is a message (exit 2) with nothing printed and no file created.
// --json changes only how errors are told.
//
// Each report is named in the document by report::report_names of the paths as given.

#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "commands/context.hpp"
#include "report/run_names.hpp"

namespace tavrik::commands {

// Renders loaded reports as one document that ends in LF.
using DocumentRenderer = std::string (*)(const std::vector<report::NamedReport>&);

CommandResult export_document(const cli::Export& options, DocumentRenderer render,
                              const Context& context);

}  // namespace tavrik::commands
