/*
 * Gathers the facts of a media file from its headers and counts frames or audio samples by walking
 * its packets, without decoding. facts() does the whole job, probe() narrows its result to files
 * with video, and audioSampleCount() only counts. These three open their own MediaFile, so the
 * caller's limits, stop request and deadline apply to them. Counting goes through countSamples(),
 * which moves the file's read position and changes which streams are delivered.
 */
#include "MediaIO/MediaProbe.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "ffmpeg/FFmpeg.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <limits>

namespace clipmoor::MediaProbe {

namespace {

// An unknown time becomes 0, which callers cannot tell from a real 0. Example: 180,180 in units of
// 1/30,000 is 6.006 s.
double seconds(std::int64_t value, AVRational base) {
    return value == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(value) * av_q2d(base);
}

// 0 means unknown; FFmpeg gives 0/0 or 0/1 for a rate it could not find. 30000/1001 gives about
// 29.97.
double rate(AVRational r) {
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
}

// FFmpeg keeps a QuickTime sample-description code with its first character in the low byte.
std::uint32_t bigEndianTag(std::uint32_t tag) {
    // Example: "avc1" arrives as 0x31637661 and leaves as 0x61766331, the order fourCC() reads.
    return ((tag & 0xFF) << 24) | ((tag & 0xFF00) << 8) | ((tag >> 8) & 0xFF00) | (tag >> 24);
}

// Named by the sample-description code, so variants of one codec, such as avc1 and avc3, stay
// distinct. A stream without a code is "?".
std::string videoCodecName(const AVCodecParameters& codec) {
    if (codec.codec_tag != 0)
        return fourCC(bigEndianTag(codec.codec_tag));
    return "?";
}

// As the platform names audio formats: by what the stream holds, not by its sample-description box.
std::string audioCodecName(const AVCodecParameters& codec) {
    switch (codec.codec_id) {
        case AV_CODEC_ID_AAC:
            return "aac";
        case AV_CODEC_ID_MP3:
            return ".mp3";
        case AV_CODEC_ID_FLAC:
            return "flac";
        case AV_CODEC_ID_ALAC:
            return "alac";
        case AV_CODEC_ID_OPUS:
            return "opus";
        case AV_CODEC_ID_AC3:
            return "ac-3";
        case AV_CODEC_ID_EAC3:
            return "ec-3";
        case AV_CODEC_ID_PCM_ALAW:
            return "alaw";
        case AV_CODEC_ID_PCM_MULAW:
            return "ulaw";
        default:
            break;
    }
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id)) {
        // The PCM variants by sample size and byte order share one name. FFmpeg's names for A-law
        // and mu-law start with "pcm_" as well, so their cases above have to come first.
        if (std::string_view(descriptor->name).starts_with("pcm_"))
            return "lpcm";
        return descriptor->name;
    }
    return "?";
}

// Profile and level stay unset when no such record is found, and the JSON then shows null.
void readDecoderConfiguration(const AVCodecParameters& codec, MediaInfo& info) {
    const std::uint8_t* data = codec.extradata;
    const int size = codec.extradata_size;
    if (!data || size <= 0)
        return;
    // avcC / hvcC records start with configuration version 1; Annex B extradata does not.
    if (codec.codec_id == AV_CODEC_ID_H264 && size >= 4 && data[0] == 1) {
        // Example: a record starting 01 64 00 28 gives profile 100 (High) and level 40, which
        // means 4.0.
        info.profile = data[1];
        info.level = data[3];
    } else if (codec.codec_id == AV_CODEC_ID_HEVC && size >= 13 && data[0] == 1) {
        // The low five bits are the profile; the upper three hold the profile space and tier. The
        // HEVC level is 30 times its number: 120 means 4.0.
        info.profile = data[1] & 0x1F;
        info.level = data[12];
    }
}

