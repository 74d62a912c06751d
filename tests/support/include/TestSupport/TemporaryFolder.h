#pragma once
// The one temporary folder of the tests: created under /tmp (short enough for socket paths), removed
// with everything in it when the object goes away.

#include <filesystem>
#include <string_view>

namespace clipmoor::testing {

class TemporaryFolder {
  public:
    // Throws std::system_error when the folder cannot be made. Benchmarks that read files back pass
    // a memory-backed parent (/dev/shm) so that the disk is not what they measure.
    explicit TemporaryFolder(std::string_view prefix = "clipmoor-test",
                             const std::filesystem::path& parent = "/tmp");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  private:
    std::filesystem::path path_;
};

}  // namespace clipmoor::testing
