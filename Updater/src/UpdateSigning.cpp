/*
 * Signs and verifies bytes with Ed25519 through OpenSSL's EVP interface, with keys and signatures
 * passed as text: private keys as PEM, public keys and signatures as base64. Key generation, key
 * export and signing throw UpdateFailure when OpenSSL refuses. Verification answers false instead,
 * so its caller cannot tell a wrong signature from a malformed key or an unreadable file. Both
 * public verifying functions end in verifyBytes, which checks the decoded lengths before OpenSSL
 * sees the key or signature.
 */
#include "Updater/UpdateSigning.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "DemoCore/process/FileDescriptor.h"
#include "DemoCore/text/TrimmedText.h"
#include "Updater/UpdateFailure.h"

namespace clipmoor::updater {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

constexpr std::size_t keyBytes = 32;
constexpr std::size_t signatureBytes = 64;

// The '=' sign is not in this set: base64Decode counts up to two of them off the end first, so one
// standing anywhere else is refused.
bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Feed texts and keys may carry spaces, tabs and line breaks around them.
constexpr std::string_view signingSpace = " \t\r\n";

Key privateKeyFromPEM(const std::string& pem) {
    // The BIO reads straight from pem's bytes without copying them, so pem has to outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can hold other key types, such as RSA, that parse without error, hence the type check as
    // well as the null check.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        throw UpdateFailure(UpdateError::signatureInvalid, "The signing key is not an Ed25519 private key");
    }
    return key;
}

Key publicKeyFromBase64(std::string_view text) {
    const auto raw = base64Decode(text);
    // A 32-byte key is 44 base64 characters, one of them padding; text that decodes to any other
    // length gives a null key.
    if (!raw || raw->size() != keyBytes)
        return nullptr;
    return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(raw->data()), raw->size()));
}

bool verifyBytes(const unsigned char* message, std::size_t size, std::string_view signatureBase64,
                 std::string_view publicKeyBase64) {
    const Key key = publicKeyFromBase64(publicKeyBase64);
    const auto signature = base64Decode(signatureBase64);
    if (!key || !signature || signature->size() != signatureBytes)
        return false;
    DigestContext context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL rejects a
    // separate digest for it.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL answers 1 for a match, and 0 or a negative number otherwise; comparing with 1 keeps
    // an error from counting as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            signature->size(), message, size) == 1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    // Each started group of 3 bytes becomes 4 characters: 32 bytes give 4 * ((32 + 2) / 3) = 44.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    text = ascii::trimmed(text, signingSpace);
    if (text.size() % 4 != 0)
        return std::nullopt;
    // At most two signs count as padding, so in "Y===" the third is left for the loop below, which
    // refuses it.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Character(text[i]))
            return std::nullopt;
    }
    // Every 4 characters decode to 3 bytes, padding included: "YQ==" gives 3, and taking off its 2
    // padding signs leaves the single byte "a".
    std::string bytes(3 * (text.size() / 4), '\0');
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (decoded < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    bytes.resize(static_cast<std::size_t>(decoded) - padding);
    return bytes;
}

std::string generatePrivateKeyPEM() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw UpdateFailure(UpdateError::signatureInvalid, "Cannot generate an Ed25519 key");
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no closing NUL and goes away with the
    // BIO, so the text is copied out by length.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string publicKeyOf(const std::string& privateKeyPEM) {
    const Key key = privateKeyFromPEM(privateKeyPEM);
    std::string raw(keyBytes, '\0');
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1) {
        throw UpdateFailure(UpdateError::signatureInvalid, "Cannot read the public half of the key");
    }
    raw.resize(size);
    return base64Encode(raw);
}

std::string signMessage(std::string_view message, const std::string& privateKeyPEM) {
    const Key key = privateKeyFromPEM(privateKeyPEM);
    DigestContext context(EVP_MD_CTX_new());
    std::string signature(signatureBytes, '\0');
    // Goes in as the room available and comes back as the length written.
    std::size_t size = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw UpdateFailure(UpdateError::signatureInvalid, "Cannot sign with the key");
    }
    signature.resize(size);
    return base64Encode(signature);
}

bool verifyMessage(std::string_view message, std::string_view signatureBase64,
                   std::string_view publicKeyBase64) {
    return verifyBytes(reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       signatureBase64, publicKeyBase64);
}

bool verifyFile(const std::filesystem::path& file, std::string_view signatureBase64,
                std::string_view publicKeyBase64) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is checked as an empty message without a
    // mapping.
    if (size == 0)
        return verifyBytes(nullptr, 0, signatureBase64, publicKeyBase64);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // A mapping stays valid after its descriptor is closed, so the descriptor is not needed past
    // this point.
    fd.reset();
    if (mapped == MAP_FAILED)
        return false;
    const bool valid =
        verifyBytes(static_cast<const unsigned char*>(mapped), size, signatureBase64, publicKeyBase64);
    ::munmap(mapped, size);
    return valid;
}

}  // namespace clipmoor::updater
