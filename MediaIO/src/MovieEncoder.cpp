#include "MediaIO/MovieEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/errors/ToolError.h"
#include "encoding/EncodingThread.h"
#include "ffmpeg/FFmpeg.h"
#include "pictures/FullChroma.h"

namespace clipmoor {

namespace {

constexpr int audioRate = 48000;
// Live frames carry their own times, on a clock fine enough for any capture moment.
constexpr int liveTimescale = 90000;
constexpr int encoderBufferBytes = 256 * 1024;
// An export's pictures in flight: one being converted by the caller, the rest with the encoding
// thread (one being handed over, one waiting), so neither side waits for the other's turn.
constexpr std::size_t exportPictureSlots = 3;

// The High profile's maximum bitrate and coded picture buffer (kbit/s, kbit) per level.
struct LevelLimits {
    int level;
    std::int64_t maxBitrateKbps;
    std::int64_t bufferKbits;
};
constexpr LevelLimits highLevelLimits[] = {
    {40, 25000, 31250},   {41, 62500, 78125},   {42, 62500, 78125},
    {50, 168750, 168750}, {51, 300000, 300000}, {52, 300000, 300000},
};

// FFmpeg's view of the sink: a position over positioned writes and reads. Plain C callbacks.
struct SinkIO {
    ByteSink* sink = nullptr;
    std::int64_t position = 0;
    std::int64_t end = 0;

