/*
 * Turns path text given by a user into absolute paths and refuses those that cannot serve, with
 * the caller's label in the message. The folder and file checks both start with absoluteUserPath,
 * which expands a leading ~ against the home passed in. They only look at the disk and create
 * nothing.
 */
#include "ExportKit/studio/UserPaths.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

namespace fs = std::filesystem;

fs::path expandingHome(std::string_view path, const fs::path& home) {
    if (path == "~")
        return home;
    if (path.starts_with("~/"))
        return home / path.substr(2);
    // Forms such as ~name/clips are not expanded; they stay relative, so absoluteUserPath refuses
    // them.
    return fs::path(path);
}

fs::path absoluteUserPath(std::string_view path, std::string_view label, const fs::path& home) {
    fs::path expanded = expandingHome(path, home);
    if (!expanded.is_absolute())
        throw badRequest(fmt::format("{}: use an absolute path or one that begins with ~/ (got {}).", label,
                                     excerpt(path)));
    return expanded;
}

fs::path outputFolderURL(std::string_view path, std::string_view label, const fs::path& home) {
    const fs::path folder = absoluteUserPath(path, label, home);
    // The nearest part of the path that exists decides: making folders below a file fails.
    for (fs::path existing = folder;; existing = existing.parent_path()) {
        struct stat facts {};
        if (::stat(existing.c_str(), &facts) == 0) {
            // For /a/b/c where only /a exists, the loop climbs to /a, finds a folder and returns
            // the full /a/b/c. If /a were a file, the path would be refused.
            if (!S_ISDIR(facts.st_mode))
                throw badRequest(
                    fmt::format("{} {} is a file, not a folder.", label, excerpt(existing.string())));
            return folder;
        }
        // The root is its own parent, so without this test the loop would not end when even the
        // root cannot be read.
        if (existing == existing.parent_path())
            return folder;
    }
}

fs::path existingFileURL(std::string_view path, std::string_view label, const fs::path& home) {
    fs::path file = absoluteUserPath(path, label, home);
    // stat, not open: looking at a FIFO must not block.
    struct stat facts {};
    // Any failure of stat counts as not found. Links are followed, so a link to a regular file is
    // accepted.
    if (::stat(file.c_str(), &facts) != 0)
        throw ToolError("not_found", fmt::format("{}: no file at {}.", label, excerpt(file.string())));
    if (!S_ISREG(facts.st_mode))
        throw badRequest(fmt::format("{}: {} is not a regular file.", label, excerpt(file.string())));
    return file;
}

}  // namespace clipmoor
