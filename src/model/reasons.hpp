#pragma once
// Every reason code a trial or a check can carry, with a short plain explanation for a reader
// who has not seen the bench: what the code says happened, not how it was found out.

#include <string_view>

namespace tavrik::model {

struct ReasonExplanation {
  std::string_view code;
  std::string_view explanation;
};

// The explanation of a reason code; empty for a code tavrik never writes.
std::string_view reason_explanation(std::string_view code);

}  // namespace tavrik::model
