/*
 * Data gathers in a hidden temporary file beside the target, and commit() flushes it, closes it
 * and renames it over the target. Destruction without a successful commit deletes the temporary
 * file and leaves the target untouched.
 */
#include "MediaIO/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace clipmoor {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target) : target_(std::move(target)) {
    const auto folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX.part")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 5 is the length of ".part"; the X's before it are replaced in place, hence the writable
    // buffer.
    descriptor_ = mkostemps(name.data(), 5, O_CLOEXEC);
    if (descriptor_ < 0)
        throwErrno("Could not create a file beside " + target_.string());
    temporary_ = name.data();
    // mkostemps creates the file with mode 0600, which the rename would carry over to the target.
    fchmod(descriptor_, 0644);
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void PendingFile::commit() {
    if (committed_)
        return;
    if (fsync(descriptor_) != 0)
        throwErrno("Could not write " + target_.string());
    const int descriptor = descriptor_;
    // Cleared before closing, so the destructor can't close the same number again if close fails.
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        throwErrno("Could not write " + target_.string());
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throwErrno("Could not name " + target_.string());
    committed_ = true;
    const auto folder = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        // Flushing the folder makes the rename itself survive a crash.
        fsync(directory);
        ::close(directory);
    }
}

}  // namespace clipmoor
