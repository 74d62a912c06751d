#pragma once
// Puts a verified update in place of the installed bundle. Everything happens in a private folder
// beside the installed bundle (".<name>.update-XXXXXX"), on the same file system, so the final
// step is one atomic rename and the old bundle stays whole until it is no longer needed.

#include <cstdint>
#include <filesystem>
#include <string>

#include "Identity/BundleVersion.h"

namespace clipmoor::updater {

struct StagedUpdate {
    std::filesystem::path folder;  // the private folder
    std::filesystem::path bundle;  // folder/unpacked/<installed bundle's name>
    BundleVersion version;
};

class BundleInstaller {
  public:
    BundleInstaller(std::filesystem::path installedBundle, std::string publicKeyBase64);

    const std::filesystem::path& installedBundle() const { return installed_; }

    // A new private folder beside the installed bundle; throws UpdateFailure (installFailed).
    std::filesystem::path makeStagingFolder() const;

    // Verifies the archive's signature before reading any of it, unpacks it into the folder and
    // checks the result: exactly one entry, named like the installed bundle, validly signed, with
    // the installed bundle identifier and a build above `runningBuild`. Throws UpdateFailure
    // (signatureInvalid, archiveRefused or bundleRefused).
    StagedUpdate stage(const std::filesystem::path& folder, const std::filesystem::path& archive,
                       const std::string& signatureBase64, std::int64_t runningBuild) const;

    // Swaps the staged bundle into the installed place (an exchange when a bundle is installed, a
    // rename otherwise) and checks what is now installed; on a failed check it swaps back. After
    // it, `staged.bundle` holds the previous bundle, if there was one. Throws UpdateFailure
    // (installFailed).
    void swapIn(const StagedUpdate& staged) const;

    // Puts the previous bundle back after a swap whose follow-up failed.
    void swapBack(const StagedUpdate& staged) const;

    // Removes private folders left by earlier runs (the previous bundle after a successful
    // relaunch, or an interrupted download). Never throws.
    void removeLeftovers() const;

  private:
    std::filesystem::path installed_;
    std::string publicKey_;
};

}  // namespace clipmoor::updater
