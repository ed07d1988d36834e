#include "commands/plan.hpp"

#include <string>
#include <utility>

#include "model/case_file.hpp"
#include "model/case_json.hpp"

namespace tavrik::commands {

CommandResult plan(const cli::Plan& options, const Context& context) {
  TAVRIK_TRY(const model::Case c, model::load_case(options.case_path));
  std::string text;
  if (context.json) {
    text = model::case_to_json(c).dump() + "\n";
  } else {
    TAVRIK_TRY(text, model::case_to_yaml(c));
  }
  context.io.out.write(text);
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
