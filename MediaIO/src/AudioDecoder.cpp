/*
 * Decodes the first audio stream of a media file to interleaved 32-bit float stereo at one fixed
 * rate. The constructor opens the file and the decoder, then each read() takes decoded frames,
 * feeds the decoder packets when it asks for more, and appends what the resampler gives to the
 * caller's vector. The resampler is built from the first frame and rebuilt when a later frame has
 * another format, rate or layout. The end comes in three steps that must keep their order: the
 * demuxer runs out (draining), the decoder runs out (decoderEnded), and the resampler gives up its
 * tail (flushed).
 */
#include "MediaIO/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DemoCore/errors/ToolError.h"
#include "ffmpeg/FFmpeg.h"

namespace clipmoor {

// `audio` points into the format context that `file` holds. `file` is declared first, so it is
// destroyed last, after the decoder and the resampler.
struct AudioDecoder::State {
    MediaFile file;
    int stream = -1;
    AVStream* audio = nullptr;
    ffmpeg::CodecContext decoder;
    ffmpeg::Frame frame = ffmpeg::makeFrame();
    ffmpeg::Packet packet = ffmpeg::makePacket();
    ffmpeg::Resampler resampler;
    // What the resampler was set up for; a change midway sets up a new one.
    AVChannelLayout inputLayout{};
    int inputFormat = -1;
    int inputRate = 0;
    bool draining = false;
    bool decoderEnded = false;
    bool flushed = false;
    // Counted in samples per channel, as `cap` is, not in floats: a stereo pair counts once.
    std::int64_t produced = 0;
    std::int64_t cap = 0;

    State(const std::filesystem::path& path, MediaOpenOptions options) : file(path, std::move(options)) {}
    ~State() { av_channel_layout_uninit(&inputLayout); }

    // An interruption surfaces as an ordinary error code, so it is asked about first and reported
    // as what it is. A full disk or lack of memory keeps its own code, and what remains is blamed
    // on the file as a bad request.
    [[noreturn]] void decodingFailed(int code) const {
        if (code == AVERROR_EXIT || file.interrupted())
            file.checkInterrupt();
        if (code == AVERROR(ENOSPC) || code == AVERROR(ENOMEM))
            ffmpeg::fail(code, "Decoding failed");
        throw ToolError(std::string(codes::badRequest), "Decoding failed: " + ffmpeg::errorText(code));
    }

    void setUpResampler(const AVFrame& input) {
        AVChannelLayout layout{};
        // A stream may give a channel count without saying which channels they are. It gets the
        // default layout for that count, and a count of zero is taken as one.
        if (input.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || input.ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&layout, std::max(1, input.ch_layout.nb_channels));
        } else {
            ffmpeg::check(av_channel_layout_copy(&layout, &input.ch_layout),
                          "Could not read the channel layout");
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        int result =
            swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, sampleRate, &layout,
                                static_cast<AVSampleFormat>(input.format), input.sample_rate, 0, nullptr);
        // Owned before the result is looked at, so that the throws below free the context.
        ffmpeg::Resampler next(raw);
        if (result < 0) {
            av_channel_layout_uninit(&layout);
            ffmpeg::fail(result, "Could not set up the resampler");
        }
        if (layout.nb_channels == 1) {
            // Mono plays the same on both sides, at full level.
            const double matrix[2] = {1.0, 1.0};
            // This must come before swr_init, which would otherwise work out a mix of its own.
            // With both factors at 1.0 an input sample of 0.5 gives 0.5 left and 0.5 right.
            ffmpeg::check(swr_set_matrix(next.get(), matrix, 1), "Could not set up the resampler");
        }
        result = swr_init(next.get());
        if (result < 0) {
            av_channel_layout_uninit(&layout);
            ffmpeg::fail(result, "Could not set up the resampler");
        }
        // The old setup is replaced only now that the new one has succeeded. The struct assignment
        // hands the layout's memory to inputLayout, so `layout` must not be uninitialised after
        // it.
        av_channel_layout_uninit(&inputLayout);
        inputLayout = layout;
        inputFormat = input.format;
        inputRate = input.sample_rate;
        resampler = std::move(next);
    }

    // A file whose header declares more audio than its packets hold was cut short; the demuxer ends
    // quietly, so the shortfall is the only sign. Lengths estimated from the bitrate are no promise.
    void checkComplete() const {
        const AVFormatContext* format = file.format();
        if (audio->duration == AV_NOPTS_VALUE || audio->duration <= 0)
            return;
        if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            return;
        // The duration is in ticks of the stream's time base: 480000 ticks of 1/48000 s are 10 s.
        const double declared = static_cast<double>(audio->duration) * av_q2d(audio->time_base);
        const double decoded = static_cast<double>(produced) / sampleRate;
        // The slack is 1 % of the declared length but at least 0.05 s, to allow for rounding and
        // codec padding. A 10 s stream may fall 0.1 s short, a 2 s stream 0.05 s.
        if (decoded < declared - std::max(0.05, 0.01 * declared)) {
            char text[128];
            std::snprintf(text, sizeof text, "Decoding failed: %s ends after %.2f s of its %.2f s.",
                          file.name().c_str(), decoded, declared);
            throw ToolError(std::string(codes::badRequest), text);
        }
    }

    // False while there is no resampler, which is how the first frame gets one set up. A frame
    // with an unspecified layout is compared by channel count alone, because inputLayout then
    // holds the default that was filled in for it.
    bool sameInput(const AVFrame& input) const {
        return resampler && input.format == inputFormat && input.sample_rate == inputRate &&
               (input.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                    ? input.ch_layout.nb_channels == inputLayout.nb_channels
                    : av_channel_layout_compare(&input.ch_layout, &inputLayout) == 0);
    }

