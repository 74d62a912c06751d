/*
 * Turns bitmaps into PNG or JPEG bytes and files, and reads facts or pixels back. Encoding first
 * flattens the picture over white, then calls the codec for the format. Reading loads a regular
 * file whole, picks the codec by the leading bytes rather than the file name, and passes the bytes
 * on. The codecs report failure by value, and it becomes a ToolError here.
 */
#include "MediaIO/Stills.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "stills/StillCodecs.h"

namespace clipmoor::Stills {

namespace {

// 512 MiB. The file is held in memory as a whole, and a larger one counts as unreadable.
constexpr std::int64_t maxFileBytes = 512LL << 20;

ToolError unreadable(const std::filesystem::path& file) {
    return ToolError(std::string(codes::internal), "Could not read " + file.filename().string() + ".");
}

// The bytes of a regular file (checked on the open descriptor), or nullopt.
std::optional<std::string> readRegularFile(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, before fstat can reject
    // it.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    struct stat facts {};
    std::optional<std::string> bytes;
    if (fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= maxFileBytes) {
        std::string content(static_cast<std::size_t>(facts.st_size), '\0');
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t got =
                pread(descriptor, content.data() + done, content.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // A file that shrank after fstat yields fewer bytes than expected; the zero filling must
        // not pass for content.
        content.resize(done);
        bytes = std::move(content);
    }
    ::close(descriptor);
    return bytes;
}

bool isPNG(std::string_view bytes) {
    return bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n";
}
bool isJPEG(std::string_view bytes) {
    // The start-of-image marker and the first byte of the marker that follows it.
    return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF";
}

// Premultiplied BGRA over white, opaque.
Bitmap overWhite(const ImageView& image) {
    Bitmap out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.row(y);
        std::uint8_t* target = out.row(y);
        for (int x = 0; x < image.width; ++x) {
            // Premultiplied colour already carries its alpha, so white only adds what is left: 64
            // at alpha 128 gives 64 + 127 = 191. The min catches colours larger than their alpha,
            // which would wrap.
            const int clear = 255 - source[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                target[4 * x + c] = static_cast<std::uint8_t>(std::min(255, source[4 * x + c] + clear));
            target[4 * x + 3] = 255;
        }
    }
    return out;
}

}  // namespace

std::string encode(const ImageView& image, StillFormat format, std::optional<double> quality) {
    const char* name = format == StillFormat::png ? "png" : "jpeg";
    if (image.empty())
        throw ToolError(std::string(codes::internal), std::string(name) + " encoding failed.");
    const Bitmap opaque = overWhite(image);
    std::string bytes;
    bool ok;
    if (format == StillFormat::png) {
        ok = stills::encodePNG(opaque.view(), bytes);
    } else {
        // The 0 to 1 scale becomes 0 to 100, 92 by default. Rounding matters as 0.29 * 100 falls
        // just below 29 in floating point, and the lowest level passed on is 1.
        const int level = static_cast<int>(std::lround(std::clamp(quality.value_or(0.92), 0.0, 1.0) * 100));
        ok = stills::encodeJPEG(opaque.view(), std::max(1, level), bytes);
    }
    if (!ok)
        throw ToolError(std::string(codes::internal), std::string(name) + " encoding failed.");
    return bytes;
}

void write(const ImageView& image, StillFormat format, std::optional<double> quality,
           const std::filesystem::path& file) {
    // Encoding is complete before the pending file is created, so a picture that cannot be encoded
    // leaves the target untouched.
    writePending(encode(image, format, quality), file)->commit();
}

std::unique_ptr<PendingFile> writePending(std::string_view bytes, const std::filesystem::path& file,
                                          unsigned mode) {
    auto pending = std::make_unique<PendingFile>(file, mode);
    pending->write(bytes);
    // Returned uncommitted: the caller chooses when to call commit, as write does at once.
    return pending;
}

StillFacts facts(const std::filesystem::path& file) {
    const auto bytes = readRegularFile(file);
    if (!bytes)
        throw unreadable(file);
    std::optional<StillFacts> result;
    if (isPNG(*bytes)) {
        result = stills::pngFacts(*bytes);
        // The codecs leave type and byte count unset, so they are filled in here.
        if (result)
            result->type = "public.png";
    } else if (isJPEG(*bytes)) {
        result = stills::jpegFacts(*bytes);
        if (result)
            result->type = "public.jpeg";
    }
    if (!result)
        throw unreadable(file);
    result->bytes = static_cast<std::int64_t>(bytes->size());
    return *result;
}

Bitmap decode(const std::filesystem::path& file, std::int64_t maxPixels) {
    const auto bytes = readRegularFile(file);
    if (!bytes)
        throw unreadable(file);
    return decodeData(*bytes, file.filename().string(), maxPixels);
}

// Works on bytes already in memory; name serves the error messages only.
Bitmap decodeData(std::string_view bytes, const std::string& name, std::int64_t maxPixels) {
    Bitmap bitmap;
    // Stays unreadable when neither signature matches, so unknown formats fail the same way as
    // damaged files.
    stills::DecodeResult result = stills::DecodeResult::unreadable;
    if (isPNG(bytes))
        result = stills::decodePNG(bytes, maxPixels, bitmap);
    else if (isJPEG(bytes))
        result = stills::decodeJPEG(bytes, maxPixels, bitmap);
    // Kept apart from unreadable, as the file may be sound and only exceed the caller's limit: it
    // is reported as a bad request, not an internal error.
    if (result == stills::DecodeResult::tooLarge)
        throw ToolError(std::string(codes::badRequest), name + " has more pixels than this system reads.");
    if (result != stills::DecodeResult::ok)
        throw unreadable(name);
    return bitmap;
}

}  // namespace clipmoor::Stills
