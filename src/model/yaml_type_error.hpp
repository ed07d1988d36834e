#pragma once
// How the case reader names a scalar or collection of the wrong type, the way the YAML readers of
// its users' tools do: "invalid type: string \"30000\", expected u32". A scalar is read without
// a target type (integer of up to 128 bits in decimal, 0x, 0o or 0b; float; boolean; null;
// string) and described as what it reads as.

#include <optional>
#include <string>
#include <string_view>

#include "model/yaml_events.hpp"

namespace tavrik::model::yaml {

__extension__ typedef unsigned __int128 Wide;

inline constexpr std::string_view INT_TAG = "tag:yaml.org,2002:int";

// The decimal digits of v.
std::string wide_to_string(Wide v);

// An unsigned integer scalar: decimal without a leading zero, or 0x / 0o / 0b digits, after at
// most one "+"; nullopt for anything else or anything above `max`.
std::optional<Wide> parse_unsigned(std::string_view scalar, Wide max);

// "invalid type: <found>, expected <expected>" for a node of the wrong kind. An explicitly
// tagged scalar that does not read as its tag is named as the string it is, still against the
// expected type: the field's width (or struct Case) is what the user has to write.
std::string type_error(const Node& n, std::string_view expected);

}  // namespace tavrik::model::yaml
