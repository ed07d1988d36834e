#include "report/run_names.hpp"

#include <map>
#include <string_view>

namespace tavrik::report {

std::vector<std::string> report_names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::size_t slash = path.rfind('/');
    names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  // A name with its position is unique among those with one: the position ends it. So each round
  // adds a position to at least one more name, and the rounds end.
  std::vector<bool> numbered(names.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    std::map<std::string_view, std::size_t> count;
    for (const std::string& name : names) {
      ++count[name];
    }
    std::vector<std::size_t> clashing;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!numbered[i] && count[names[i]] > 1) {
        clashing.push_back(i);
      }
    }
    for (const std::size_t i : clashing) {
      names[i] += " (" + std::to_string(i + 1) + ")";
      numbered[i] = true;
      changed = true;
    }
  }
  return names;
}

}  // namespace tavrik::report
