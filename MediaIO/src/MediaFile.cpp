/*
 * Opens a media file for FFmpeg through a descriptor that is checked first. The constructor opens
 * the path, makes sure it is a regular file, hands FFmpeg an AVIOContext that reads through
 * Reader, then probes the streams and applies the limits. A stop request or a passed deadline
 * makes the callbacks abort FFmpeg's work; checkInterrupt() then turns that into the matching
 * exception. Reader and the interrupt callback hold a plain pointer to this object, so it must
 * stay at one address while the format is open.
 */
#include "MediaIO/MediaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Excerpt.h"
#include "ffmpeg/FFmpeg.h"

namespace clipmoor {

namespace {

constexpr int ioBufferBytes = 64 * 1024;

ToolError refused(const std::string& hint) {
    return ToolError(std::string(codes::badRequest), hint);
}

}  // namespace

// FFmpeg's reads of the checked descriptor. Plain C callbacks: nothing here throws.
struct MediaFile::Reader {
    // Borrowed: release() closes the descriptor through descriptor_, after the reader is gone.
    int descriptor = -1;
    // The read position lives here because pread leaves the descriptor's own offset alone.
    std::int64_t position = 0;
    std::int64_t size = 0;
    const MediaFile* owner = nullptr;
    AVIOContext* io = nullptr;

    static int read(void* opaque, std::uint8_t* buffer, int length) {
        auto* self = static_cast<Reader*>(opaque);
        // Checked before each read, so a long probe stops at its next request for data.
        if (self->owner->interrupted())
            return AVERROR_EXIT;
        ssize_t got;
        do {
            // May return fewer bytes than asked; position then moves by what really came. A signal
            // that interrupts the call only repeats it.
            got = pread(self->descriptor, buffer, static_cast<size_t>(length), self->position);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        // FFmpeg wants the end of the data as an error code, not as a read of 0 bytes.
        if (got == 0)
            return AVERROR_EOF;
        self->position += got;
        return static_cast<int>(got);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<Reader*>(opaque);
        return ffmpeg::seekIO(self->position, self->size, offset, whence);
    }
};

namespace {

// A nonzero result tells FFmpeg to give up the operation it is in.
int interruptCallback(void* opaque) {
    return static_cast<const MediaFile*>(opaque)->interrupted() ? 1 : 0;
}

}  // namespace

// Leaves either an opened and probed file or an exception with everything released. The destructor
// does not run for a constructor that throws, hence the release() in the catch block.
MediaFile::MediaFile(const std::filesystem::path& path, MediaOpenOptions options)
    : path_(std::filesystem::absolute(path).lexically_normal()), options_(std::move(options)) {
    // O_NONBLOCK so that opening a FIFO returns at once instead of waiting for a writer.
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor_ < 0) {
        // Saved first, since building the messages below may change errno.
        const int error = errno;
        // Named in full: "raw.mov does not exist" does not say which take's.
        if (error == ENOENT || error == ENOTDIR)
            throw ToolError("not_found", excerpt(path_.string()) + " does not exist.",
                            JSONValue::object({{"path", JSONValue(excerpt(path_.string()))}}));
        throw std::filesystem::filesystem_error("cannot open", path_,
                                                std::error_code(error, std::generic_category()));
    }
    try {
        struct stat facts {};
        // Asks the open descriptor, not the path, so the file examined is the very one read later,
        // even if the path is replaced meanwhile.
        if (fstat(descriptor_, &facts) != 0)
            throw std::system_error(errno, std::generic_category(), "fstat");
        if (!S_ISREG(facts.st_mode))
            throw refused(name() + " is not a regular file.");
        fileBytes_ = facts.st_size;
        const int flags = fcntl(descriptor_, F_GETFL);
        if (flags >= 0)
            fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);

        reader_ = new Reader{descriptor_, 0, fileBytes_, this, nullptr};
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
        if (!buffer)
            throw std::bad_alloc();
        reader_->io =
            avio_alloc_context(buffer, ioBufferBytes, 0, reader_, &Reader::read, nullptr, &Reader::seek);
        // Until the context exists nobody else owns the buffer, so this path frees it; afterwards
        // release() does.
        if (!reader_->io) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        reader_->io->seekable = AVIO_SEEKABLE_NORMAL;

        format_ = avformat_alloc_context();
        if (!format_)
            throw std::bad_alloc();
        format_->pb = reader_->io;
        // Makes avformat_close_input leave pb alone; release() frees it.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->interrupt_callback = AVIOInterruptCB{&interruptCallback, this};
        format_->probesize = options_.limits.maxProbeBytes;
        // This field is an int, so the limit is capped at 1 MiB: with maxProbeBytes at 5,000,000,
        // probesize is 5,000,000 and format_probesize 1,048,576.
        format_->format_probesize =
            static_cast<int>(std::min<std::int64_t>(options_.limits.maxProbeBytes, 1 << 20));

