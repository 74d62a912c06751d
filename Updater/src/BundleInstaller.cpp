/*
 * Turns a downloaded archive into the installed app bundle through a private folder beside it. The
 * work runs in order: makeStagingFolder gives the folder, stage verifies and unpacks the archive
 * there and returns a StagedUpdate, and swapIn exchanges that bundle with the installed one,
 * leaving the previous version in the staging folder so that swapBack can restore it. The methods
 * are const and share just the installed path and the public key. removeLeftovers deletes staging
 * folders by their name prefix, including one still in use.
 */
#include "Updater/BundleInstaller.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "Updater/BundleSignature.h"
#include "Updater/UpdateArchive.h"
#include "Updater/UpdateFailure.h"
#include "Updater/UpdateSigning.h"

namespace clipmoor::updater {
namespace {

namespace fs = std::filesystem;

// For an installed Demo.app this gives ".Demo.app.update-"; makeStagingFolder and removeLeftovers
// must agree on it, or old folders stay behind.
std::string stagingPrefix(const fs::path& installed) {
    return "." + installed.filename().string() + ".update-";
}

[[noreturn]] void bundleRefused(const std::string& why) {
    throw UpdateFailure(UpdateError::bundleRefused, "The update was refused: " + why);
}

// An atomic exchange when both exist, else a plain rename.
bool exchange(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // The link itself is examined, so a dangling link still counts as existing and is exchanged.
    // With the exchange flag the target path is never without an entry.
    if (fs::exists(fs::symlink_status(to, error))) {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

BundleInstaller::BundleInstaller(fs::path installedBundle, std::string publicKeyBase64)
    : installed_(std::move(installedBundle)), publicKey_(std::move(publicKeyBase64)) {}

fs::path BundleInstaller::makeStagingFolder() const {
    // The folder shares the installed bundle's parent because a rename cannot cross file systems.
    // mkdtemp replaces the six X characters inside the string, which is then the path returned.
    std::string pattern = (installed_.parent_path() / (stagingPrefix(installed_) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw UpdateFailure(
            UpdateError::installFailed,
            "Cannot create a folder beside " + installed_.string() + ": " + std::strerror(errno));
    }
    return pattern;
}

StagedUpdate BundleInstaller::stage(const fs::path& folder, const fs::path& archive,
                                    const std::string& signature, std::int64_t runningBuild) const {
    if (publicKey_.empty()) {
        throw UpdateFailure(UpdateError::signatureInvalid,
                            "Updates cannot be verified: this build has no update signing key");
    }
    // The signature is checked over the packed bytes first, so the unpacker never parses an
    // archive that the key does not vouch for.
    if (!verifyFile(archive, signature, publicKey_)) {
        throw UpdateFailure(UpdateError::signatureInvalid, "The update archive's signature is not valid");
    }
    const fs::path unpacked = folder / "unpacked";
    fs::create_directory(unpacked);
    unpackArchive(archive, unpacked);

    const fs::path bundle = unpacked / installed_.filename();
    std::error_code error;
    std::size_t entries = 0;
    for (fs::directory_iterator it(unpacked, error), end; !error && it != end; it.increment(error))
        ++entries;
    // Exactly one top entry is accepted, and it must be a real folder named like the installed
    // bundle; a link of that name fails because its own status is read.
    if (error || entries != 1 || !fs::is_directory(fs::symlink_status(bundle, error))) {
        bundleRefused("the archive must hold exactly " + installed_.filename().string());
    }
    if (BundleVersion::bundleIdentifier(bundle) != BundleVersion::bundleIdentifier(installed_)) {
        bundleRefused("it is another app (its bundle identifier differs)");
    }
    const auto version = BundleVersion::read(bundle);
    if (!version)
        bundleRefused("its version cannot be read");
    // Equal builds are refused too: with build 45 running, 45 is refused and 46 passes.
    if (version->build <= runningBuild) {
        bundleRefused("its build " + std::to_string(version->build) + " is not newer than " +
                      std::to_string(runningBuild));
    }
    if (!BundleSignature::isValidlySigned(bundle, publicKey_))
        bundleRefused("the app inside is not validly signed");
    return {folder, bundle, *version};
}

void BundleInstaller::swapIn(const StagedUpdate& staged) const {
    if (!exchange(staged.bundle, installed_)) {
        throw UpdateFailure(
            UpdateError::installFailed,
            "Cannot put the update in place of " + installed_.string() + ": " + std::strerror(errno));
    }
    // The bundle is read again at its final place, since success of the exchange says nothing
    // about the content now there. A failed check restores the previous version before throwing,
    // so the caller must not call swapBack again: a second exchange would bring the new one back.
    const auto now = BundleVersion::read(installed_);
    if (!now || now->build != staged.version.build ||
        !BundleSignature::isValidlySigned(installed_, publicKey_)) {
        swapBack(staged);
        throw UpdateFailure(UpdateError::installFailed,
                            "The installed update did not check out; the previous "
                            "version was put back");
    }
}

void BundleInstaller::swapBack(const StagedUpdate& staged) const {
    std::error_code error;
    // After an exchange the staged path holds the previous version; after a plain rename it is
    // vacant, which tells the two cases apart.
    if (fs::exists(fs::symlink_status(staged.bundle, error))) {
        exchange(staged.bundle, installed_);
    } else {
        // No bundle was installed before: take the new one away again.
        ::rename(installed_.c_str(), staged.bundle.c_str());
    }
}

void BundleInstaller::removeLeftovers() const {
    const std::string prefix = stagingPrefix(installed_);
    std::vector<fs::path> leftovers;
    std::error_code error;
    for (fs::directory_iterator it(installed_.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->path().filename().string().rfind(prefix, 0) == 0 && it->is_directory(ignored) &&
            !it->is_symlink(ignored)) {
            leftovers.push_back(it->path());
        }
    }
    // Deletion waits until the scan is over, so the folder is not changed while it is being
    // iterated.
    for (const fs::path& folder : leftovers)
        fs::remove_all(folder, error);
}

}  // namespace clipmoor::updater
