#include "AppViews/player/QtAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace clipmoor {

namespace {

// The sound server's buffer asked for on every start. Qt 6.4's PulseAudio sink asks for the size it
// was handed last time, and the server, fitting the latency, hands back less: left to itself the
// buffer shrank on each start (145 ms, 92, 66 ... 16 ms) until the sink's 20 ms pulls could no longer
// fill it and the stream stayed silent. 100 ms asked comes back as about 70: small enough for the
// first sound soon after the click, large enough for 20 ms pulls (50 ms asked starved).
constexpr std::chrono::microseconds bufferLength{100'000};

}  // namespace

// The sink reads from this device; it asks the player's source for whole stereo frames.
class QtAudioOutput::Pull final : public QIODevice {
  public:
    void setSource(Source source) {
        std::lock_guard lock(mutex_);
        source_ = std::move(source);
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        constexpr qint64 frameBytes = AudioOutput::channels * sizeof(float);
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0)
            return 0;
        std::lock_guard lock(mutex_);
        auto* out = reinterpret_cast<float*>(data);
        if (source_)
            source_(out, static_cast<std::size_t>(frames));
        else
            std::fill(out, out + frames * AudioOutput::channels, 0.0f);
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

  private:
    std::mutex mutex_;
    Source source_;
};

QtAudioOutput::QtAudioOutput(const Clock& clock) : pull_(std::make_unique<Pull>()), fallback_(clock) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        return;
    sink_ = std::make_unique<QAudioSink>(device, format);
    // Unbuffered: a buffered device reads 16 KiB ahead, which outlives a stop and would open the
    // next sound with the end of the last one.
    pull_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

QtAudioOutput::~QtAudioOutput() {
    if (sink_)
        sink_->stop();
}

void QtAudioOutput::start(Source source) {
    running_ = true;
    if (!sink_) {
        fallback_.start(std::move(source));
        return;
    }
    sink_->stop();
    pull_->setSource(std::move(source));
    sink_->setBufferSize(sink_->format().bytesForDuration(bufferLength.count()));
    sink_->start(pull_.get());
}

void QtAudioOutput::stop() {
    heardAtStop_ = heardSeconds();
    running_ = false;
    if (!sink_) {
        fallback_.stop();
        return;
    }
    sink_->stop();
    pull_->setSource({});
}

double QtAudioOutput::heardSeconds() const {
    if (!sink_)
        return fallback_.heardSeconds();
    if (!running_)
        return heardAtStop_;
    const QAudioFormat format = sink_->format();
    const qint64 queued = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
    const double processed = static_cast<double>(sink_->processedUSecs()) / 1e6;
    return std::max(
        0.0, processed - static_cast<double>(format.durationForBytes(static_cast<qint32>(queued))) / 1e6);
}

}  // namespace clipmoor
