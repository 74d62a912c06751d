#pragma once
// Owning handles for FFmpeg objects and the one way an FFmpeg return becomes an exception.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace clipmoor::ffmpeg {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, SwsFree>;
using Resampler = std::unique_ptr<SwrContext, SwrFree>;
using AudioFifo = std::unique_ptr<AVAudioFifo, FifoFree>;

Frame makeFrame();
Packet makePacket();

// FFmpeg's text for an error code.
std::string errorText(int code);

// Throws for a negative FFmpeg return: a full disk as std::system_error(ENOSPC) (so that the tool
// boundary reports disk_full), everything else as ToolError "internal" naming what failed.
int check(int result, const std::string& what);
[[noreturn]] void fail(int code, const std::string& what);

// A decoder for a stream, opened; `explode` makes the decoder report damaged data instead of
// concealing it.
CodecContext openDecoder(const AVStream& stream, bool explode, const std::string& name);

// The seek callback of a custom AVIOContext over `size` bytes: moves `position` and returns it, answers
// AVSEEK_SIZE with the size, and AVERROR(EINVAL) for a position before the start or an unknown whence.
std::int64_t seekIO(std::int64_t& position, std::int64_t size, std::int64_t offset, int whence);

}  // namespace clipmoor::ffmpeg
