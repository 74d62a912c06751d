/*
 * Decodes the first video stream of a media file frame by frame and converts frames to
 * premultiplied BGRA. next() feeds packets to the decoder until a frame comes out, and that frame
 * stays current until the following next() or seek(). hold() keeps a frame beyond that, and both
 * convert() methods share one conversion routine with its cached scaler and buffer. Frames come in
 * their stored orientation; the rotation is read once at opening and left to the caller to apply.
 */
#include "MediaIO/FrameReader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "ffmpeg/FFmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clipmoor {

namespace {

// The matrix a stream's YUV was made with. Untagged streams get what encoders of their size use:
// BT.709 for HD and larger, BT.601 below.
int swsMatrix(const AVFrame& frame) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            // Either side is enough, so a wide film picture of 1280 by 544 counts as HD.
            return frame.width >= 1280 || frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The older YUVJ formats mean full range by themselves, even when the frame carries no range tag.
bool fullRange(const AVFrame& frame) {
    if (frame.color_range == AVCOL_RANGE_JPEG)
        return true;
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
            return true;
        default:
            return false;
    }
}

// The deprecated full-range formats make swscale warn; it reads the same planes as the plain ones.
AVPixelFormat plainFormat(int format) {
    // The range is lost in this step, so it has to be taken from the frame itself, as convertFrame
    // does with fullRange().
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        default:
            return static_cast<AVPixelFormat>(format);
    }
}