    static int write(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<SinkIO*>(opaque);
        const int result = self->sink->writeAt(self->position, data, size);
        if (result < 0)
            return AVERROR(-result);
        self->position += result;
        self->end = std::max(self->end, self->position);
        return result;
    }
    static int read(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<SinkIO*>(opaque);
        const int result = self->sink->readAt(self->position, data, size);
        if (result < 0)
            return AVERROR(-result);
        if (result == 0)
            return AVERROR_EOF;
        self->position += result;
        return result;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<SinkIO*>(opaque);
        return ffmpeg::seekIO(self->position, self->end, offset, whence);
    }
};

AVIOContext* makeIO(SinkIO* io, bool writable) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(encoderBufferBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, encoderBufferBytes, writable ? 1 : 0, io,
                                              writable ? nullptr : &SinkIO::read,
                                              writable ? &SinkIO::write : nullptr, &SinkIO::seek);
    if (!context)
        av_free(buffer);
    else
        context->seekable = AVIO_SEEKABLE_NORMAL;
    return context;
}

void freeIO(AVIOContext*& context) {
    if (!context)
        return;
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// The muxer reopens its output to move the index to the front (faststart): it gets a reader over
// the same sink.
struct Reopened {
    SinkIO io;
};

int openReader(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    auto* writer = static_cast<SinkIO*>(format->opaque);
    auto* reopened = new (std::nothrow) Reopened{SinkIO{writer->sink, 0, writer->end}};
    if (!reopened)
        return AVERROR(ENOMEM);
    *pb = makeIO(&reopened->io, false);
    if (!*pb) {
        delete reopened;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int closeReader(AVFormatContext*, AVIOContext* pb) {
    if (!pb)
        return 0;
    auto* reopened = reinterpret_cast<Reopened*>(static_cast<SinkIO*>(pb->opaque));
    freeIO(pb);
    delete reopened;
    return 0;
}

}  // namespace

struct MovieEncoder::State {
    MovieSettings settings;
    std::filesystem::path destination;
    std::optional<PendingFile> pending;
    int liveDescriptor = -1;
    std::unique_ptr<ByteSink> sink;
    SinkIO io;
    AVFormatContext* format = nullptr;
    ffmpeg::CodecContext video;
    ffmpeg::CodecContext audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ffmpeg::Scaler scaler;
    ffmpeg::Frame picture = ffmpeg::makeFrame();
    ffmpeg::Frame sound = ffmpeg::makeFrame();
    ffmpeg::Packet packet = ffmpeg::makePacket();
    // Live mode: the newest picture packet, written once the next one tells how long it is shown.
    ffmpeg::Packet heldPicture = ffmpeg::makePacket();
    bool holding = false;
    bool keyFrameNext = false;            // after a warm-up, whose pictures the movie never holds
    std::optional<std::int64_t> liveEnd;  // extendTo(), in the encoder's time base
    ffmpeg::AudioFifo fifo;
    std::mutex mutex;
    // An export hands its pictures, audio and muxing to this thread, in order, while the caller
    // converts the next picture into the following slot; a live recording does all on its own thread.
    std::unique_ptr<EncodingThread> encoding;
    std::vector<ffmpeg::Frame> slots;
    std::int64_t framesGiven = 0;          // an export's pictures handed to the encoding thread
    std::atomic<std::int64_t> frames = 0;  // encoded
    std::int64_t lastLivePts = -1;
    std::int64_t samplesQueued = 0;             // handed to addAudio
    std::atomic<std::int64_t> samplesSent = 0;  // handed to the AAC encoder
    bool flushed = false;                       // encoders drained and the index written
    bool finished = false;                      // committed
    bool failed = false;

    ~State() {
        encoding.reset();  // its steps use everything below
        if (format) {
            freeIO(format->pb);
            avformat_free_context(format);
        }
        if (sink)
            sink->close();
        if (liveDescriptor >= 0)
            ::close(liveDescriptor);
    }

    // Writes what the encoder gives; `codec` null means the stream of `stream`.
    void drain(AVCodecContext* codec, AVStream* stream, bool audioTrack) {
        while (true) {
            const int result = avcodec_receive_packet(codec, packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            ffmpeg::check(result, "Encoding failed");
            if (packet->duration <= 0 && !audioTrack && !settings.live)
                packet->duration = 1;
            if (settings.live && !audioTrack) {
                if (packet->pts < 0) {  // a warm-up picture: before the movie's time 0
                    av_packet_unref(packet.get());
                    continue;
                }
                holdLivePicture();
                continue;
            }
            if (audioTrack) {
                // Cut the last block to the samples really given, so padding never lengthens the movie.
                const std::int64_t end = packet->pts + packet->duration;
                if (end > samplesSent)
                    packet->duration = std::max<std::int64_t>(0, samplesSent - packet->pts);
            }
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet.get());
            av_packet_unref(packet.get());
            ffmpeg::check(written, "Writing the movie failed");
            checkOutput();
        }
    }

    // A live picture is shown until the next one: the muxer writes the last sample of a track for as
    // long as its packet says, so each packet waits for its successor's time.
    void holdLivePicture() {
        if (holding) {
            heldPicture->duration = std::max<std::int64_t>(1, packet->dts - heldPicture->dts);
            writeHeldPicture();
        }
        av_packet_move_ref(heldPicture.get(), packet.get());
        holding = true;
    }

    // The last live picture lasts until extendTo()'s time, or one frame period without it.
    void writeLastLivePicture() {
        if (!holding)
            return;
        const std::int64_t period = liveTimescale / settings.fps;
        const std::int64_t until = liveEnd.value_or(heldPicture->pts + period);
        heldPicture->duration = std::max<std::int64_t>(1, until - heldPicture->pts);
        writeHeldPicture();
    }

    void writeHeldPicture() {
        holding = false;
        av_packet_rescale_ts(heldPicture.get(), video->time_base, videoStream->time_base);
        heldPicture->stream_index = videoStream->index;
        const int written = av_interleaved_write_frame(format, heldPicture.get());
        av_packet_unref(heldPicture.get());
        ffmpeg::check(written, "Writing the movie failed");
        checkOutput();
    }

    void checkOutput() const {
        if (format->pb && format->pb->error < 0)
            ffmpeg::fail(format->pb->error, "Writing the movie failed");
    }

    // Encodes queued audio in AAC blocks, never past `limit` samples.
    void encodeAudio(std::int64_t limit, bool last) {
        const int block = audio->frame_size;
        while (true) {
            const std::int64_t available =
                std::min<std::int64_t>(av_audio_fifo_size(fifo.get()), limit - samplesSent);
            if (available <= 0)
                break;
            if (available < block && !last)
                break;
            const int count = static_cast<int>(std::min<std::int64_t>(available, block));
            av_frame_unref(sound.get());
            sound->nb_samples = count;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audioRate;
            ffmpeg::check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "Audio layout");
            ffmpeg::check(av_frame_get_buffer(sound.get(), 0), "Audio buffer");
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->data), count) != count) {
                throw ToolError(std::string(codes::internal), "Audio queue underrun");
            }
            sound->pts = samplesSent;
            samplesSent += count;
            ffmpeg::check(avcodec_send_frame(audio.get(), sound.get()), "Encoding the audio failed");
            drain(audio.get(), audioStream, true);
        }
    }

    // The audio that may be encoded now: up to the picture's end (live: all of it).
    std::int64_t audioLimit() const {
        if (settings.live || !settings.video)
            return samplesQueued;
        return frames * audioRate / settings.fps;
    }
};

