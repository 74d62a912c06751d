#pragma once
// A file that takes its real name only when complete. It is written as an exclusive temporary
// sibling (same folder, so the rename is atomic); commit() flushes it to disk, renames it over the
// real name and flushes the folder. A pending file that is never committed is removed, so a failed
// or interrupted write leaves no truncated file under the real name.

#include <filesystem>

namespace clipmoor {

class PendingFile {
  public:
    // Creates ".<name>.XXXXXX.part" beside `target`. Throws std::system_error (the folder must exist).
    explicit PendingFile(std::filesystem::path target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    bool committed() const { return committed_; }

    // fsync, rename over the target, fsync the folder. Throws std::system_error (ENOSPC included);
    // after a failure the temporary file is still removed by the destructor.
    void commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace clipmoor
