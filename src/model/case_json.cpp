#include "model/case_json.hpp"

namespace tavrik::model {

nlohmann::json case_to_json(const Case& c) {
  // nlohmann::json keeps object members in a std::map: ascending byte order of the keys.
  nlohmann::json j = nlohmann::json::object();
  j["version"] = c.version;
  j["experiment"] = c.experiment;
  j["outage_ms"] = c.outage_ms;
  j["deadline_ms"] = c.deadline_ms;
  j["trials"] = c.trials;
  j["receiver"] = c.receiver;
  j["freshness"] = c.freshness;
  return j;
}

}  // namespace tavrik::model
