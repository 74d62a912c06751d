#pragma once
// A short-lived folder of this process's own: a fresh name under the temporary root (mkdtemp, so
// nobody else's folder or link is ever taken for it), mode 0700, removed with its content when the
// object goes away. For files an outside program writes for us to read back.

#include <filesystem>
#include <string_view>

namespace clipmoor {

// $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temporaryRoot();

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
