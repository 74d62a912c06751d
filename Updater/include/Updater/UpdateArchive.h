#pragma once
// Update archives: a gzip-compressed tar holding the app bundle folder at its top.

#include <filesystem>

namespace clipmoor::updater {

// Unpacks into `destination` (an existing, empty folder). Refuses, with UpdateFailure
// (archiveRefused), any entry with an absolute path or a ".." component, hard links, device
// files, FIFOs and sockets, and symbolic links that are absolute or climb out of the folder; no
// entry is written through a link. Modes lose their set-id and sticky bits. Refused archives may
// leave a partial tree behind: the caller unpacks into a private folder and removes it.
void unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// Writes `bundle` (a folder) as an archive whose top entry is the folder's name.
void writeArchive(const std::filesystem::path& bundle, const std::filesystem::path& archive);

}  // namespace clipmoor::updater
