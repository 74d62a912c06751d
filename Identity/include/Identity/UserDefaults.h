#pragma once
// The app's user defaults: a small JSON settings file per app identity, read by both programs.
// Every read goes to the disk, so a value written by one process is seen by the other at once;
// every write replaces the file atomically under an advisory lock, so two processes writing
// different keys lose neither.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONValue.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

class UserDefaults {
  public:
    // The store in this file; nothing is read or created until it is used.
    explicit UserDefaults(std::filesystem::path file);

    // $XDG_CONFIG_HOME (absolute; else ~/.config) / <bundle id> / defaults.json.
    static std::filesystem::path standardFile(const AppIdentity& identity, const std::filesystem::path& home,
                                              const EnvironmentMap& environment);

    const std::filesystem::path& file() const { return file_; }

    // The stored value; none when the key is missing or the file is unreadable or damaged.
    std::optional<JSONValue> value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    // Stores (or, with none, removes) one key. A damaged file is replaced by one holding only
    // this key. Throws std::filesystem::filesystem_error when the file cannot be written.
    void set(std::string_view key, std::optional<JSONValue> value);
    void remove(std::string_view key) { set(key, std::nullopt); }

  private:
    // A settings file is a few kilobytes; a far larger one reads as damaged.
    static constexpr std::size_t maxFileBytes = 4 * 1024 * 1024;

    JSONValue load() const;

    std::filesystem::path file_;
    mutable std::mutex lock_;
};

}  // namespace clipmoor
