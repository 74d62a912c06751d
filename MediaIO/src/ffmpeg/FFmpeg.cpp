#include "ffmpeg/FFmpeg.h"

#include <cerrno>
#include <system_error>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor::ffmpeg {
namespace {

// The libraries (and the encoders they load, x264's statistics among them) write to standard error
// at "info" by default: a few hundred lines per export in the app's terminal. Only errors are worth
// a line there; every failure also reaches the caller as an exception. Set when this library loads,
// before any of its calls, so no program has to remember it.
const bool quietLibraryLog = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

}  // namespace

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void fail(int code, const std::string& what) {
    if (code == AVERROR(ENOSPC))
        throw std::system_error(ENOSPC, std::generic_category(), what);
    if (code == AVERROR(ENOMEM))
        throw std::bad_alloc();
    throw ToolError(std::string(codes::internal), what + ": " + errorText(code));
}

int check(int result, const std::string& what) {
    if (result < 0)
        fail(result, what);
    return result;
}

CodecContext openDecoder(const AVStream& stream, bool explode, const std::string& name) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        throw ToolError(std::string(codes::badRequest), name + " uses " +
                                                            avcodec_get_name(stream.codecpar->codec_id) +
                                                            ", which this system cannot decode.");
    }
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(context.get(), stream.codecpar), "Could not set up the decoder");
    context->pkt_timebase = stream.time_base;
    context->thread_count = 0;  // one per core, as the ffmpeg tool does
    if (explode)
        context->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    check(avcodec_open2(context.get(), codec, nullptr),
          "Could not open the " + std::string(codec->name) + " decoder");
    return context;
}

std::int64_t seekIO(std::int64_t& position, std::int64_t size, std::int64_t offset, int whence) {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    position = offset;
    return offset;
}

}  // namespace clipmoor::ffmpeg