namespace {

void openVideo(MovieEncoder::State& s);  // defined below
void openAudio(MovieEncoder::State& s);

}  // namespace

MovieEncoder::MovieEncoder(std::filesystem::path destination, MovieSettings settings, SinkWrapper wrap)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.settings = std::move(settings);
    s.destination = std::move(destination);
    const bool prores = s.settings.video && s.settings.codec == MovieCodec::prores422HQ;
    if (!s.settings.video) {
        if (!s.settings.audio || s.settings.live)
            throw std::invalid_argument("an audio-only file needs audio and is not live");
    } else if (s.settings.width <= 0 || s.settings.height <= 0 || s.settings.fps <= 0) {
        throw std::invalid_argument("movie size and frame rate must be positive");
    }
    if (s.settings.video && !prores && (s.settings.width % 2 || s.settings.height % 2)) {
        throw std::invalid_argument("H.264 and HEVC need even sizes");
    }
    if (s.settings.video && s.settings.fullChroma && s.settings.codec != MovieCodec::h264) {
        throw std::invalid_argument("4:4:4 is written for H.264 only");
    }
    if (s.settings.live && s.settings.codec != MovieCodec::h264) {
        throw std::invalid_argument("live recording writes H.264");
    }

    int descriptor;
    if (s.settings.live) {
        // Read and write: a clean finish reads the fragments back to move them behind the index. A
        // recording films the user's own screen: their eyes only.
        s.liveDescriptor =
            ::open(s.destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, privateFileMode);
        if (s.liveDescriptor < 0)
            throw std::system_error(errno, std::generic_category(),
                                    "Could not create " + s.destination.string());
        descriptor = s.liveDescriptor;
    } else {
        s.pending.emplace(s.destination, s.settings.fileMode);
        descriptor = s.pending->descriptor();
    }
    s.sink = makeDescriptorSink(descriptor);
    if (wrap)
        s.sink = wrap(std::move(s.sink));
    s.io.sink = s.sink.get();

    const bool quicktime = prores || s.settings.live;
    ffmpeg::check(avformat_alloc_output_context2(&s.format, nullptr, quicktime ? "mov" : "mp4", nullptr),
                  "Could not set up the movie");
    s.format->pb = makeIO(&s.io, true);
    if (!s.format->pb)
        throw std::bad_alloc();
    s.format->opaque = &s.io;
    s.format->io_open = &openReader;
    s.format->io_close2 = &closeReader;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    av_freep(&s.format->url);
    s.format->url = av_strdup(s.destination.c_str());

    if (s.settings.video)
        openVideo(s);
    else
        s.format->flags |= AVFMT_FLAG_BITEXACT;  // the same samples give the same bytes
    if (s.settings.audio)
        openAudio(s);

    AVDictionary* options = nullptr;
    if (s.settings.live) {
        // Fragments of at most a second, each flushed as written, so a killed process leaves a file that
        // plays up to its last whole fragment. The index of all fragments (sidx) is only written by a clean
        // finish: it is inserted before the first fragment once the movie is complete.
        av_dict_set(&options, "movflags",
                    "+frag_keyframe+empty_moov+default_base_moof+write_colr+global_sidx", 0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
        av_dict_set(&options, "flush_packets", "1", 0);
    } else {
        av_dict_set(&options, "movflags", quicktime ? "+write_colr" : "+faststart+write_colr", 0);
        // Edit lists are timed in the movie's timescale: at 48 kHz every frame and audio sample
        // boundary is exact (at the default 1000, a third of a second loses 16 audio samples).
        av_dict_set(&options, "movie_timescale", "48000", 0);
    }
    const int header = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    ffmpeg::check(header, "Could not start the movie");
    avio_flush(s.format->pb);
    s.checkOutput();
}

