#include "commands/plan.hpp"

#include <string>
#include <utility>

#include "model/case_file.hpp"
#include "model/case_json.hpp"

namespace tavrik::commands {

CommandResult plan(const cli::Plan& options, const Context& context) {
  auto loaded = model::load_case(options.case_path);
  if (!loaded) {
    return Failure{std::move(loaded).error()};
  }
  std::string text;
  if (context.json) {
    text = model::case_to_json(*loaded).dump() + "\n";
  } else {
    auto yaml = model::case_to_yaml(*loaded);
    if (!yaml) {
      return Failure{std::move(yaml).error()};
    }
    text = std::move(yaml).value();
  }
  context.io.out.write(text);
  return std::uint8_t{0};
}

}  // namespace tavrik::commands
