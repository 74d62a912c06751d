/*
 * Reduces a bundle to a sorted text of paths, kinds and digests, and signs or verifies that text.
 * Both sign and isValidlySigned go through manifest, so any change to its line format, order or
 * exclusions makes existing signatures fail. Manifest reports trouble by throwing, which sign
 * passes on and isValidlySigned turns into false.
 */
#include "Updater/BundleSignature.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/net/Sha256.h"
#include "Updater/UpdateFailure.h"
#include "Updater/UpdateSigning.h"

namespace clipmoor::updater::BundleSignature {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void refuse(const std::string& why) {
    throw UpdateFailure(UpdateError::bundleRefused, why);
}

// The signature's own file only: a link is refused, as is anything but a small regular file.
std::string readSmallFile(const fs::path& file) {
    return readRegularFile(file, 4096, FollowLinks::no).value_or("");
}

// Only filesystem errors are translated, and their code is installFailed, not the bundleRefused
// that refuse gives.
std::string fileDigest(const fs::path& file) {
    try {
        return sha256HexOfFile(file);
    } catch (const fs::filesystem_error&) {
        throw UpdateFailure(UpdateError::installFailed, "Cannot read " + file.string());
    }
}

}  // namespace

const fs::path& signaturePath() {
    static const fs::path path = fs::path("Contents") / "_CodeSignature" / "bundle.sig";
    return path;
}

std::string manifest(const fs::path& bundle) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(bundle, error)))
        refuse("Not a bundle folder: " + bundle.string());
    std::vector<std::pair<std::string, std::string>> lines;  // path, line
    fs::recursive_directory_iterator walk(bundle, error);
    if (error)
        refuse("Cannot read " + bundle.string() + ": " + error.message());
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            refuse("Cannot read " + bundle.string() + ": " + error.message());
        // Paths are taken relative to the bundle, so the text stays the same when a staged bundle
        // is moved to its installed place.
        const fs::path relative = walk->path().lexically_relative(bundle);
        const std::string name = relative.generic_string();
        // Entries are separated by line breaks, so a name containing one could read as two
        // entries.
        if (name.find_first_of("\n\r") != std::string::npos)
            refuse("A path with a line break: " + name);
        // The signature cannot cover itself; leaving it out also lets a signed bundle be signed
        // again.
        if (relative == signaturePath())
            continue;
        // The status is that of the entry itself, so a link to a folder is recorded as a link, by
        // its target text.
        const fs::file_status status = walk->symlink_status();
        if (fs::is_directory(status))
            continue;
        std::string kind;
        std::string digest;
        if (fs::is_symlink(status)) {
            kind = "l";
            digest = sha256Hex(fs::read_symlink(walk->path()).string());
        } else if (fs::is_regular_file(status)) {
            // Only the owner's execute bit counts: mode 0755 gives "x" and 0644 gives "f", while a
            // change from 0755 to 0700 leaves the line as it was.
            kind = (status.permissions() & fs::perms::owner_exec) != fs::perms::none ? "x" : "f";
            digest = fileDigest(walk->path());
        } else {
            refuse("Neither a file, a folder nor a link: " + name);
        }
        lines.emplace_back(name, kind + " " + digest + " " + name + "\n");
    }
    // Directory iteration has no fixed order, so without sorting the same bundle could yield
    // different texts.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& [name, line] : lines)
        text += line;
    return text;
}

void sign(const fs::path& bundle, const std::string& privateKeyPEM) {
    // The manifest is complete before the signature file is opened for writing.
    const std::string signature = signMessage(manifest(bundle), privateKeyPEM);
    const fs::path file = bundle / signaturePath();
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << signature << "\n";
    if (!out)
        throw UpdateFailure(UpdateError::signatureInvalid, "Cannot write " + file.string());
}

bool isValidlySigned(const fs::path& bundle, std::string_view publicKeyBase64) {
    try {
        if (publicKeyBase64.empty())
            return false;
        // A file that cannot be read as a small regular one comes back empty, which ends the check
        // before the bundle is hashed.
        const std::string signature = readSmallFile(bundle / signaturePath());
        return !signature.empty() && verifyMessage(manifest(bundle), signature, publicKeyBase64);
    } catch (...) {
        return false;
    }
}

}  // namespace clipmoor::updater::BundleSignature