// Without a display matrix the picture is shown at its coded size, and the matrix and rotation
// fields are left as they were.
void readOrientation(const AVStream& stream, const AVCodecParameters& codec, MediaFacts& facts) {
    const auto* side = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    const double w = codec.width;
    const double h = codec.height;
    facts.displayWidth = codec.width;
    facts.displayHeight = codec.height;
    if (!side)
        return;
    // a, b, c, d are 16.16 fixed point at positions 0, 1, 3, 4.
    const double a = side[0] / 65536.0, b = side[1] / 65536.0, c = side[3] / 65536.0, d = side[4] / 65536.0;
    facts.matrix[0] = a;
    facts.matrix[1] = b;
    facts.matrix[2] = c;
    facts.matrix[3] = d;
    // Tells whether the axes mix. A half turn (a = d = -1, b = c = 0) leaves this false and shows
    // in rotationDegrees instead.
    facts.rotated = b != 0 || c != 0;
    // Example: 1920 × 1080 with a = 0, b = 1, c = -1, d = 0 gives |-1080| by |1920|, so 1080 ×
    // 1920. The sign only tells the direction, hence fabs.
    facts.displayWidth = static_cast<std::int64_t>(std::llround(std::fabs(a * w + c * h)));
    facts.displayHeight = static_cast<std::int64_t>(std::llround(std::fabs(b * w + d * h)));
    // av_display_rotation_get gives the counter-clockwise turn the matrix applies; showing the
    // picture takes the same turn clockwise in image coordinates (y down).
    const double turn = av_display_rotation_get(side);
    // NaN comes from a matrix that has no angle, for instance one that scales to nothing.
    if (!std::isnan(turn)) {
        // Rounds to the nearest quarter turn, then brings it into 0 to 270. A turn of -90 gives
        // 90; a turn of 90 gives -90, whose remainder is still negative in C++, so adding 360
        // makes it 270.
        int degrees = static_cast<int>(std::lround(-turn / 90.0)) * 90;
        facts.rotationDegrees = ((degrees % 360) + 360) % 360;
    }
}

}  // namespace

