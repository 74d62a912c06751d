#pragma once
// The signature of an app bundle: a detached Ed25519 signature, in
// Contents/_CodeSignature/bundle.sig, over a manifest that lists every file and symbolic link of
// the bundle (but that signature file) with its relative path, kind, executable bit and SHA-256.
// A bundle is validly signed when the manifest of what is on disk now verifies under the app's
// update key, so an added, removed, changed or re-moded file breaks it.

#include <filesystem>
#include <string>
#include <string_view>

namespace clipmoor::updater {

namespace BundleSignature {

// Relative to the bundle.
const std::filesystem::path& signaturePath();

// The manifest text: one line "<f|x|l> <sha256> <path>" per entry, sorted by path ("x" an
// executable file, "l" a link with the digest of its target text). Throws UpdateFailure
// (bundleRefused) when the bundle is not a folder or holds an entry that is neither a folder, a
// file nor a link, or a path with a line break.
std::string manifest(const std::filesystem::path& bundle);

// Writes the signature file for the bundle as it is now.
void sign(const std::filesystem::path& bundle, const std::string& privateKeyPEM);

// False for an empty key, an unsigned bundle, a path that is no bundle, any change after signing
// and a signature made with another key. Never throws.
bool isValidlySigned(const std::filesystem::path& bundle, std::string_view publicKeyBase64);

}  // namespace BundleSignature

}  // namespace clipmoor::updater
