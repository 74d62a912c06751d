/*
 * Reads a GIF's screen size and the delay of each image through giflib without decompressing
 * pixels. gifFacts opens the file and hands giflib a Source, from which readInput serves bytes by
 * position. walk then steps through the records in file order, carrying a delay from a control
 * extension to the image that follows it. A giflib error, or an end before the trailer, gives
 * nullopt instead of partial facts.
 */
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "MediaIO/GIFFacts.h"

namespace clipmoor::Stills {

namespace {

struct Source {
    int descriptor = -1;
    // pread leaves the descriptor's own position alone, so the progress is kept here.
    off_t offset = 0;
};

// giflib's input callback: a C callback, so it reports short reads and never throws.
int readInput(GifFileType* gif, GifByteType* buffer, int size) {
    auto* source = static_cast<Source*>(gif->UserData);
    int done = 0;
    while (done < size) {
        const ssize_t got =
            pread(source->descriptor, buffer + done, static_cast<size_t>(size - done), source->offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int>(got);
        source->offset += got;
    }
    return done;
}

std::optional<GIFFacts> walk(GifFileType* gif) {
    GIFFacts facts;
    facts.width = gif->SWidth;
    facts.height = gif->SHeight;
    // Holds nullopt until a graphic control extension is met, so an image without one records no
    // delay rather than zero.
    std::optional<std::int64_t> delay;
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE)
            return facts;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return std::nullopt;
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
                return std::nullopt;
            // The compressed data is only stepped over, until giflib hands back a null block.
            while (block) {
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                    return std::nullopt;
            }
            facts.delays.push_back(delay);
            // A delay belongs to one image and must not carry over to the next.
            delay.reset();
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return std::nullopt;
            // block[0] is the length and block[1] the flags; the delay follows, low byte first:
            // 0x2C, 0x01 gives 44 + 256 = 300 centiseconds.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                delay = static_cast<std::int64_t>(block[2]) | (static_cast<std::int64_t>(block[3]) << 8);
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<GIFFacts> gifFacts(const std::filesystem::path& file) {
    Source source;
    source.descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (source.descriptor < 0)
        return std::nullopt;
    std::optional<GIFFacts> facts;
    struct stat status {};
    if (fstat(source.descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        int error = 0;
        if (GifFileType* gif = DGifOpen(&source, readInput, &error)) {
            facts = walk(gif);
            DGifCloseFile(gif, &error);
        }
        if (facts)
            facts->bytes = static_cast<std::int64_t>(status.st_size);
    }
    ::close(source.descriptor);
    return facts;
}

}  // namespace clipmoor::Stills
