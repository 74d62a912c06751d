/*
 * Makes a folder and its missing parents for this user alone, then checks what is really at the
 * path, throwing filesystem_error if it is unsuitable.
 */
#include "Feedback/FeedbackFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace clipmoor::feedback {

namespace fs = std::filesystem;

void ensurePrivateFolder(const fs::path& folder) {
    // The recursion ends at a parent that exists, at a bare relative name, or at the root, which
    // is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        struct stat parent {};
        if (::lstat(folder.parent_path().c_str(), &parent) != 0)
            ensurePrivateFolder(folder.parent_path());
    }
    // An existing folder is accepted with its mode unchanged.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("cannot make the folder", folder,
                                   std::error_code(errno, std::generic_category()));
    struct stat facts {};
    // lstat does not follow links, so a link to a folder is refused below.
    if (::lstat(folder.c_str(), &facts) != 0)
        throw fs::filesystem_error("cannot read the folder", folder,
                                   std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(facts.st_mode))
        throw fs::filesystem_error("not a folder", folder, std::make_error_code(std::errc::not_a_directory));
    if (facts.st_uid != ::getuid())
        throw fs::filesystem_error("a folder of another user", folder,
                                   std::make_error_code(std::errc::operation_not_permitted));
}

}  // namespace clipmoor::feedback
