#pragma once
// The two readers behind JSONValue::parse. The quick one reads the text documents and messages are
// made of (plain structure, valid UTF-8, numbers that fit) in one pass straight into JSONValue; it
// gives up on anything else, errors included, and the full reader (nlohmann-json) reads that text.
// So every value and every error message is the full reader's; the quick reader only saves time.
//
// Both are public so that tests and the fuzzer can hold them to the same values.

#include <optional>
#include <string_view>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor::jsonreaders {

// The value, or none when the text holds anything the quick reader leaves to the full one: an
// error, a byte-order mark, a number out of range, nesting deeper than a few dozen levels.
std::optional<JSONValue> readQuickly(std::string_view text);

// Every valid JSON text (RFC 8259, a leading UTF-8 byte-order mark skipped); throws
// JSONDecodingError with the reason otherwise.
JSONValue readFully(std::string_view text);

}  // namespace clipmoor::jsonreaders
