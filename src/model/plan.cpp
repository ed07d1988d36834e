#include "model/plan.hpp"

#include <iostream>
#include <string>

#include "model/case_file.hpp"
#include "model/case_json.hpp"

namespace tavrik::model {

CommandResult plan(const std::optional<std::string>& path, bool json) {
  auto loaded = load_case(path);
  if (!loaded) {
    return Failure{std::move(loaded).error()};
  }
  std::string text;
  if (json) {
    text = case_to_json(*loaded).dump() + "\n";
  } else {
    auto yaml = case_to_yaml(*loaded);
    if (!yaml) {
      return Failure{std::move(yaml).error()};
    }
    text = std::move(yaml).value();
  }
  std::cout << text;
  return std::uint8_t{0};
}

}  // namespace tavrik::model
