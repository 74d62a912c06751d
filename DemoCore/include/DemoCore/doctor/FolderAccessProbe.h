#pragma once
// Finds out, within a short time-out and before a tool starts its real work, whether the app may
// read a folder. A read that hangs (a consent dialog, a stalled network volume) becomes
// "folder_access_prompt", a refused one "folder_access_denied"; anything else lets the caller go on.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

class FolderAccess {
  public:
    // Opens the folder at an absolute path for reading and closes it again: 0, or the system error
    // number. It may block for as long as the system makes it wait; it runs on a worker thread.
    using Probe = std::function<int(const std::string& path)>;

    // The real probe: opendir and closedir.
    static int openDirectory(const std::string& path);

    // The time-out of every caller.
    static constexpr std::chrono::seconds callerTimeout{3};

    // The folders found readable are remembered for the life of this object; the composition root
    // keeps one for the process. The probe must be safe to call from several threads.
    explicit FolderAccess(Probe probe = openDirectory, std::string home = currentHome());

    FolderAccess(const FolderAccess&) = delete;
    FolderAccess& operator=(const FolderAccess&) = delete;

    // Probes the folder (or its nearest existing ancestor) on a worker and waits at most `timeout`.
    // A path whose probe is still running is not probed again: the check waits for that probe.
    std::optional<ToolError> check(std::string_view path, std::chrono::duration<double> timeout);

    // "Desktop", "Documents", "Downloads", "iCloud Drive" or "a removable or network volume".
    static std::optional<std::string> protectedArea(std::string_view path, std::string_view home);
    // The standardised path, with " (in <area>)" when it lies in a protected area.
    std::string describe(std::string_view path) const;
    // Whether the path is, or lies below, a folder found readable in the same protected area (or in
    // none): reading a folder says nothing about a protected folder inside it.
    bool isKnownReadable(std::string_view path) const;

    ToolError deniedError(std::string_view folder) const;
    ToolError promptError(std::string_view folder) const;

    // An absolute path with "." and ".." resolved and no trailing "/"; relative paths are taken from
    // the working directory.
    static std::string standardized(std::string_view path);
    // $HOME, or the user database's entry of the current user.
    static std::string currentHome();

  private:
    struct Outcome;
    struct State;

    Probe probe_;
    std::string home_;
    std::shared_ptr<State> state_;
};

}  // namespace clipmoor
