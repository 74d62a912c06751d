#pragma once
// A file that takes its real name only when complete: the one way a file is replaced. It is written
// as an exclusive temporary sibling (same folder, so the rename is atomic); commit() flushes it to
// disk, renames it over the real name and flushes the folder. A pending file that is dropped or
// never committed is removed, so a failed or interrupted write leaves no truncated file under the
// real name and the previous file untouched. `writeFileAtomically` writes whole texts through it;
// the media writers hand its descriptor to an encoder (positioned writes) and commit once the
// result was read back and judged.
//
// A writer that is killed cannot remove its temporary, so each one holds a lock on it (an open file
// description lock, which conflicts with any other descriptor, in this process or another) while it
// lives: a pending file whose lock is free was abandoned. Abandoned ones of the same name go before
// a new one is made; `removeAbandonedPendingFiles` clears a whole folder (the library at start).

#include <filesystem>
#include <string_view>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {

class PendingFile {
  public:
    // Creates ".<name>.<random>.part" beside `target`, after removing the abandoned pending files of
    // that name. `mode` (less the umask) is its permissions from its creation on; a mode that grants
    // nothing to group and others is applied as it stands, so a private file is its owner's alone
    // whatever the umask. Throws std::filesystem::filesystem_error (a std::system_error; the folder
    // must exist).
    explicit PendingFile(std::filesystem::path target, unsigned mode = 0666);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Open for reading and writing until commit or drop; -1 after.
    int descriptor() const { return descriptor_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    bool committed() const { return committed_; }

    // Appends the bytes at the descriptor's position. Throws std::filesystem::filesystem_error.
    void write(std::string_view bytes);

    // fsync, rename over the target, fsync the folder. Throws std::filesystem::filesystem_error
    // (ENOSPC included); after a failure the temporary file is still removed by drop or the
    // destructor, and the target is untouched unless the rename itself happened.
    void commit();

    // Removes the temporary file now; the target is untouched. Nothing happens after a commit.
    void drop() noexcept;

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    // The same open file as `descriptor_`, holding its lock until the temporary is renamed or
    // removed, whoever closes `descriptor_` first.
    FileDescriptor lock_;
    bool committed_ = false;
};

// Removes the pending files in `folder` whose writer is gone: those of `target` only when it is
// given, else every one. A live writer's file, and anything that is not a regular file, is left.
// Never throws; returns how many were removed.
std::size_t removeAbandonedPendingFiles(const std::filesystem::path& folder);
std::size_t removeAbandonedPendingFiles(const std::filesystem::path& folder, std::string_view targetName);

}  // namespace clipmoor
