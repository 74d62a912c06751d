// Mutated movie and audio files through every reader: probe, frame reader, frame grabber and audio
// decoder. Errors are expected; crashes, hangs and unbounded memory are not.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "MediaIO/AudioDecoder.h"
#include "MediaIO/FrameGrabber.h"
#include "MediaIO/FrameReader.h"
#include "MediaIO/MediaProbe.h"

namespace {

// Feeds one input to four readers in turn, each opening the same in-memory file by its /proc path,
// so the descriptor is closed only after the last. Each reader calls this function for its own
// options, which gives it a fresh deadline of 5 s from that moment along with the size limits.
clipmoor::MediaOpenOptions bounded() {
    clipmoor::MediaOpenOptions options;
    options.limits.maxPixels = 2048 * 2048;
    options.limits.maxAudioSeconds = 120;
    options.limits.maxProbeBytes = 1 << 20;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    return options;
}

// Swallows exceptions so that one reader's refusal does not keep the next from running; crashes
// still reach the fuzzer.
template <class F>
void attempt(F&& work) {
    try {
        work();
    } catch (...) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    // An in-memory regular file, named through /proc.
    const int descriptor = memfd_create("fuzz-media", MFD_CLOEXEC);
    if (descriptor < 0)
        return 0;
    if (write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        close(descriptor);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    attempt([&] { clipmoor::MediaProbe::facts(path, bounded()); });
    attempt([&] {
        clipmoor::FrameReader reader(path, bounded());
        clipmoor::Bitmap picture;
        for (int i = 0; i < 50 && reader.next(); ++i)
            reader.convert(picture, 32, 18);
    });
    attempt([&] {
        clipmoor::FrameGrabber grabber(path, bounded());
        // The last time lies before the one ahead of it, so a backward grab is tried too. The
        // inner attempt lets the later grabs run after a failed one.
        for (double t : {0.0, 500.0, 100.0})
            attempt([&] { grabber.grab(t, 2000, 0, 64); });
    });
    attempt([&] {
        clipmoor::AudioDecoder decoder(path, bounded());
        std::vector<float> samples;
        // Stops at 48,000 × 2 × 30 = 2,880,000 floats, or 30 s of stereo. The size is checked
        // before each read, so the last chunk may pass it.
        while (samples.size() < 48000 * 2 * 30 && decoder.read(samples)) {
        }
    });
    close(descriptor);
    return 0;
}