namespace {

// A picture in the encoder's format, size and colour tags.
void allocatePicture(AVFrame& picture, const AVCodecContext& c) {
    picture.format = c.pix_fmt;
    picture.width = c.width;
    picture.height = c.height;
    picture.color_primaries = c.color_primaries;
    picture.color_trc = c.color_trc;
    picture.colorspace = c.colorspace;
    picture.color_range = c.color_range;
    ffmpeg::check(av_frame_get_buffer(&picture, 0), "Picture buffer");
}

void openVideo(MovieEncoder::State& s) {
    const MovieSettings& settings = s.settings;
    const char* name = settings.codec == MovieCodec::h264   ? "libx264"
                       : settings.codec == MovieCodec::hevc ? "libx265"
                                                            : "prores_ks";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw ToolError(std::string(codes::internal), std::string("The ") + name + " encoder is missing.");
    s.video.reset(avcodec_alloc_context3(codec));
    if (!s.video)
        throw std::bad_alloc();
    AVCodecContext& c = *s.video;
    c.width = settings.width;
    c.height = settings.height;
    c.time_base = settings.live ? AVRational{1, liveTimescale} : AVRational{1, settings.fps};
    c.framerate = AVRational{settings.fps, 1};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.colorspace = AVCOL_SPC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (settings.codec == MovieCodec::prores422HQ) {
        c.pix_fmt = AV_PIX_FMT_YUV422P10LE;
        c.thread_count = 0;  // one per core: the encoder is otherwise single-threaded and slow
        av_dict_set(&options, "profile", "hq", 0);
        av_dict_set(&options, "vendor", "apl0", 0);
    } else {
        c.pix_fmt = settings.fullChroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
        c.gop_size = settings.fps;  // a key frame at least once a second
        if (settings.bitrate > 0)
            c.bit_rate = settings.bitrate;
        av_dict_set(&options, "preset", settings.speedPreset.c_str(), 0);
        if (settings.bitrate <= 0 && settings.crf > 0)
            av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
        // Live times are irregular; the stream still declares the nominal rate, which readers such as
        // ffprobe fall back on when the times fit no standard rate.
        if (settings.live && settings.codec == MovieCodec::h264)
            av_dict_set(&options, "x264-params", "force-cfr=1", 0);
        if (settings.codec == MovieCodec::h264) {
            av_dict_set(&options, "profile", settings.fullChroma ? "high444" : "high", 0);
            c.profile = settings.fullChroma ? FF_PROFILE_H264_HIGH_444_PREDICTIVE : FF_PROFILE_H264_HIGH;
            std::int64_t maxRate = settings.bitrate > 0 ? 2 * settings.bitrate : 0;
            std::int64_t buffer = maxRate;
            for (const auto& limits : highLevelLimits) {
                if (limits.level != settings.level)
                    continue;
                c.level = settings.level;
                if (maxRate > 0) {
                    maxRate = std::min(maxRate, limits.maxBitrateKbps * 1000);
                    buffer = std::min(buffer, limits.bufferKbits * 1000);
                }
            }
            if (maxRate > 0) {
                c.rc_max_rate = maxRate;
                c.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(buffer, INT32_MAX));
            }
        } else {
            av_dict_set(&options, "profile", "main", 0);
            av_dict_set(&options, "x265-params", "log-level=error", 0);
        }
    }
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(&c, codec, &options);
    av_dict_free(&options);
    ffmpeg::check(opened, std::string("Could not open the ") + name + " encoder");

