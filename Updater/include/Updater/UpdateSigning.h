#pragma once
// Ed25519 signatures (OpenSSL 3); SHA-256 digests are DemoCore's (DemoCore/net/Sha256.h). Keys
// travel as text: a public key is the base64 of its 32 raw bytes (the form of the build setting), a
// private key is PKCS#8 PEM (what `openssl genpkey -algorithm ed25519` writes). Signatures are
// base64 of their 64 bytes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor::updater {

std::string base64Encode(std::string_view bytes);
// Strict: standard alphabet, padding required, surrounding whitespace ignored, nothing else.
std::optional<std::string> base64Decode(std::string_view text);

// A fresh private key as PEM.
std::string generatePrivateKeyPEM();
// The base64 public key of a PEM private key; throws UpdateFailure (signatureInvalid) for a text
// that is not an Ed25519 private key.
std::string publicKeyOf(const std::string& privateKeyPEM);
// The base64 signature of the bytes; throws UpdateFailure (signatureInvalid) for a bad key.
std::string signMessage(std::string_view message, const std::string& privateKeyPEM);

// True only when the signature is valid for the bytes under the key; any malformed input gives
// false. Never throws.
bool verifyMessage(std::string_view message, std::string_view signatureBase64,
                   std::string_view publicKeyBase64);
// The same over a file's contents (mapped, not copied); false also when it cannot be read.
bool verifyFile(const std::filesystem::path& file, std::string_view signatureBase64,
                std::string_view publicKeyBase64);

}  // namespace clipmoor::updater
