#include "model/error.hpp"

#include <ostream>

namespace tavrik::model {

std::ostream& operator<<(std::ostream& out, const Error& error) {
  out << error.message;
  if (!error.hint.empty()) {
    out << " (hint: " << error.hint << ")";
  }
  return out;
}

}  // namespace tavrik::model