    s.videoStream = avformat_new_stream(s.format, nullptr);
    if (!s.videoStream)
        throw std::bad_alloc();
    ffmpeg::check(avcodec_parameters_from_context(s.videoStream->codecpar, &c), "Video stream");
    s.videoStream->time_base = c.time_base;
    s.videoStream->avg_frame_rate = c.framerate;
    if (settings.codec == MovieCodec::hevc)
        s.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (settings.codec == MovieCodec::prores422HQ)
        s.videoStream->codecpar->codec_tag = MKTAG('a', 'p', 'c', 'h');

    if (c.pix_fmt != AV_PIX_FMT_YUV444P) {
        s.scaler.reset(sws_alloc_context());
        if (!s.scaler)
            throw std::bad_alloc();
        SwsContext* scaler = s.scaler.get();
        // An export converts on every core (0 = one slice per core): on one thread a 1080p picture takes
        // about 7 ms, time in which the encoder is handed nothing. A live recording keeps one thread, so
        // filming stays within its share of the machine.
        const bool set = av_opt_set_int(scaler, "srcw", c.width, 0) >= 0 &&
                         av_opt_set_int(scaler, "srch", c.height, 0) >= 0 &&
                         av_opt_set_pixel_fmt(scaler, "src_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
                         av_opt_set_int(scaler, "dstw", c.width, 0) >= 0 &&
                         av_opt_set_int(scaler, "dsth", c.height, 0) >= 0 &&
                         av_opt_set_pixel_fmt(scaler, "dst_format", c.pix_fmt, 0) >= 0 &&
                         av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                         av_opt_set_int(scaler, "threads", settings.live ? 1 : 0, 0) >= 0;
        if (!set || sws_init_context(scaler, nullptr, nullptr) < 0)
            throw ToolError(std::string(codes::internal), "Could not set up the picture conversion.");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        if (sws_setColorspaceDetails(s.scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
            throw ToolError(std::string(codes::internal), "Could not set up the BT.709 conversion.");
        }
    }
    if (settings.live) {
        allocatePicture(*s.picture, c);
        return;
    }
    s.slots.resize(exportPictureSlots);
    for (ffmpeg::Frame& slot : s.slots) {
        slot = ffmpeg::makeFrame();
        allocatePicture(*slot, c);
    }
    s.encoding = std::make_unique<EncodingThread>(s.slots.size());
}

void openAudio(MovieEncoder::State& s) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        throw ToolError(std::string(codes::internal), "The AAC encoder is missing.");
    s.audio.reset(avcodec_alloc_context3(codec));
    if (!s.audio)
        throw std::bad_alloc();
    AVCodecContext& c = *s.audio;
    c.sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.sample_rate = audioRate;
    c.bit_rate = s.settings.audioBitrate;
    c.profile = FF_PROFILE_AAC_LOW;
    c.time_base = AVRational{1, audioRate};
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ffmpeg::check(av_channel_layout_copy(&c.ch_layout, &stereo), "Audio layout");
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (s.settings.quickAudio)
        av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(&c, codec, &options);
    av_dict_free(&options);
    ffmpeg::check(opened, "Could not open the AAC encoder");
    s.audioStream = avformat_new_stream(s.format, nullptr);
    if (!s.audioStream)
        throw std::bad_alloc();
    ffmpeg::check(avcodec_parameters_from_context(s.audioStream->codecpar, &c), "Audio stream");
    s.audioStream->time_base = c.time_base;
    s.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, audioRate));
    if (!s.fifo)
        throw std::bad_alloc();
}

}  // namespace

MovieEncoder::~MovieEncoder() = default;

std::int64_t MovieEncoder::framesWritten() const {
    return state_->frames;
}

