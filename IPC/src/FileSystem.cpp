#include "FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void createPrivateFolders(const fs::path& folder) {
    if (folder.empty())
        return;
    std::error_code ignored;
    if (fs::is_directory(folder, ignored))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        createPrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throwFileError("cannot create folder", folder, errno);
}

std::optional<std::string> readSmallFile(const fs::path& file, std::size_t limit) {
    return readRegularFile(file, limit);
}

}  // namespace clipmoor
