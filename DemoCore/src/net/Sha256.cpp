/*
 * Computes SHA-256 digests as lowercase hex with OpenSSL, for bytes in memory in one call or for a
 * file in chunks, so that file size does not affect memory use. The file path reports its failures
 * through fail as a filesystem_error naming the file.
 */
#include "DemoCore/net/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {
namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string hexOf(const unsigned char* bytes, unsigned int size) {
    // The high half of a byte comes first: 0xAF gives index 10, then 15, so "af". A 32-byte digest
    // becomes 64 characters.
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// OpenSSL calls do not report through errno, so callers pass ENOMEM or EIO for them.
[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw std::filesystem::filesystem_error("cannot hash", file,
                                            std::error_code(error, std::generic_category()));
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return hexOf(digest.data(), size);
}

std::string sha256HexOfFile(const std::filesystem::path& file) {
    // Without blocking: a FIFO under the name is refused, never waited on.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        fail(file, errno);
    struct stat info {};
    // Asks the open descriptor, not the path, so the type checked belongs to the very file that is
    // read, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        fail(file, errno);
    if (!S_ISREG(info.st_mode))
        fail(file, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        fail(file, ENOMEM);
    std::array<char, 1 << 16> chunk{};
    for (;;) {
        const ssize_t count = ::read(fd.get(), chunk.data(), chunk.size());
        if (count == 0)
            break;
        if (count < 0) {
            // A signal arrived before any data was read; nothing is lost by reading again.
            if (errno == EINTR)
                continue;
            fail(file, errno);
        }
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count)) != 1)
            fail(file, EIO);
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        fail(file, EIO);
    return hexOf(digest.data(), size);
}

}  // namespace clipmoor