bool isRGB(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

// `video` points into the format context that `file` holds, and `file` is declared first so that
// it outlives the decoder.
struct FrameReader::State {
    MediaFile file;
    int stream = -1;
    AVStream* video = nullptr;
    ffmpeg::CodecContext decoder;
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    ffmpeg::Packet packet = ffmpeg::makePacket();
    // Mutable because the const convert() methods reuse it. Two threads therefore must not convert
    // through the same reader at once, even with held frames.
    mutable ffmpeg::Scaler scaler;
    // Rows padded for swscale's block writes, kept between frames: a fresh buffer per frame costs
    // its zeroing and its new pages, more than the conversion itself for a 1080p picture.
    mutable std::vector<std::uint8_t> padded;
    bool draining = false;
    bool ended = false;
    bool haveFrame = false;
    double timeMs = 0;
    int rotation = 0;

    State(const std::filesystem::path& path, MediaOpenOptions options) : file(path, std::move(options)) {}

    // An interruption is asked about first, since it arrives as an ordinary error. A full disk or
    // lack of memory keeps its own code; other codes are reported as a bad request about the file.
    [[noreturn]] void decodingFailed(int code) const {
        if (code == AVERROR_EXIT || file.interrupted())
            file.checkInterrupt();
        if (code == AVERROR(ENOSPC) || code == AVERROR(ENOMEM))
            ffmpeg::fail(code, "Decoding failed");
        throw ToolError(std::string(codes::badRequest), "Decoding failed: " + ffmpeg::errorText(code));
    }
};

namespace {
void convertFrame(const FrameReader::State& s, const AVFrame& frame, Bitmap& into, int width, int height);
}  // namespace

FrameReader::FrameReader(const std::filesystem::path& path, MediaOpenOptions options)
    : state_(std::make_unique<State>(path, std::move(options))) {
    State& s = *state_;
    auto index = s.file.firstStream(AVMEDIA_TYPE_VIDEO);
    if (!index)
        throw ToolError(std::string(codes::badRequest), s.file.name() + " has no video track.");
    s.stream = *index;
    s.video = s.file.stream(s.stream);
    AVFormatContext* format = s.file.format();
    // The demuxer can then skip packets of the other streams, sound included.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != s.stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    s.decoder = ffmpeg::openDecoder(*s.video, true, s.file.name());
    if (const auto* matrix = reinterpret_cast<const std::int32_t*>(
            av_stream_get_side_data(s.video, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        const double turn = av_display_rotation_get(matrix);
        // FFmpeg gives the angle counterclockwise, so it is negated, rounded to a quarter turn and
        // brought into 0 to 270. An angle of -90 becomes 90 and one of 90 becomes 270. A matrix
        // that has no rotation to give yields NaN and leaves 0.
        if (!std::isnan(turn))
            s.rotation = ((static_cast<int>(std::lround(-turn / 90.0)) * 90) % 360 + 360) % 360;
    }
}

FrameReader::~FrameReader() = default;

// Returns false at the end of the stream and keeps doing so until seek() is called.
bool FrameReader::next() {
    State& s = *state_;
    if (s.ended)
        return false;
    // Cleared first, so that after the end or a throw no stale frame counts as current.
    s.haveFrame = false;
    while (true) {
        int result = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (result == 0) {
            // A damaged picture stops the reading instead of being passed on with its errors
            // hidden.
            if (s.frame->decode_error_flags != 0 || (s.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                throw ToolError(std::string(codes::badRequest),
                                "Decoding failed: damaged picture in " + s.file.name() + ".");
            }
            // Checked for each frame, because the size can change within a stream, and multiplied
            // in 64 bits so that the product cannot overflow.
            if (static_cast<std::int64_t>(s.frame->width) * s.frame->height > s.file.limits().maxPixels) {
                throw ToolError(std::string(codes::badRequest),
                                s.file.name() + " has pictures larger than this system reads.");
            }
            // The best-effort time also covers files whose own timestamps are missing or out of
            // order. With neither, the frame is placed at 0.
            std::int64_t pts = s.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = s.frame->pts;
            // Ticks times the time base gives seconds: 3003 ticks of 1/90000 s are 33.37 ms.
            s.timeMs =
                pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(s.video->time_base) * 1000.0;
            s.haveFrame = true;
            return true;
        }
        if (result == AVERROR_EOF) {
            s.ended = true;
            return false;
        }
        if (result != AVERROR(EAGAIN))
            s.decodingFailed(result);
        // While draining, a request for more input means that nothing is left. Reading on would
        // only meet the end of the file again.
        if (s.draining) {
            s.ended = true;
            return false;
        }
        // Asked once per packet, so a long run of packets without a picture can still be
        // interrupted.
        s.file.checkInterrupt();
        result = av_read_frame(s.file.format(), s.packet.get());
        if (result == AVERROR_EOF) {
            s.draining = true;
            // A null packet makes the decoder release the frames it held back for reordering;
            // without it the last pictures would be lost.
            result = avcodec_send_packet(s.decoder.get(), nullptr);
            if (result < 0 && result != AVERROR_EOF)
                s.decodingFailed(result);
            continue;
        }
        if (result < 0)
            s.decodingFailed(result);
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet.get());
            continue;
        }
        result = avcodec_send_packet(s.decoder.get(), s.packet.get());
        // The decoder keeps its own reference to the data, so the packet can be released before
        // the result is checked.
        av_packet_unref(s.packet.get());
        if (result < 0)
            s.decodingFailed(result);
    }
}

double FrameReader::timeMs() const {
    return state_->timeMs;
}

// Zero means that the length is unknown, and FrameGrabber then falls back on the nominal frame
// length.
double FrameReader::durationMs() const {
    const State& s = *state_;
    if (!s.haveFrame || s.frame->pkt_duration <= 0)
        return 0.0;
    return static_cast<double>(s.frame->pkt_duration) * av_q2d(s.video->time_base) * 1000.0;
}

int FrameReader::width() const {
    return state_->haveFrame ? state_->frame->width : 0;
}
int FrameReader::height() const {
    return state_->haveFrame ? state_->frame->height : 0;
}
int FrameReader::rotationDegrees() const {
    return state_->rotation;
}

// Prefers the average rate and falls back on the stream's base rate; 30000/1001 gives about 29.97.
// Zero means that neither is known.
double FrameReader::nominalFps() const {
    const AVRational rate =
        state_->video->avg_frame_rate.num > 0 ? state_->video->avg_frame_rate : state_->video->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

const MediaFile& FrameReader::file() const {
    return state_->file;
}

Bitmap FrameReader::bitmap(int width, int height) const {
    Bitmap out;
    convert(out, width, height);
    return out;
}

void FrameReader::convert(Bitmap& into, int width, int height) const {
    if (!state_->haveFrame)
        throw std::logic_error("FrameReader::convert without a current frame");
    convertFrame(*state_, *state_->frame, into, width, height);
}

// The held frame shares the decoder's picture buffers by reference, so no pixels are copied and it
// stays valid after next() and seek().
HeldFrame FrameReader::hold() const {
    if (!state_->haveFrame)
        throw std::logic_error("FrameReader::hold without a current frame");
    HeldFrame held;
    held.timeMs = timeMs();
    held.durationMs = durationMs();
    held.width = width();
    held.height = height();
    AVFrame* copy = av_frame_clone(state_->frame.get());
    if (!copy)
        throw std::bad_alloc();
    // The frame is freed through av_frame_free, which also drops its buffer reference, so copies
    // of the HeldFrame can share it.
    held.frame_ = std::shared_ptr<AVFrame>(copy, [](AVFrame* f) { av_frame_free(&f); });
    return held;
}

// Works on any held frame whatever the current one is, and does not disturb the reader's position.
void FrameReader::convert(const HeldFrame& frame, Bitmap& into, int width, int height) const {
    if (!frame.frame_)
        throw std::logic_error("FrameReader::convert of an empty frame");
    convertFrame(*state_, *frame.frame_, into, width, height);
}

namespace {
// Sizes of zero or less mean the frame's own size. A bitmap that already has the right size is
// written over, which lets callers reuse one for many frames.
void convertFrame(const FrameReader::State& s, const AVFrame& frame, Bitmap& into, int width, int height) {
    if (width <= 0 || height <= 0) {
        width = frame.width;
        height = frame.height;
    }
    if (into.width() != width || into.height() != height)
        into = Bitmap(width, height);
    const AVPixelFormat source = plainFormat(frame.format);
    // sws_getCachedContext either returns the old context or frees it and makes another, so
    // ownership has to be released to it and taken back from the result.
    s.scaler.reset(sws_getCachedContext(s.scaler.release(), frame.width, frame.height, source, width, height,
                                        AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr));
    if (!s.scaler)
        throw ToolError(std::string(codes::internal), "Could not convert the pictures of " + s.file.name());
    // Set on every call, because the cached context is matched by size and format, while matrix
    // and range can differ between frames.
    const int* matrix = sws_getCoefficients(swsMatrix(frame));
    // swscale refuses colour details only for formats it converts without a matrix (RGB to RGB).
    if (sws_setColorspaceDetails(s.scaler.get(), matrix, fullRange(frame) ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16) < 0 &&
        !isRGB(source)) {
        throw ToolError(std::string(codes::internal), "Could not set the colours of " + s.file.name());
    }
    // swscale's vector code writes whole blocks of pixels, past the end of a row whose width is not
    // a multiple of the block: such pictures go through a padded buffer, so that the bitmap's own
    // bytes are never overrun.
    constexpr std::ptrdiff_t block = 64;
    // A width of 100 has a stride of 400, which is not a multiple of 64, so it goes through rows
    // of 448 bytes. A width of 1920 has 7680, exactly 120 blocks, and is written directly.
    const bool padded = into.stride() % block != 0;
    std::vector<std::uint8_t>& scratch = s.padded;
    std::ptrdiff_t stride = into.stride();
    if (padded) {
        stride = (into.stride() / block + 1) * block;
        // One spare row takes what is written past the end of the last one. The buffer grows as
        // needed and is not shrunk.
        const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height + 1);
        if (scratch.size() < bytes)
            scratch.resize(bytes);
    }
    std::uint8_t* planes[4] = {padded ? scratch.data() : into.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    const int rows = sws_scale(s.scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    // No rows at all is also a failure, though swscale gives no error code for it, so one is
    // supplied.
    if (rows <= 0)
        ffmpeg::fail(rows < 0 ? rows : AVERROR_BUG, "Could not convert a picture of " + s.file.name());
    // Copies the real pixels of each row and leaves the padding behind.
    if (padded)
        for (int y = 0; y < height; ++y)
            std::memcpy(into.row(y), scratch.data() + stride * y, static_cast<std::size_t>(into.stride()));
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    // swscale passes alpha through without applying it to the colours, so sources that have it are
    // premultiplied here. Others come out opaque and need no pass.
    if (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA))
        premultiply(into);
}
}  // namespace

// Lands on a key frame, as a rule at or before the wanted time, and leaves no current frame. The
// caller has to go on with next() until it reaches the time it wants, as FrameGrabber does.
void FrameReader::seek(double tMs) {
    State& s = *state_;
    // Rounded down so that the target does not slip past the wanted time: 1000 ms at a time base
    // of 1/90000 s is tick 90000.
    const auto target = static_cast<std::int64_t>(std::floor(tMs / 1000.0 / av_q2d(s.video->time_base)));
    int result = av_seek_frame(s.file.format(), s.stream, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        // Before the first key frame: back to the very start.
        result = av_seek_frame(s.file.format(), s.stream, std::numeric_limits<std::int64_t>::min(),
                               AVSEEK_FLAG_BACKWARD);
    }
    if (result < 0)
        s.file.fail(result, "Could not seek in " + s.file.name());
    // Drops the frames still queued from the old position. It also lets a decoder that was already
    // drained take packets again, which is why the two end flags can be reset.
    avcodec_flush_buffers(s.decoder.get());
    s.draining = false;
    s.ended = false;
    s.haveFrame = false;
}

}  // namespace clipmoor