    // Runs the resampler on `input` (nullptr flushes it) and appends what it gives.
    void resample(const AVFrame* input, std::vector<float>& out) {
        const int inSamples = input ? input->nb_samples : 0;
        // An upper bound that includes samples still held from earlier calls. The vector grows to
        // this size first and is cut back to what was really written.
        const int room = swr_get_out_samples(resampler.get(), inSamples);
        if (room < 0)
            ffmpeg::fail(room, "Could not resample");
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(room) * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int got =
            swr_convert(resampler.get(), &target, room,
                        input ? const_cast<const std::uint8_t**>(input->extended_data) : nullptr, inSamples);
        if (got < 0) {
            out.resize(start);
            ffmpeg::fail(got, "Could not resample");
        }
        out.resize(start + static_cast<std::size_t>(got) * channels);
        // NaN and infinity, which float codecs can produce, become silence so that they do not
        // spread through later sums.
        for (std::size_t i = start; i < out.size(); ++i) {
            if (!std::isfinite(out[i]))
                out[i] = 0.0f;
        }
        produced += got;
        // Checked after each block, so a file that declares a short length or none is still
        // stopped once it runs past the limit.
        if (produced > cap) {
            throw ToolError(std::string(codes::badRequest),
                            file.name() + " is longer than this system reads.");
        }
    }
};

AudioDecoder::AudioDecoder(const std::filesystem::path& path, MediaOpenOptions options)
    : state_(std::make_unique<State>(path, std::move(options))) {
    State& s = *state_;
    auto index = s.file.firstStream(AVMEDIA_TYPE_AUDIO);
    if (!index)
        throw ToolError(std::string(codes::badRequest), s.file.name() + " has no audio track.");
    s.stream = *index;
    s.audio = s.file.stream(s.stream);
    AVFormatContext* format = s.file.format();
    // The demuxer can then skip the packets of the other streams. read() still checks the stream
    // index of what it gets.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != s.stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    s.decoder = ffmpeg::openDecoder(*s.audio, false, s.file.name());
    s.cap = static_cast<std::int64_t>(s.file.limits().maxAudioSeconds * sampleRate);
}

AudioDecoder::~AudioDecoder() = default;

// This and sourceChannels() tell what the stream declares, not the form that read() delivers.
int AudioDecoder::sourceSampleRate() const {
    return state_->audio->codecpar->sample_rate;
}
int AudioDecoder::sourceChannels() const {
    return state_->audio->codecpar->ch_layout.nb_channels;
}

// Appends to `samples` and returns true once at least one sample was added. The last call with
// data may also be the one that flushes, and the call after it returns false.
bool AudioDecoder::read(std::vector<float>& samples) {
    State& s = *state_;
    const std::size_t before = samples.size();
    while (!s.flushed) {
        if (s.decoderEnded) {
            // There is no resampler if the decoder never gave a frame.
            if (s.resampler)
                s.resample(nullptr, samples);
            s.flushed = true;
            // Has to follow the flush, since the resampler's tail counts towards the decoded
            // length.
            s.checkComplete();
            break;
        }
        int result = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (result == 0) {
            if (s.frame->decode_error_flags != 0 || (s.frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                throw ToolError(std::string(codes::badRequest),
                                "Decoding failed: damaged audio in " + s.file.name() + ".");
            }
            if (!s.sameInput(*s.frame)) {
                // The old resampler still holds a few samples; they must come out before the new
                // one's to keep the sound in order.
                if (s.resampler)
                    s.resample(nullptr, samples);
                s.setUpResampler(*s.frame);
            }
            s.resample(s.frame.get(), samples);
            av_frame_unref(s.frame.get());
            // A short frame can vanish whole into the resampler's delay; then the loop goes on
            // rather than return true with nothing added.
            if (samples.size() > before)
                return true;
            continue;
        }
        if (result == AVERROR_EOF) {
            s.decoderEnded = true;
            continue;
        }
        if (result != AVERROR(EAGAIN))
            s.decodingFailed(result);
        // A draining decoder that asks for more input has nothing left to give, and treating this
        // as the end keeps the loop from reading past the end of the file.
        if (s.draining) {
            s.decoderEnded = true;
            continue;
        }
        s.file.checkInterrupt();
        result = av_read_frame(s.file.format(), s.packet.get());
        if (result == AVERROR_EOF) {
            s.draining = true;
            // A null packet tells the decoder that no more input follows, so that it releases the
            // frames it holds back.
            result = avcodec_send_packet(s.decoder.get(), nullptr);
            if (result < 0 && result != AVERROR_EOF)
                s.decodingFailed(result);
            continue;
        }
        if (result < 0)
            s.decodingFailed(result);
        if (s.packet->stream_index == s.stream) {
            result = avcodec_send_packet(s.decoder.get(), s.packet.get());
            // Released before the result is checked, so a throw leaves no packet data behind.
            av_packet_unref(s.packet.get());
            if (result < 0)
                s.decodingFailed(result);
        } else {
            av_packet_unref(s.packet.get());
        }
    }
    return samples.size() > before;
}

std::vector<float> AudioDecoder::decode(const std::filesystem::path& file, MediaOpenOptions options) {
    AudioDecoder decoder(file, std::move(options));
    std::vector<float> samples;
    // Each call adds to the same vector, so the whole track ends up in memory, bounded by the cap
    // in State.
    while (decoder.read(samples)) {
    }
    return samples;
}

}  // namespace clipmoor
