/*
 * Checks that a name can serve as a single path component before it is joined to a base directory.
 * Joining goes through the throwing check, which relies on the plain yes-or-no one.
 */
#include "DemoCore/documents/SafePathComponent.h"

#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

bool isSafePathComponent(std::string_view name) {
    constexpr std::size_t maximumLength = 255;
    // The length is counted in bytes, so 255 passes and 256 fails.
    if (name.empty() || name.size() > maximumLength || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void requireSafePathComponent(std::string_view name, std::string_view what) {
    if (isSafePathComponent(name))
        return;
    // The name is the caller's text, quoted as an excerpt however long it is.
    const std::string quoted = excerpt(name);
    throw ToolError("bad_request",
                    "The " + std::string(what) + " \"" + quoted +
                        "\" is not a valid name: use one file name without \"/\", \".\" or \"..\".",
                    JSONValue::object({{"name", JSONValue(quoted)}}));
}

std::filesystem::path appendingComponent(const std::filesystem::path& base, std::string_view name,
                                         std::string_view what) {
    requireSafePathComponent(name, what);
    // The check must come first: joining an absolute path would replace the base instead of
    // extending it.
    return base / std::string(name);
}

}  // namespace clipmoor
