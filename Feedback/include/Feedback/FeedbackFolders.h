#pragma once
// The feedback files below the app's support folder: Feedback/sent.json, Feedback/outbox/ and
// Feedback/files/ (the drafts' scratch folders). The folders are private (0700) and must be real
// folders of this user: a link or someone else's folder in their place is refused, never followed.

#include <filesystem>

namespace clipmoor::feedback {

struct FeedbackFolders {
    std::filesystem::path root;  // <support folder>/Feedback

    std::filesystem::path sentLog() const { return root / "sent.json"; }
    std::filesystem::path outbox() const { return root / "outbox"; }
    std::filesystem::path scratchRoot() const { return root / "files"; }
};

// Makes the folder (and its missing parents; the last component and any it creates get 0700) and
// checks with lstat that it is a folder owned by this user, not a link. Throws
// std::filesystem::filesystem_error (ENOTDIR for a link or a file in its place, EPERM for a folder of
// another user).
void ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace clipmoor::feedback
