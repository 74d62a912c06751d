#pragma once
// How a tool call or a flow step names one element of a screen: by identifier, label, value or role
// (nth picks among several matches), or by position `index` on the earlier screen `screenId`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"

namespace clipmoor {

struct ElementSelector {
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> value;
    std::optional<std::string> role;
    std::optional<std::int64_t> nth;
    std::optional<std::int64_t> index;
    std::optional<std::string> screenId;

    // The form a flow step stores: an index means something only on the screen it came from.
    ElementSelector withoutScreenIndex() const;
    bool hasCriteria() const { return id || label || value || role || index; }
    bool isEmpty() const { return !id && !label && !value && !index; }

    // Positions (ascending) of the elements the selector names. An exact pass first (role compared
    // case-insensitively, everything else canonically equal); only when it finds nothing and a label
    // or value is set, a loose pass in which they match as case-insensitive substrings.
    std::vector<std::size_t> matches(const std::vector<UIElement>& elements) const;

    bool operator==(const ElementSelector&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("id", &ElementSelector::id),
                          json::field("label", &ElementSelector::label),
                          json::field("value", &ElementSelector::value),
                          json::field("role", &ElementSelector::role),
                          json::field("nth", &ElementSelector::nth),
                          json::field("index", &ElementSelector::index),
                          json::field("screen_id", &ElementSelector::screenId)};
    }
};

}  // namespace clipmoor

template <>
struct std::hash<clipmoor::ElementSelector> {
    std::size_t operator()(const clipmoor::ElementSelector& selector) const noexcept;
};
