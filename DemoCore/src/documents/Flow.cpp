/*
 * Chooses caption text for a locale, holds the selector fields and caption of a flow step, and
 * converts captions to and from JSON. A caption is a base text plus translations; a lookup tries
 * the full locale, then its language, then the base text. In JSON a caption without translations
 * is a plain string, otherwise a map with the base text under "default".
 */
#include "DemoCore/documents/Flow.h"

#include <algorithm>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

std::string normalizedLocaleKey(std::string key) {
    // "pt-BR" and "pt_br" both become "pt_br", so either spelling finds the same entry.
    std::replace(key.begin(), key.end(), '-', '_');
    return unicode::lowercased(key);
}

}  // namespace

std::map<std::string, std::string> LocalizedCaption::normalizedTranslations() const {
    std::map<std::string, std::string> out;
    // emplace keeps the first of two keys that normalize alike: "en-US" sorts before "en_US", so
    // its text wins.
    for (const auto& [key, translation] : translations)
        out.emplace(normalizedLocaleKey(key), translation);
    return out;
}

LocalizedCaption LocalizedCaption::fromMap(std::map<std::string, std::string> map,
                                           const std::function<void()>& onEmpty) {
    // onEmpty must not return: the code below reads the first entry, which an empty map does not
    // have. Both decoders pass a function that throws.
    if (map.empty())
        onEmpty();
    if (auto found = map.find("default"); found != map.end()) {
        std::string text = found->second;
        map.erase(found);
        return LocalizedCaption{std::move(text), std::move(map)};
    }
    // UTF-8 byte order is the order of Unicode scalar values, so the map's first key is the smallest.
    std::string text = map.count("en") ? map.at("en") : map.begin()->second;
    // Here the chosen entry stays among the translations too: {"de": "Hallo", "fr": "Salut"} gives
    // the text "Hallo" and keeps both keys.
    return LocalizedCaption{std::move(text), std::move(map)};
}

std::string LocalizedCaption::textFor(const std::optional<std::string>& locale) const {
    if (!locale || translations.empty())
        return text;
    auto table = normalizedTranslations();
    std::string wanted = normalizedLocaleKey(*locale);
    if (auto found = table.find(wanted); found != table.end())
        return found->second;
    std::string language = wanted;
    // Leading separators are skipped, then the text up to the next one is the language: "_en_us"
    // gives start 1 and "en". A locale of separators alone keeps language equal to wanted.
    std::size_t start = wanted.find_first_not_of('_');
    if (start != std::string::npos)
        language = wanted.substr(start, wanted.find('_', start) - start);
    if (auto found = table.find(language); found != table.end())
        return found->second;
    return text;
}

FlowStep::FlowStep(Action action, const std::optional<ElementSelector>& selector,
                   const std::optional<std::string>& caption)
    : action(action) {
    // The selector's index and screenId are not carried into the step.
    if (selector) {
        id = selector->id;
        label = selector->label;
        value = selector->value;
        role = selector->role;
        nth = selector->nth;
    }
    setCaption(caption);
}

std::optional<Point> FlowStep::point() const {
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

std::optional<std::string> FlowStep::caption() const {
    if (!localizedCaption)
        return std::nullopt;
    return localizedCaption->text;
}

void FlowStep::setCaption(const std::optional<std::string>& caption) {
    if (!caption) {
        localizedCaption.reset();
    } else if (localizedCaption) {
        // Only the base text changes; existing translations stay.
        localizedCaption->text = *caption;
    } else {
        localizedCaption = LocalizedCaption{*caption, {}};
    }
}

std::optional<std::string> FlowStep::captionFor(const std::optional<std::string>& locale) const {
    if (!localizedCaption)
        return std::nullopt;
    return localizedCaption->textFor(locale);
}

}  // namespace clipmoor

namespace clipmoor::json {

JSONValue Coder<LocalizedCaption>::encode(const LocalizedCaption& caption) {
    if (caption.translations.empty())
        return JSONValue(caption.text);
    auto all = caption.translations;
    // The base text replaces any translation already stored under "default".
    all.insert_or_assign("default", caption.text);
    return Coder<std::map<std::string, std::string>>::encode(all);
}

LocalizedCaption Coder<LocalizedCaption>::decode(const JSONValue& value, const CodingPath& path) {
    if (const std::string* text = value.asString())
        return LocalizedCaption{*text, {}};
    return LocalizedCaption::fromMap(Coder<std::map<std::string, std::string>>::decode(value, path),
                                     [&] { throw DecodingError(path, "caption map is empty"); });
}

}  // namespace clipmoor::json
