/*
 * Opens files relative to one folder through a descriptor held on it, or by joined path when the
 * folder itself could not be opened.
 */
#include "DemoCore/documents/OpenFolder.h"

#include <fcntl.h>

namespace clipmoor {

OpenFolder::OpenFolder(std::filesystem::path path)
    : path_(std::move(path)), descriptor_(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

int OpenFolder::open(const std::string& relative, int flags) const {
    if (!descriptor_)
        return ::open(pathOf(relative).c_str(), flags);
    return ::openat(descriptor_.get(), relative.c_str(), flags);
}

}  // namespace clipmoor
