#pragma once
// Showing a file or folder in the desktop's file manager ("Open Containing Folder"): the
// FileManager1 ShowItems call on the session bus, and, when no file manager answers it, the folder
// opened with xdg-open. The request is made whether or not the path exists; nothing is reported.

#include <filesystem>
#include <functional>
#include <string>

namespace clipmoor {

class FileRevealer {
  public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::filesystem::path& path) = 0;
};

class DesktopRevealer final : public FileRevealer {
  public:
    // `openFolder` opens a folder when the bus call fails; the default starts xdg-open.
    explicit DesktopRevealer(std::function<void(const std::filesystem::path&)> openFolder = {});
    void reveal(const std::filesystem::path& path) override;

  private:
    std::function<void(const std::filesystem::path&)> openFolder_;
};

}  // namespace clipmoor
