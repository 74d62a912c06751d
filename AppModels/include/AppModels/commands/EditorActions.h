#pragma once
// What a focused take editor offers the app's Take menu. The editor publishes them when it is
// focused; until then the items are unavailable.

#include <functional>

namespace clipmoor {

struct EditorActions {
    std::function<void()> exportTake;
    std::function<void()> toggleInspector;
    std::function<void()> togglePlay;
};

}  // namespace clipmoor
