/*
 * Creates a uniquely named folder and removes it with its contents on destruction, even if a test
 * withdrew permissions inside.
 */
#include "TestSupport/TemporaryFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace clipmoor::testing {

TemporaryFolder::TemporaryFolder(std::string_view prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overloads keep failures from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (!error)
        return;
    // A test that took permissions away (an unreadable folder) gets them back, then removal again.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    // A folder is visited before its contents, so its permissions are back when the iterator steps
    // into it. Clearing the error keeps one failed entry from ending the walk.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        error.clear();
    }
    std::filesystem::remove_all(path_, error);
}

}  // namespace clipmoor::testing
