/*
 * Maps activity kinds to their text names and back through one table, so both directions share the
 * same spelling.
 */
#include "FocusEngine/Activity.h"

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

template <>
struct json::EnumStrings<Activity::Kind> {
    // The array's size is written out, so a new kind needs it raised.
    static constexpr std::array<std::pair<Activity::Kind, std::string_view>, 3> values{{
        {Activity::Kind::local, "local"},
        {Activity::Kind::scroll, "scroll"},
        {Activity::Kind::transition, "transition"},
    }};
};

std::string_view rawValue(Activity::Kind kind) {
    return json::toString(kind);
}

std::optional<Activity::Kind> activityKind(std::string_view raw) {
    return json::enumFromString<Activity::Kind>(raw);
}

}  // namespace clipmoor
