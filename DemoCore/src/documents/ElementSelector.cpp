/*
 * Finds the elements of a list that satisfy a selector and returns their positions in list order.
 * A strict pass compares normalized text for equality. Only when it takes nothing, and the
 * selector has a label or a value, does a second pass accept those two as case-insensitive
 * substrings. nth, index and screenId take no part in the matching, though the hash covers them.
 */
#include "DemoCore/documents/ElementSelector.h"

#include "DemoCore/text/UnicodeText.h"
#include "json/HashCombine.h"

namespace clipmoor {
namespace {

// Canonical equivalence by comparing NFC forms; lower-casing before it for the loose comparisons.
std::string folded(const std::string& text) {
    return unicode::normalized(unicode::lowercased(text));
}

struct Criteria {
    std::optional<std::string> id, label, value, role;  // NFC; role, and in the loose pass all, folded
};

bool takes(const UIElement& e, const Criteria& c, bool loose) {
    // The id keeps its case in both passes, and an element without an identifier fails any id that
    // is set.
    if (c.id && (!e.identifier || unicode::normalized(*e.identifier) != *c.id))
        return false;
    if (c.role && folded(e.role) != *c.role)
        return false;
    if (c.label) {
        if (!e.label)
            return false;
        // With the label "Save", an element labelled "Autosave" fails the strict pass but is taken
        // by the loose one, since "autosave" contains "save".
        if (loose ? folded(*e.label).find(*c.label) == std::string::npos
                  : unicode::normalized(*e.label) != *c.label) {
            return false;
        }
    }
    if (c.value) {
        if (!e.value)
            return false;
        if (loose ? folded(*e.value).find(*c.value) == std::string::npos
                  : unicode::normalized(*e.value) != *c.value) {
            return false;
        }
    }
    // Unset criteria are skipped, so a selector with none of the four takes every element.
    return true;
}

std::vector<std::size_t> pass(const std::vector<UIElement>& elements, const Criteria& criteria, bool loose) {
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (takes(elements[i], criteria, loose))
            taken.push_back(i);
    }
    return taken;
}

template <class F>
std::optional<std::string> mapped(const std::optional<std::string>& text, F transform) {
    return text ? std::optional<std::string>(transform(*text)) : std::nullopt;
}

}  // namespace

ElementSelector ElementSelector::withoutScreenIndex() const {
    ElementSelector copy = *this;
    copy.index.reset();
    copy.screenId.reset();
    return copy;
}

std::vector<std::size_t> ElementSelector::matches(const std::vector<UIElement>& elements) const {
    auto nfc = [](const std::string& text) { return unicode::normalized(text); };
    Criteria exact{mapped(id, nfc), mapped(label, nfc), mapped(value, nfc), mapped(role, folded)};
    auto taken = pass(elements, exact, false);
    // An empty result is final when only id or role is set: the loose pass treats those two
    // exactly as the strict one does.
    if (!taken.empty() || (!label && !value))
        return taken;
    Criteria loose{exact.id, mapped(label, folded), mapped(value, folded), exact.role};
    return pass(elements, loose, true);
}

}  // namespace clipmoor

std::size_t std::hash<clipmoor::ElementSelector>::operator()(
    const clipmoor::ElementSelector& s) const noexcept {
    using namespace clipmoor::detail;
    std::size_t seed = hashOptional(s.id);
    hashCombine(seed, hashOptional(s.label));
    hashCombine(seed, hashOptional(s.value));
    hashCombine(seed, hashOptional(s.role));
    hashCombine(seed, hashOptional(s.nth));
    hashCombine(seed, hashOptional(s.index));
    hashCombine(seed, hashOptional(s.screenId));
    return seed;
}
