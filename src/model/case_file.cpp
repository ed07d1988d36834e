// Placeholder until the case reader lands.
#include "model/case_file.hpp"

namespace tavrik::model {

Result<std::string> read_local_file(const std::string&, std::size_t) {
  return Failure{"reading files is not built yet"};
}
Result<Case> load_case(const std::optional<std::string>&) {
  return Failure{"case files are not built yet"};
}
Status validate_case(const Case&) { return Failure{"case validation is not built yet"}; }
Result<std::string> case_to_yaml(const Case&) { return Failure{"case YAML is not built yet"}; }

}  // namespace tavrik::model
