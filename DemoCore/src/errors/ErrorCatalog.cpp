/*
 * Holds the table of known error codes with their explanations and fix steps, and answers lookups
 * by code, documentation links and the JSON form of the whole. The built-in catalogue is made once
 * from the rows and is not changed afterwards; an index from code to row position serves the
 * lookups. Category names come from a separate constant table, which also sets the order in which
 * categories are listed. Apart from that, closest() ranks names by similarity and uses no
 * catalogue data.
 */
#include "DemoCore/errors/ErrorCatalog.h"

#include <algorithm>
#include <numeric>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/errors/DiagnosticText.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {
namespace {

struct CategoryInfo {
    ErrorCatalog::Category category;
    std::string_view id;
    std::string_view title;
};

// A category needs a row here to be listed and to have an id and a title; without one, the lookups
// below give an empty view.
constexpr CategoryInfo categoryTable[] = {
    {ErrorCatalog::Category::setup, "setup", "Mac and Clipmoor setup"},
    {ErrorCatalog::Category::xcode, "xcode", "Xcode"},
    {ErrorCatalog::Category::simulator, "simulator", "iOS Simulator"},
    {ErrorCatalog::Category::project, "project", "Project and scheme"},
    {ErrorCatalog::Category::build, "build", "Building the app"},
    {ErrorCatalog::Category::app, "app", "The app at launch"},
    {ErrorCatalog::Category::targeting, "targeting", "Finding elements"},
    {ErrorCatalog::Category::take, "take", "Takes and sessions"},
    {ErrorCatalog::Category::mac, "mac", "Mac apps"},
    {ErrorCatalog::Category::connection, "connection", "Clipmoor app and MCP server"},
    {ErrorCatalog::Category::exportMedia, "export", "Render and export"},
    {ErrorCatalog::Category::request, "request", "Tool arguments"},
};

}  // namespace

// The index stores positions in rows_, so the rows must not be reordered after this.
ErrorCatalog::ErrorCatalog(std::vector<Entry> rows, std::string docsBase)
    : rows_(std::move(rows)), docsBase_(std::move(docsBase)) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        byCode_.emplace(rows_[i].code, i);
}

// Built on the first call and alive until the program ends, so references and entry pointers taken
// from it stay valid.
const ErrorCatalog& ErrorCatalog::builtIn() {
    static const ErrorCatalog catalog(builtInErrorCatalogRows(), build::docsBase);
    return catalog;
}

const FixStep& ErrorCatalog::doctorHint() {
    static const FixStep step = FixStep::toolCall(
        "Run doctor: it checks Xcode, simulators, disk, permissions and the app, and returns the fix for "
        "each "
        "problem.",
        std::string(tools::name(ToolId::doctor)));
    return step;
}

std::vector<ErrorCatalog::Category> ErrorCatalog::allCategories() {
    std::vector<Category> out;
    for (const auto& info : categoryTable)
        out.push_back(info.category);
    return out;
}

std::string_view ErrorCatalog::id(Category category) {
    for (const auto& info : categoryTable) {
        if (info.category == category)
            return info.id;
    }
    return {};
}

// The reverse of id(). The comparison is exact, so "Build" gives nullopt.
std::optional<ErrorCatalog::Category> ErrorCatalog::category(std::string_view id) {
    for (const auto& info : categoryTable) {
        if (info.id == id)
            return info.category;
    }
    return std::nullopt;
}

std::string_view ErrorCatalog::title(Category category) {
    for (const auto& info : categoryTable) {
        if (info.category == category)
            return info.title;
    }
    return {};
}

// Returns nullptr for an unknown code. The pointer leads into rows_, so it must not outlive the
// catalogue.
const ErrorCatalog::Entry* ErrorCatalog::entry(std::string_view code) const {
    auto found = byCode_.find(code);
    return found == byCode_.end() ? nullptr : &rows_[found->second];
}

// The anchor is the code with hyphens: "scheme_not_found" ends the link as "#scheme-not-found".
// The code is not looked up, so an unknown one gives a link as well.
std::string ErrorCatalog::docsURL(std::string_view code) const {
    std::string anchor(code);
    std::replace(anchor.begin(), anchor.end(), '_', '-');
    return docsBase_ + "#" + anchor;
}

// Needs the catalogue only for the docs link. The optional fields appear only when the row sets
// them, so readers must expect them to be absent.
JSONValue ErrorCatalog::Entry::json(const ErrorCatalog& catalog) const {
    JSONValue::Array steps;
    for (const auto& step : fix)
        steps.push_back(step.json());
    JSONValue::Object object{
        {"code", JSONValue(code)},
        {"category", JSONValue(ErrorCatalog::id(category))},
        {"title", JSONValue(title)},
        {"when", JSONValue(when)},
        {"fix", JSONValue(std::move(steps))},
        {"retryable", JSONValue(retryable)},
        {"needs_user", JSONValue(needsUser)},
        {"docs", JSONValue(catalog.docsURL(code))},
    };
    if (cause)
        object.emplace("cause", JSONValue(*cause));
    if (retryAfterMs)
        object.emplace("retry_after_ms", JSONValue(*retryAfterMs));
    if (tellUser)
        object.emplace("tell_user", JSONValue(*tellUser));
    return JSONValue(std::move(object));
}

JSONValue ErrorCatalog::json() const {
    JSONValue::Array categories;
    for (const auto& info : categoryTable) {
        categories.push_back(
            JSONValue::object({{"id", JSONValue(info.id)}, {"title", JSONValue(info.title)}}));
    }
    JSONValue::Array errors;
    for (const auto& row : rows_)
        errors.push_back(row.json(*this));
    return JSONValue::object({{"version", JSONValue(1)},
                              {"docs", JSONValue(docsBase_)},
                              {"categories", JSONValue(std::move(categories))},
                              {"errors", JSONValue(std::move(errors))}});
}

// Ranks names that contain the query, or are contained in it, before all others, then by edit
// distance, then by original position. For "Demo" among "Memo", "DemoApp" and "demo" the result is
// demo, DemoApp, Memo: the first two contain the query, at distances 0 and 3, and Memo does not,
// though it is only 1 away. Nothing is cut off for being too different; only limit shortens the
// list.
std::vector<std::string> ErrorCatalog::closest(std::string_view name,
                                               const std::vector<std::string>& candidates,
                                               std::size_t limit) {
    struct Ranked {
        const std::string* text;
        std::size_t position;
        bool matches;
        std::size_t distance;
    };
    std::string query = unicode::lowercased(name);
    std::vector<Ranked> ranked;
    // Drops exact repeats. The keys are views into candidates, which outlives this map.
    std::map<std::string_view, bool> seen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!seen.emplace(candidates[i], true).second)
            continue;
        std::string lower = unicode::lowercased(candidates[i]);
        bool matches = lower.find(query) != std::string::npos || query.find(lower) != std::string::npos;
        ranked.push_back({&candidates[i], i, matches, DiagnosticText::editDistance(name, candidates[i])});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.matches != b.matches)
            return a.matches;
        if (a.distance != b.distance)
            return a.distance < b.distance;
        // Makes the order complete, so that equal names in rank come out the same on every run
        // although std::sort is not stable.
        return a.position < b.position;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
        out.push_back(*ranked[i].text);
    return out;
}

}  // namespace clipmoor
