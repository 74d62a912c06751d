#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "DemoCore/JSONCoding.h"

namespace clipmoor {

// The kinds of private text that automatic redaction hides.
enum class SensitiveKind { email, phone, card, apiKey };

namespace json {
template <>
struct EnumStrings<SensitiveKind> {
    static constexpr std::array<std::pair<SensitiveKind, std::string_view>, 4> values{{
        {SensitiveKind::email, "email"},
        {SensitiveKind::phone, "phone"},
        {SensitiveKind::card, "card"},
        {SensitiveKind::apiKey, "api_key"},
    }};
};
}  // namespace json

}  // namespace clipmoor
