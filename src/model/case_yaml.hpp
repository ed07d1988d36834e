#pragma once
// The YAML reader of the case file. It reads one document whose content is a mapping of the
// seven case keys (see case_file.hpp) and gives back the Case, or a one-line message:
//
//   no document                  "EOF while parsing a value"
//   a second document            "deserializing from YAML containing more than one document is
//                                 not supported"
//   malformed YAML               the parser's problem text, " at line L column C", ", context ..."
//   a key outside the seven      "unknown field `K`, expected one of `version`, ..." at the key
//   a key given twice / missing  "duplicate field `K`" / "missing field `K`" at the mapping
//   a bad value                  "K: invalid type: string \"30000\", expected u32" at the value
//                                "K: invalid value: integer `65536`, expected u16" at the value
//
// Positions count lines and columns from 1; line 1 column 1 is never appended. Integers are
// plain scalars (or a literal block scalar tagged !!int): decimal without a leading zero, or
// 0x / 0o / 0b digits, each with at most one leading "+". Texts are any scalar, as written.
// Aliases stand for the node they name. The reader does no range or name checks
// (validate_case does).
//
// Safe on any input: the text is parsed as UTF-8 and read as a stream of events; nothing below
// the case mapping is ever descended into (a sequence or mapping where a key or a value belongs
// is refused at its first event), so nesting costs nothing, and an alias is one lookup, never an
// expansion. Time and memory stay linear in the size of the text.

#include <string_view>

#include "model/records.hpp"
#include "model/result.hpp"

namespace tavrik::model {

Result<Case> read_case_yaml(std::string_view text);

}  // namespace tavrik::model
