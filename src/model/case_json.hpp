#pragma once

#include <nlohmann/json.hpp>

#include "model/records.hpp"

namespace tavrik::model {

// The compact case form: the seven members sorted by name. Dump it with dump() for the one-line
// form printed by `plan --json` and embedded by `compare --json`.
nlohmann::json case_to_json(const Case& c);

}  // namespace tavrik::model
