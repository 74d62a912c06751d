/*
 * Creates folders with privateFolderMode, singly or with their missing parents, and provides a
 * temporary folder that is deleted with its contents when its object is destroyed.
 */
#include "DemoCore/documents/PrivateFolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace clipmoor {

std::filesystem::path temporaryRoot() {
    const char* folder = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    if (folder && folder[0] == '/')
        return folder;
    return "/tmp";
}

bool createPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), privateFolderMode) != 0) {
        // False means only that the name is taken, perhaps by a plain file; a caller that needs a
        // folder must check.
        if (errno == EEXIST)
            return false;
        throw std::filesystem::filesystem_error("cannot create the folder", folder,
                                                std::error_code(errno, std::generic_category()));
    }
    // The umask may have taken the owner's own rights.
    if (::chmod(folder.c_str(), privateFolderMode) != 0)
        throw std::filesystem::filesystem_error("cannot create the folder", folder,
                                                std::error_code(errno, std::generic_category()));
    return true;
}

void createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return;
    const std::filesystem::path parent = folder.parent_path();
    // The root is its own parent, so the comparison ends the recursion there.
    if (!parent.empty() && parent != folder)
        createPrivateFolders(parent);
    // Another process may have made the folder since the check above, which is fine as long as it
    // is a folder.
    if (!createPrivateFolder(folder) && !std::filesystem::is_directory(folder, error))
        throw std::filesystem::filesystem_error("cannot create the folder", folder,
                                                std::make_error_code(std::errc::not_a_directory));
}

PrivateFolder::PrivateFolder(std::string_view prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::filesystem::filesystem_error("cannot create a temporary folder", parent,
                                                std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace clipmoor
