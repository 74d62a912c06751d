#pragma once
// A folder held open so that entries below it are opened from it rather than by their whole paths:
// a library load opens three entries of each of a thousand takes kept in a few folders, and the
// kernel would otherwise walk every whole path again, one component at a time.

#include <filesystem>
#include <string_view>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {

class OpenFolder {
  public:
    // A folder that cannot be opened is still usable: its entries are then opened by their whole
    // paths, so they fail (or not) as they would have without it.
    explicit OpenFolder(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // The whole path of an entry below the folder, for opening without it and for messages.
    std::filesystem::path pathOf(std::string_view relative) const { return path_ / relative; }

    // openat(2) of `relative` (a name or a relative path below the folder) with `flags`.
    int open(const std::string& relative, int flags) const;

  private:
    std::filesystem::path path_;
    FileDescriptor descriptor_;
};

}  // namespace clipmoor
