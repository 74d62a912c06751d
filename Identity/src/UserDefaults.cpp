#include "Identity/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"

namespace clipmoor {
namespace {

std::filesystem::filesystem_error fileError(const std::string& what, const std::filesystem::path& path,
                                            int code) {
    return std::filesystem::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

// An advisory lock on a companion file, held while a write reads, changes and replaces the store.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw fileError("UserDefaults lock", path, errno);
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

void writeAtomically(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fileError("UserDefaults write", temporary, errno);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw fileError("UserDefaults write", temporary, code);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw fileError("UserDefaults write", temporary, code);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw fileError("UserDefaults write", file, code);
    }
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path UserDefaults::standardFile(const AppIdentity& identity,
                                                 const std::filesystem::path& home,
                                                 const EnvironmentMap& environment) {
    std::filesystem::path config = home / ".config";
    if (auto it = environment.find("XDG_CONFIG_HOME"); it != environment.end()) {
        std::filesystem::path given(it->second);
        if (given.is_absolute())
            config = given;
    }
    return config / identity.bundleID / "defaults.json";
}

JSONValue UserDefaults::load() const {
    // Only a regular file is read: a FIFO in its place would hang the app's start.
    const std::optional<std::string> text = readRegularFile(file_, maxFileBytes);
    if (!text)
        return JSONValue::Object{};
    try {
        JSONValue value = JSONValue::parse(*text);
        if (value.asObject())
            return value;
    } catch (const std::exception&) {
        // A damaged file reads as empty; the next write replaces it.
    }
    return JSONValue::Object{};
}

std::optional<JSONValue> UserDefaults::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    JSONValue all = load();
    if (const JSONValue* member = all.get(key))
        return *member;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto stored = value(key);
    return stored ? stored->stringValue() : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto stored = value(key);
    return stored ? stored->boolValue() : std::nullopt;
}

void UserDefaults::set(std::string_view key, std::optional<JSONValue> value) {
    std::lock_guard guard(lock_);
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::filesystem::path lockFile = file_;
    lockFile += ".lock";
    FileLock fileLock(lockFile);
    JSONValue all = load().setting(key, std::move(value));
    writeAtomically(file_, all.encode(true) + "\n");
}

}  // namespace clipmoor
