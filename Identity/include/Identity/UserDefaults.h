#pragma once
// The app's user defaults: a small JSON settings file per app identity, read by both programs.
// Every read goes to the disk, so a value written by one process is seen by the other at once;
// every write replaces the file atomically under an advisory lock, so two processes writing
// different keys lose neither. A settings file that exists but cannot be used (too large, damaged,
// unreadable) is kept aside before a write replaces it, so no stored value is silently lost.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONValue.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

class UserDefaults {
  public:
    // Where the line about a settings file kept aside goes; none: standard error.
    using Log = std::function<void(const std::string& line)>;

    // The store in this file; nothing is read or created until it is used.
    explicit UserDefaults(std::filesystem::path file, Log log = {});

    // $XDG_CONFIG_HOME (absolute; else ~/.config) / <bundle id> / defaults.json.
    static std::filesystem::path standardFile(const AppIdentity& identity, const std::filesystem::path& home,
                                              const EnvironmentMap& environment);

    const std::filesystem::path& file() const { return file_; }

    // The stored value; none when the key is missing or the file is unreadable or damaged.
    std::optional<JSONValue> value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Stores (or, with none, removes) one key. A regular file that cannot be used (over the read
    // cap, not a JSON object, unreadable) is first renamed to "defaults.json.unreadable-<local
    // time>" beside it (never over an earlier one) with a log line, and the new file holds only
    // this key. Throws std::filesystem::filesystem_error when the file cannot be written or kept.
    void set(std::string_view key, std::optional<JSONValue> value);
    void remove(std::string_view key) { set(key, std::nullopt); }

    // Reads the key and hands its value (none when missing) to `change`, which may alter it and
    // returns whether to store it; all under this process's lock and the file's, so two writers
    // (threads or processes) never both act on the same old value. Gives what `change` returned.
    // Throws as set() does.
    bool update(std::string_view key, const std::function<bool(std::optional<JSONValue>& value)>& change);

  private:
    // A settings file is a few kilobytes; a far larger one reads as damaged.
    static constexpr std::size_t maxFileBytes = 4 * 1024 * 1024;

    // The stored object; none when the file is missing or is anything but a usable object.
    std::optional<JSONValue> read() const;
    JSONValue load() const;
    // The stored object to change; an unusable regular file is moved aside first.
    JSONValue loadForWriting();

    std::filesystem::path file_;
    Log log_;
    mutable std::mutex lock_;
};

}  // namespace clipmoor