namespace {

void checkPicture(const MovieEncoder::State& s, const ImageView* frame) {
    if (s.flushed || s.failed)
        throw std::logic_error("MovieEncoder used after finish or failure");
    if (!s.settings.video)
        throw std::logic_error("this file has no picture");
    if (frame && (frame->width != s.settings.width || frame->height != s.settings.height || frame->empty())) {
        throw std::invalid_argument("frame size differs from the movie's");
    }
}

void convertPicture(MovieEncoder::State& s, const ImageView& frame, AVFrame& picture);

// Hands a converted picture to the encoder and writes what it gives back, then the audio up to the
// picture's end.
void sendPicture(MovieEncoder::State& s, AVFrame& picture, std::int64_t pts) {
    picture.pts = pts;
    // After a warm-up the encoder refers to pictures the movie does not hold: start afresh.
    picture.pict_type = s.keyFrameNext ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    ffmpeg::check(avcodec_send_frame(s.video.get(), &picture), "Encoding the picture failed");
    s.keyFrameNext = false;
    s.drain(s.video.get(), s.videoStream, false);
    ++s.frames;
    if (s.audio)
        s.encodeAudio(s.audioLimit(), false);
}

// Encodes `frame`, or the picture converted last when `frame` is null, on the caller's thread.
void encodePicture(MovieEncoder::State& s, const ImageView* frame, std::int64_t pts) {
    checkPicture(s, frame);
    if (!frame && s.frames == 0)
        throw std::logic_error("no frame to repeat");
    try {
        if (frame)
            convertPicture(s, *frame, *s.picture);
        sendPicture(s, *s.picture, pts);
    } catch (...) {
        s.failed = true;
        throw;
    }
}

// An export's next picture: converted here into the next free slot, handed over on the encoding thread.
void queuePicture(MovieEncoder::State& s, const ImageView& frame) {
    checkPicture(s, &frame);
    try {
        s.encoding->waitForSlot();
        AVFrame& picture = *s.slots[static_cast<std::size_t>(s.framesGiven) % s.slots.size()];
        convertPicture(s, frame, picture);
        const std::int64_t pts = s.framesGiven;
        s.encoding->post([&s, &picture, pts] { sendPicture(s, picture, pts); }, true);
        ++s.framesGiven;
    } catch (...) {
        s.failed = true;
        throw;
    }
}

void keepPixels(void*, std::uint8_t*) {}  // the caller owns a borrowed picture's pixels

void convertPicture(MovieEncoder::State& s, const ImageView& frame, AVFrame& picture) {
    ffmpeg::check(av_frame_make_writable(&picture), "Picture buffer");
    if (s.scaler) {
        // sws_scale_frame is the call that spreads the rows over the scaler's threads (sws_scale uses
        // one). The source frame borrows the caller's pixels: a frame without a buffer would be copied.
        ffmpeg::Frame source = ffmpeg::makeFrame();
        source->format = AV_PIX_FMT_BGRA;
        source->width = frame.width;
        source->height = frame.height;
        source->data[0] = const_cast<std::uint8_t*>(frame.data);
        source->linesize[0] = static_cast<int>(frame.stride);
        source->buf[0] =
            av_buffer_create(source->data[0], static_cast<std::size_t>(frame.stride) * frame.height,
                             keepPixels, nullptr, AV_BUFFER_FLAG_READONLY);
        if (!source->buf[0])
            throw std::bad_alloc();
        ffmpeg::check(sws_scale_frame(s.scaler.get(), &picture, source.get()), "Could not convert a picture");
    } else {
        const pictures::PlanarYUV planes{{picture.data[0], picture.data[1], picture.data[2]},
                                         {picture.linesize[0], picture.linesize[1], picture.linesize[2]}};
        pictures::bgraToYUV444(frame, planes, 0, frame.height);
    }
}

}  // namespace

void MovieEncoder::addFrame(const ImageView& frame) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.settings.live)
        throw std::logic_error("live recording takes frame times");
    queuePicture(s, frame);
}

namespace {

std::int64_t livePts(MovieEncoder::State& s, double seconds) {
    if (!s.settings.live)
        throw std::logic_error("frame times are for live recording");
    auto pts = static_cast<std::int64_t>(std::llround(seconds * liveTimescale));
    if (pts <= s.lastLivePts)
        pts = s.lastLivePts + 1;  // times must increase
    return pts;
}

}  // namespace

void MovieEncoder::addFrame(const ImageView& frame, double seconds) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const std::int64_t pts = livePts(s, seconds);
    encodePicture(s, &frame, pts);
    s.lastLivePts = pts;
}

