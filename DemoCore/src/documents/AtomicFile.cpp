#include "DemoCore/documents/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::string randomSuffix() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 12; ++i)
        out.push_back(digits[device() & 0xF]);
    return out;
}

void writeAll(int fd, std::string_view contents, const std::filesystem::path& path) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fail("cannot open folder", folder, errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail("cannot flush folder", folder, errno);
}

}  // namespace

namespace {

// A descriptor of the file opened for reading without blocking (a FIFO with no writer would hang
// a plain open), with its status; -1 in errno terms otherwise.
int openForReading(const std::filesystem::path& path, struct stat& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Appends everything up to the end of the file; false (errno set) on a read error, or when more
// than `limit` bytes would be read.
bool readAll(int fd, std::string& contents, std::size_t limit) {
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        if (static_cast<std::size_t>(count) > limit - std::min(limit, contents.size())) {
            errno = EFBIG;
            return false;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

std::string readFileContents(const std::filesystem::path& path) {
    struct stat info {};
    FileDescriptor fd(openForReading(path, info));
    if (fd.get() < 0)
        fail("cannot open", path, errno);
    if (S_ISDIR(info.st_mode))
        fail("cannot read", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        fail("cannot read", path, EINVAL);
    std::string contents;
    if (!readAll(fd.get(), contents, contents.max_size()))
        fail("cannot read", path, errno);
    return contents;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    struct stat info {};
    FileDescriptor fd(openForReading(path, info));
    if (fd.get() < 0 || !S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > limit)
        return std::nullopt;
    std::string contents;
    if (!readAll(fd.get(), contents, limit))
        return std::nullopt;
    return contents;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (descriptor < 0 && errno != EEXIST)
            fail("cannot create", temporary, errno);
    }
    if (descriptor < 0)
        fail("cannot create", temporary, EEXIST);
    FileDescriptor fd(descriptor);
    try {
        writeAll(fd.get(), contents, temporary);
        if (::fsync(fd.get()) != 0)
            fail("cannot flush", temporary, errno);
        if (fd.close() != 0)
            fail("cannot close", temporary, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            fail("cannot replace", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

}  // namespace clipmoor
