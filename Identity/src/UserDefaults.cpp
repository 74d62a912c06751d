/*
 * Keeps settings as one JSON object that is read afresh on each access and rewritten whole on each
 * change. Readers take only the in-process mutex and rely on atomic replacement to see either the
 * old file or the new one. Writers all go through update(), which takes the mutex, then the file
 * lock, reads the object, lets a callback alter one value and replaces the file. The file lock
 * thus guards the whole cycle between processes.
 */
#include "Identity/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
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
    // The lock sits on a companion file because the store is replaced on each write: a lock on the
    // old file would not hold back a process that opens the new one.
    explicit FileLock(const std::filesystem::path& path) {
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with it
        // the lock.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw fileError("UserDefaults lock", path, errno);
        // A signal can end the wait with EINTR, in which case the call is repeated.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor releases the lock. The file itself stays, since removing it could
    // leave two processes holding locks on different files.
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file, Log log)
    : file_(std::move(file)), log_(std::move(log)) {
    if (!log_)
        log_ = [](const std::string& line) { std::cerr << line << '\n'; };
}

std::filesystem::path UserDefaults::standardFile(const AppIdentity& identity,
                                                 const std::filesystem::path& home,
                                                 const EnvironmentMap& environment) {
    std::filesystem::path config = home / ".config";
    if (auto it = environment.find("XDG_CONFIG_HOME"); it != environment.end()) {
        std::filesystem::path given(it->second);
        // An empty or relative value leaves ~/.config in force.
        if (given.is_absolute())
            config = given;
    }
    return config / identity.bundleID / "defaults.json";
}

std::optional<JSONValue> UserDefaults::read() const {
    // Only a regular file is read: a FIFO in its place would hang the app's start.
    const std::optional<std::string> text = readRegularFile(file_, maxFileBytes);
    if (!text)
        return std::nullopt;
    try {
        JSONValue value = JSONValue::parse(*text);
        // Valid JSON that is no object, such as "[1]", is as unusable as a damaged file.
        if (value.asObject())
            return value;
    } catch (const std::exception&) {
        // A damaged file reads as empty.
    }
    return std::nullopt;
}

JSONValue UserDefaults::load() const {
    return read().value_or(JSONValue::Object{});
}

// Called from update() with both locks held, once its own read has found nothing usable.
JSONValue UserDefaults::loadForWriting() {
    if (std::optional<JSONValue> stored = read())
        return std::move(*stored);
    // A regular file that could not be used still holds every key the user set: it is kept, never
    // written over. Anything else in its place (a folder, a FIFO) is left to the write to refuse.
    std::error_code error;
    if (std::filesystem::is_regular_file(file_, error)) {
        const std::filesystem::path aside = moveAside(file_, "unreadable", std::chrono::system_clock::now());
        log_("The settings file " + file_.string() + " could not be read; it was kept as " + aside.string() +
             " and a new one was started.");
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
    update(key, [&value](std::optional<JSONValue>& stored) {
        stored = std::move(value);
        return true;
    });
}

bool UserDefaults::update(std::string_view key,
                          const std::function<bool(std::optional<JSONValue>& value)>& change) {
    // The mutex is not recursive and stays held while `change` runs, so the callback must not call
    // value(), set() or update() on this same store.
    std::lock_guard guard(lock_);
    std::error_code ignored;
    // The lock file lives in this folder, so the folder must come first. An error is ignored here
    // because opening the lock file then fails and throws.
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::filesystem::path lockFile = file_;
    lockFile += ".lock";
    FileLock fileLock(lockFile);
    std::optional<JSONValue> stored = read();
    std::optional<JSONValue> value;
    if (stored) {
        if (const JSONValue* member = stored->get(key))
            value = *member;
    }
    // Refusing leaves the settings file as it was and drops edits to `value`; an unusable file is
    // not moved aside either.
    if (!change(value))
        return false;
    // The rest of the object is carried over, so only this key changes.
    JSONValue all = (stored ? std::move(*stored) : loadForWriting()).setting(key, std::move(value));
    writeFileAtomically(file_, all.encode(true) + "\n", 0600);
    return true;
}

}  // namespace clipmoor
