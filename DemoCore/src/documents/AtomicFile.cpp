#include "DemoCore/documents/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string readFileContents(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fail("cannot open", path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail("cannot read", path, errno);
    if (S_ISDIR(info.st_mode))
        fail("cannot read", path, EISDIR);
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", path, errno);
        }
        if (count == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
