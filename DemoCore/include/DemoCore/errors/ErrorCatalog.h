#pragma once
// The read-only table of every error code an agent can meet, with the recovery advice that the
// agent form of a ToolError falls back to, documentation links and closest-name ranking.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

class ErrorCatalog {
  public:
    enum class Category {
        setup,
        xcode,
        simulator,
        project,
        build,
        app,
        targeting,
        take,
        mac,
        connection,
        exportMedia,
        request
    };

    struct Entry {
        ToolError::Code code;
        Category category = Category::setup;
        std::string title;
        std::string when;
        std::optional<std::string> cause;
        std::vector<FixStep> fix;
        bool retryable = false;
        std::optional<std::int64_t> retryAfterMs;
        bool needsUser = false;
        std::optional<std::string> tellUser;

        JSONValue json(const ErrorCatalog& catalog) const;
    };

    // A catalogue over the given rows (tests build small ones); lookups keep the first row of a code.
    explicit ErrorCatalog(std::vector<Entry> rows, std::string docsBase);

    // The built-in catalogue of the product, built once on first use.
    static const ErrorCatalog& builtIn();
    // The shared step that sends the agent to the doctor tool.
    static const FixStep& doctorHint();

    static std::vector<Category> allCategories();
    static std::string_view id(Category category);
    static std::optional<Category> category(std::string_view id);
    static std::string_view title(Category category);

    const std::vector<Entry>& all() const { return rows_; }
    const Entry* entry(std::string_view code) const;
    const std::string& docsBase() const { return docsBase_; }
    // docsBase + "#" + the code with every "_" turned into "-".
    std::string docsURL(std::string_view code) const;
    // The whole catalogue: version, docs, categories and errors.
    JSONValue json() const;

    // Up to `limit` candidates, best first: those containing the name (or contained in it, letter
    // case ignored) first, then by edit distance, then by first position in the list.
    static std::vector<std::string> closest(std::string_view name, const std::vector<std::string>& candidates,
                                            std::size_t limit);

  private:
    std::vector<Entry> rows_;
    std::map<std::string, std::size_t, std::less<>> byCode_;
    std::string docsBase_;
};

// The built-in rows, category by category, in catalogue order.
std::vector<ErrorCatalog::Entry> builtInErrorCatalogRows();

}  // namespace clipmoor