// Expects the first character in the high byte. A code with a byte outside ASCII is returned whole
// as a decimal number. Blanks and zero bytes are trimmed at both ends only, so "raw " becomes
// "raw" and a code of 0 an empty text.
std::string fourCC(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (byte > 0x7F)
            return std::to_string(code);
        text.push_back(static_cast<char>(byte));
    }
    const auto blank = [](unsigned char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r') || ch == 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// Counts packets for video, and for sound the samples left after trimming, at the stream's own
// rate. It rewinds first, because probing or an earlier count may have moved the position, and
// leaves the file at its end.
std::int64_t countSamples(MediaFile& file, int stream) {
    AVFormatContext* format = file.format();
    AVStream* wanted = file.stream(stream);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // Far before the first sample, yet far from the type's limit: the QuickTime demuxer subtracts the
    // track's edit offset from the time, and the limit itself wraps around to the last key frame.
    const int seek =
        av_seek_frame(format, stream, std::numeric_limits<std::int64_t>::min() / 4, AVSEEK_FLAG_BACKWARD);
    if (seek < 0)
        file.fail(seek, "Could not rewind " + file.name());
    const bool audio = wanted->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const int sampleRate = wanted->codecpar->sample_rate;
    auto packet = ffmpeg::makePacket();
    std::int64_t count = 0;
    while (true) {
        const int result = av_read_frame(format, packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            file.fail(result, "Could not read " + file.name());
        // Discarding allows a demuxer to skip the other streams but does not oblige it to.
        if (packet->stream_index == stream) {
            // A video packet from av_read_frame holds one frame, so counting packets is enough.
            if (!audio) {
                ++count;
            } else if (!(packet->flags & AV_PKT_FLAG_DISCARD) && packet->duration > 0 && sampleRate > 0) {
                // Example: an MP3 packet of 368,640 ticks at 1/14,112,000 s is 1152 samples at
                // 44,100 Hz.
                std::int64_t samples =
                    av_rescale_q(packet->duration, wanted->time_base, AVRational{1, sampleRate});
                size_t sideSize = 0;
                if (const std::uint8_t* skip =
                        av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
                    skip && sideSize >= 8) {
                    // Two little-endian numbers: samples to drop at the packet's start and at its
                    // end. With 0 and 400, a packet of 1024 counts as 624.
                    samples -= static_cast<std::int64_t>(AV_RL32(skip)) +
                               static_cast<std::int64_t>(AV_RL32(skip + 4));
                }
                // Trimming can bring a packet down to nothing but never lowers the total.
                count += std::max<std::int64_t>(0, samples);
            }
        }
        av_packet_unref(packet.get());
        // Needed besides the check in the reader: packets served from FFmpeg's buffer cause no
        // read.
        file.checkInterrupt();
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = AVDISCARD_DEFAULT;
    return count;
}

std::int64_t countFrames(MediaFile& file, int stream) {
    return countSamples(file, stream);
}

MediaFacts facts(const std::filesystem::path& path, MediaOpenOptions options) {
    MediaFile file(path, std::move(options));
    const AVFormatContext* format = file.format();
    MediaFacts facts;
    MediaInfo& info = facts.info;
    // FFmpeg's demuxer name, which can be a list such as "mov,mp4,m4a,3gp,3g2,mj2".
    facts.container = format->iformat->name;
    info.fileBytes = file.fileBytes();

    std::int64_t duration = format->duration;
    if (duration != AV_NOPTS_VALUE && duration > 0) {
        info.durationSeconds = static_cast<double>(duration) / AV_TIME_BASE;
    } else {
        // No overall duration: the longest stream gives it. Streams of unknown length count as 0
        // and so lose to the others.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            info.durationSeconds =
                std::max(info.durationSeconds, seconds(stream->duration, stream->time_base));
        }
    }

    if (auto index = file.firstStream(AVMEDIA_TYPE_VIDEO)) {
        const AVStream& stream = *file.stream(*index);
        const AVCodecParameters& codec = *stream.codecpar;
        facts.hasVideo = true;
        info.width = codec.width;
        info.height = codec.height;
        info.videoCodec = videoCodecName(codec);
        readDecoderConfiguration(codec, info);
        readOrientation(stream, codec, facts);
        info.nominalFps =
            rate(stream.avg_frame_rate) > 0 ? rate(stream.avg_frame_rate) : rate(stream.r_frame_rate);
        facts.videoStartSeconds = seconds(stream.start_time, stream.time_base);
        facts.videoDurationSeconds = seconds(stream.duration, stream.time_base);
        info.videoBitrate = static_cast<double>(codec.bit_rate);
        info.frames = countFrames(file, *index);
        // The measured rate, from frames really counted: 300 frames in 10 s are 30. The lower
        // bound keeps an unknown duration, which is 0 here, from dividing by zero.
        info.fps = static_cast<double>(info.frames) / std::max(0.001, facts.videoDurationSeconds);
    }

    if (auto index = file.firstStream(AVMEDIA_TYPE_AUDIO)) {
        const AVCodecParameters& codec = *file.stream(*index)->codecpar;
        info.audioCodec = audioCodecName(codec);
        info.audioChannels = codec.ch_layout.nb_channels;
        info.audioSampleRate = codec.sample_rate;
        std::int64_t bitRate = codec.bit_rate;
        // The file's overall rate can stand in for the sound's only when no other stream shares
        // it.
        if (bitRate <= 0 && format->nb_streams == 1)
            bitRate = format->bit_rate;
        info.audioBitrate = static_cast<double>(std::max<std::int64_t>(0, bitRate));
    }
    return facts;
}

// Costs as much as facts(), including the walk through the video's packets. A file with only cover
// art counts as having no video track.
MediaInfo probe(const std::filesystem::path& path, MediaOpenOptions options) {
    MediaFacts result = facts(path, std::move(options));
    if (!result.hasVideo) {
        throw ToolError("not_found",
                        std::filesystem::path(path).filename().string() + " has no video track.");
    }
    return result.info;
}

// No value means no audio track, as distinct from a track with 0 samples.
std::optional<std::int64_t> audioSampleCount(const std::filesystem::path& path, MediaOpenOptions options) {
    MediaFile file(path, std::move(options));
    const auto index = file.firstStream(AVMEDIA_TYPE_AUDIO);
    if (!index)
        return std::nullopt;
    return countSamples(file, *index);
}

}  // namespace clipmoor::MediaProbe
