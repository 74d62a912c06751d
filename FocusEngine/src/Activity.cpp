#include "FocusEngine/Activity.h"

namespace clipmoor {

std::string_view rawValue(Activity::Kind kind) {
    switch (kind) {
        case Activity::Kind::local:
            return "local";
        case Activity::Kind::scroll:
            return "scroll";
        case Activity::Kind::transition:
            return "transition";
    }
    return "local";
}

std::optional<Activity::Kind> activityKind(std::string_view raw) {
    for (auto kind : {Activity::Kind::local, Activity::Kind::scroll, Activity::Kind::transition}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

}  // namespace clipmoor
