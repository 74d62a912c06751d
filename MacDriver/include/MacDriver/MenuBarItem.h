#pragma once
// An app that lives in the tray: its items as the desktop lists them, and which one to press.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

// One tray item an app registered. Its three texts play the parts of a title, a description and an
// identifier; each is absent when the item gives none.
struct StatusItem {
    std::string service;  // bus name of the item's owner
    std::string path;     // object path of the item
    std::optional<std::string> title;
    std::optional<std::string> tooltipTitle;
    std::optional<std::string> id;
    // Object path of the item's menu; "/NO_DBUSMENU" or absent when it has none.
    std::optional<std::string> menu;

    // True when pressing the item may open a menu instead of a window.
    bool hasMenu() const;

    bool operator==(const StatusItem&) const = default;
};

struct MenuBarItem {
    // The name the agent gave, already trimmed; absent means the app's first item.
    std::optional<std::string> label;

    // The item to press: without a label the first one; with a label the first whose title, tooltip
    // title or id equals it ignoring letter case (no trimming, no partial match).
    std::optional<std::size_t> match(const std::vector<StatusItem>& items) const;
    // The first non-empty text of title, tooltip title and id.
    static std::optional<std::string> displayName(const StatusItem& item);
    // [display name or null, ...] in the given order.
    static JSONValue displayNames(const std::vector<StatusItem>& items);

    bool operator==(const MenuBarItem&) const = default;
};

}  // namespace clipmoor