        // The last two options keep the QuickTime demuxer from following references to media in
        // other files. FFmpeg leaves the entries it did not use in the dictionary, so it is freed
        // after success and failure alike.
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "protocol_whitelist", "file", 0);
        av_dict_set(&settings, "format_whitelist", formatWhitelist, 0);
        av_dict_set(&settings, "enable_drefs", "0", 0);
        av_dict_set(&settings, "use_absolute_path", "0", 0);
        const std::string url = "file:" + path_.string();
        // On failure avformat_open_input frees the context (not our custom reader).
        int result = avformat_open_input(&format_, url.c_str(), nullptr, &settings);
        av_dict_free(&settings);
        if (result < 0) {
            // release() closes whatever format_ points to, so it must be null here.
            format_ = nullptr;
            // Comes before the codes are judged: an aborted open must not be reported as a damaged
            // file.
            if (interrupted())
                checkInterrupt();
            if (result == AVERROR_INVALIDDATA || result == AVERROR(EINVAL) || result == AVERROR_EOF) {
                throw refused(
                    name() +
                    " is damaged or not a movie or audio file of an accepted kind (QuickTime, MPEG-4, MP3, "
                    "WAVE, AIFF, CAF, FLAC or Ogg).");
            }
            fail(result, "Could not open " + name());
        }
        result = avformat_find_stream_info(format_, nullptr);
        if (result < 0)
            fail(result, "Could not read the streams of " + name());
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* codec = format_->streams[i]->codecpar;
            if (codec->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            // Covers attached pictures such as cover art too, which firstStream() would skip. The
            // product is taken in 64 bits, because 65,536 × 65,536 no longer fits an int.
            if (codec->width < 0 || codec->height < 0 ||
                static_cast<std::int64_t>(codec->width) * codec->height > options_.limits.maxPixels) {
                throw refused(name() + " has pictures of " + std::to_string(codec->width) + "×" +
                              std::to_string(codec->height) + " pixels, more than this system reads.");
            }
        }
        // Applies to sound without moving pictures; a cover image does not make a file a video.
        // The duration counts microseconds: 90,000,000 is 90 s.
        if (format_->duration != AV_NOPTS_VALUE && firstStream(AVMEDIA_TYPE_AUDIO) &&
            !firstStream(AVMEDIA_TYPE_VIDEO) &&
            static_cast<double>(format_->duration) / AV_TIME_BASE > options_.limits.maxAudioSeconds) {
            throw refused(name() + " is longer than this system reads.");
        }
    } catch (...) {
        release();
        throw;
    }
}

MediaFile::~MediaFile() {
    release();
}

// Copes with a half-built object and with a second call. The order matters: the format goes first,
// as it uses the AVIOContext, then the context, which uses the reader, then the descriptor. The
// buffer is freed through io because FFmpeg may have replaced the one allocated at the start.
void MediaFile::release() noexcept {
    if (format_)
        avformat_close_input(&format_);
    if (reader_) {
        if (reader_->io) {
            av_freep(&reader_->io->buffer);
            avio_context_free(&reader_->io);
        }
        delete reader_;
        reader_ = nullptr;
    }
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

// Test the result for presence, not for its number: stream 0 is a valid answer. Cover art is a
// video stream to FFmpeg and is passed over.
std::optional<int> MediaFile::firstStream(int mediaType) const {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* stream = format_->streams[i];
        if (stream->codecpar->codec_type != mediaType)
            continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        return static_cast<int>(i);
    }
    return std::nullopt;
}

// The index is not checked: it must come from firstStream() or be below nb_streams. The stream
// belongs to format_ and dies with it.
AVStream* MediaFile::stream(int index) const {
    return format_->streams[index];
}

// Must not throw, as FFmpeg's C code calls it through the callbacks. Without a deadline only a
// stop request counts.
bool MediaFile::interrupted() const noexcept {
    if (options_.stop.stop_requested())
        return true;
    return options_.deadline && std::chrono::steady_clock::now() >= *options_.deadline;
}

// Returns quietly when there is nothing to report. If both conditions hold, cancellation wins over
// the timeout.
void MediaFile::checkInterrupt() const {
    if (options_.stop.stop_requested())
        throw MediaCancelled("Reading " + name() + " was cancelled.");
    if (options_.deadline && std::chrono::steady_clock::now() >= *options_.deadline) {
        throw ToolError(std::string(codes::timeout), "Reading " + name() + " took too long.");
    }
}

// Interruption is looked at first, since an aborted read can surface as some other code. Damaged
// data is the caller's bad request; the remaining codes go to ffmpeg::fail.
void MediaFile::fail(int code, const std::string& what) const {
    if (code == AVERROR_EXIT || interrupted())
        checkInterrupt();
    if (code == AVERROR_INVALIDDATA || code == AVERROR_EOF) {
        throw ToolError(std::string(codes::badRequest), what + ": " + name() + " is damaged.");
    }
    ffmpeg::fail(code, what);
}

}  // namespace clipmoor