void MovieEncoder::warmUp(const ImageView& frame) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.settings.live || s.frames > 0)
        throw std::logic_error("a live movie warms up before its first frame");
    checkPicture(s, &frame);
    // Two pictures: the second one makes the encoder's reference picture too.
    constexpr int pictures = 2;
    try {
        convertPicture(s, frame, *s.picture);
        for (int i = 0; i < pictures; ++i) {
            s.picture->pts = i - pictures;  // before the movie's first frame, at 0 or later
            ffmpeg::check(avcodec_send_frame(s.video.get(), s.picture.get()), "Encoding the picture failed");
            s.drain(s.video.get(), s.videoStream, false);
        }
    } catch (...) {
        s.failed = true;
        throw;
    }
    s.keyFrameNext = true;
}

void MovieEncoder::repeatFrame(double seconds) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const std::int64_t pts = livePts(s, seconds);
    encodePicture(s, nullptr, pts);
    s.lastLivePts = pts;
}

void MovieEncoder::extendTo(double seconds) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.settings.live)
        throw std::logic_error("only a live movie is extended");
    const auto end = static_cast<std::int64_t>(std::llround(seconds * liveTimescale));
    s.liveEnd = std::max(s.liveEnd.value_or(end), end);
}

void MovieEncoder::addAudio(const float* interleaved, std::size_t count) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.audio)
        throw std::logic_error("this movie has no audio track");
    if (s.flushed || s.failed)
        throw std::logic_error("MovieEncoder used after finish or failure");
    try {
        std::vector<float> left(count), right(count);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
        auto encode = [&s, left = std::move(left), right = std::move(right)]() mutable {
            const auto count = static_cast<int>(left.size());
            void* planes[2] = {left.data(), right.data()};
            if (av_audio_fifo_write(s.fifo.get(), planes, count) != count)
                throw std::bad_alloc();
            s.samplesQueued += count;
            s.encodeAudio(s.audioLimit(), false);
        };
        // An export's audio keeps its place among the pictures on the encoding thread.
        if (s.encoding)
            s.encoding->post(std::move(encode), false);
        else
            encode();
    } catch (...) {
        s.failed = true;
        throw;
    }
}

void MovieEncoder::finish() {
    finishPending();
    commit();
}

void MovieEncoder::finishPending() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.flushed)
        return;
    if (s.failed)
        throw std::logic_error("MovieEncoder finished after a failure");
    try {
        if (s.encoding) {
            s.encoding->finish();
            s.encoding.reset();
            s.slots.clear();
        }
        if (s.video) {
            ffmpeg::check(avcodec_send_frame(s.video.get(), nullptr), "Encoding the picture failed");
            s.drain(s.video.get(), s.videoStream, false);
            s.writeLastLivePicture();
        }
        if (s.audio) {
            s.encodeAudio(s.audioLimit(), true);
            ffmpeg::check(avcodec_send_frame(s.audio.get(), nullptr), "Encoding the audio failed");
            s.drain(s.audio.get(), s.audioStream, true);
        }
        ffmpeg::check(av_write_trailer(s.format), "Could not finish the movie");
        avio_flush(s.format->pb);
        s.checkOutput();
        const int closed = s.sink->close();
        s.sink.reset();
        if (closed < 0)
            ffmpeg::fail(AVERROR(-closed), "Could not finish the movie");
        s.flushed = true;
    } catch (...) {
        s.failed = true;
        throw;
    }
}

void MovieEncoder::commit() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.finished)
        return;
    if (s.failed || !s.flushed)
        throw std::logic_error("MovieEncoder committed before a successful finish");
    try {
        if (s.pending)
            s.pending->commit();
        s.finished = true;
    } catch (...) {
        s.failed = true;
        throw;
    }
}

const std::filesystem::path& MovieEncoder::temporaryPath() const {
    static const std::filesystem::path none;
    return state_->pending ? state_->pending->temporaryPath() : none;
}

std::int64_t MovieEncoder::audioSamplesWritten() const {
    std::lock_guard lock(state_->mutex);
    return state_->samplesSent;
}

}  // namespace clipmoor
