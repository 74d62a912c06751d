/*
 * Opens a path and hands out the descriptor only once it has proved to be a regular file.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace clipmoor::feedback {

std::optional<OpenRegularFile> openRegularFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW refuses a link in
    // the last component only.
    FileDescriptor descriptor(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (!descriptor)
        return std::nullopt;
    struct stat facts {};
    // Asking the descriptor, not the path, ties the facts to the file that was opened.
    if (::fstat(descriptor.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return std::nullopt;
    // The current flags are read first so that only O_NONBLOCK is cleared.
    int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    return OpenRegularFile{std::move(descriptor), RegularFileFacts{static_cast<std::int64_t>(facts.st_size),
                                                                   static_cast<std::uint64_t>(facts.st_dev),
                                                                   static_cast<std::uint64_t>(facts.st_ino)}};
}

std::optional<RegularFileFacts> regularFileFacts(const std::filesystem::path& path) {
    std::optional<OpenRegularFile> file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    return file->facts;
}

}  // namespace clipmoor::feedback
