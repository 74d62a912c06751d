/*
 * Decides whether an output folder lies inside the take's own directory, and gives files and
 * folders private permissions there and ordinary ones elsewhere.
 */
#include "ExportKit/studio/LoadedTake.h"

#include <algorithm>

#include "DemoCore/documents/PrivateFolder.h"

namespace clipmoor {

// Compares whole path elements, so /t/a holds /t/a/exports and itself, but not /t/ab. Links are
// not resolved.
bool LoadedTake::holds(const std::filesystem::path& folder) const {
    const std::filesystem::path own = directory.lexically_normal();
    const std::filesystem::path inner = folder.lexically_normal();
    auto ownEnd = own.end();
    // A trailing separator is an empty last element.
    if (!own.empty() && own.filename().empty())
        --ownEnd;
    // Reaching ownEnd means every element of the take's path matched. An empty directory would
    // match anything, so it is ruled out first.
    return !own.empty() && std::mismatch(own.begin(), ownEnd, inner.begin(), inner.end()).first == ownEnd;
}

unsigned LoadedTake::fileModeIn(const std::filesystem::path& folder) const {
    return holds(folder) ? privateFileMode : 0666;
}

void LoadedTake::createOutputFolder(const std::filesystem::path& folder) const {
    if (holds(folder))
        createPrivateFolders(folder);
    else
        std::filesystem::create_directories(folder);
}

}  // namespace clipmoor
