/*
 * Picks a status item by its label and gives items the names shown to callers. Both sides look at
 * title, tooltip title and id, so a displayed name also works as a label; if items share it, the
 * first one is taken.
 */
#include "MacDriver/MenuBarItem.h"

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

// The path "/NO_DBUSMENU" is a placeholder and counts as no menu.
bool StatusItem::hasMenu() const {
    return menu && !menu->empty() && *menu != "/NO_DBUSMENU";
}

// Without a label the first item is meant. Otherwise the whole text must match, ignoring case.
std::optional<std::size_t> MenuBarItem::match(const std::vector<StatusItem>& items) const {
    if (!label)
        return items.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const std::string wanted = unicode::lowercased(*label);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const StatusItem& item = items[index];
        for (const auto* text : {&item.title, &item.tooltipTitle, &item.id})
            if (*text && unicode::lowercased(**text) == wanted)
                return index;
    }
    return std::nullopt;
}

std::optional<std::string> MenuBarItem::displayName(const StatusItem& item) {
    for (const auto* text : {&item.title, &item.tooltipTitle, &item.id})
        if (*text && !(*text)->empty())
            return **text;
    return std::nullopt;
}

JSONValue MenuBarItem::displayNames(const std::vector<StatusItem>& items) {
    JSONValue::Array names;
    for (const StatusItem& item : items)
        names.emplace_back(displayName(item));
    return JSONValue(std::move(names));
}

}  // namespace clipmoor
