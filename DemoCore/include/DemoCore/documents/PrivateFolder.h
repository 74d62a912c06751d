#pragma once
// A short-lived folder of this process's own: a fresh name under the temporary root (mkdtemp, so
// nobody else's folder or link is ever taken for it), mode 0700, removed with its content when the
// object goes away. For files an outside program writes for us to read back.

#include <filesystem>
#include <string_view>

namespace clipmoor {

// $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temporaryRoot();

// What the app keeps of its user's (the take library): folders 0700 and files 0600, whatever the
// umask, so another account on the machine reads none of it.
inline constexpr unsigned privateFolderMode = 0700;
inline constexpr unsigned privateFileMode = 0600;

// Creates the folder and those of its parents that are missing, each 0700 whatever the umask;
// folders that exist keep their mode (a folder the user chose stays as the user made it). Throws
// std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);
// Creates one folder 0700 whatever the umask; false when it exists already (EEXIST), which is no
// error here. Throws std::filesystem::filesystem_error for any other failure.
bool createPrivateFolder(const std::filesystem::path& folder);

class PrivateFolder {
  public:
    // "<parent>/<prefix>-XXXXXX". Throws std::filesystem::filesystem_error.
    explicit PrivateFolder(std::string_view prefix, const std::filesystem::path& parent = temporaryRoot());
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace clipmoor
