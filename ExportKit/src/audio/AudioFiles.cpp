/*
 * Decodes audio files, describes them by length and loudness, hashes them, and keeps recent
 * descriptions in memory. Decoding goes through readAll, which hands runs of samples to a consumer
 * and words failures as "audio_unavailable", so decode, source and loudness differ mainly in their
 * consumers. AudioSourceCache sits in front of source with a map and a recency list, both guarded
 * by lock_. Its key joins path, size and modification time, so a file whose size or time has
 * changed is measured again.
 */
#include "ExportKit/audio/AudioFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "DemoCore/net/Sha256.h"
#include "MediaIO/AudioDecoder.h"

namespace clipmoor::AudioFiles {
namespace {

namespace fs = std::filesystem;

// Counted in frames, one sample for each channel, to match the division in readAll. The cast comes
// before the multiplication by the rate, which is therefore done in 64 bits.
constexpr std::int64_t maxFrames = static_cast<std::int64_t>(maxMinutes * 60) * AudioDecoder::sampleRate;

// Shared by readAll and reasonOf so that either cap gives the same message. The number is plain
// text and has to be edited along with maxMinutes.
constexpr const char* tooLongReason = "it is longer than 60 minutes";

// Removes one stop because unreadable() adds its own: "no such file." would otherwise end in "..".
std::string withoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The reason a media-layer error gives, in the words of this file's errors.
std::string reasonOf(const ToolError& error) {
    // Only the end of the hint is compared, so whatever precedes it, such as a file name, does not
    // matter. The wording has to match the media layer exactly; otherwise the hint is passed on as
    // it is.
    static constexpr std::string_view noTrack = " has no audio track.";
    static constexpr std::string_view tooLong = " is longer than this system reads.";
    if (error.hint.ends_with(noTrack))
        return "it has no audio track";
    // The decoder's cap is set just above ours.
    if (error.hint.ends_with(tooLong))
        return tooLongReason;
    return withoutFinalStop(error.hint);
}

// Streams the file's samples to `consume` in the decoder's runs, refusing audio over the cap.
template <typename Consume>
void readAll(const fs::path& file, MediaOpenOptions options, Consume&& consume) {
    // The decoder's own cap sits just above ours, so ours speaks first.
    options.limits.maxAudioSeconds = maxMinutes * 60 + 1;
    try {
        AudioDecoder decoder(file, options);
        std::vector<float> run;
        std::int64_t frames = 0;
        while (true) {
            run.clear();
            if (!decoder.read(run))
                break;
            // run.size() counts single samples: with two channels, a run of 2048 adds 1024 frames.
            frames += static_cast<std::int64_t>(run.size() / AudioDecoder::channels);
            // Checked before the run is consumed, so the consumer never gets the run that crosses
            // the cap, though it already has the earlier ones. The throw lands in the handler
            // below and passes through unchanged because of its code.
            if (frames > maxFrames)
                throw unreadable(file, tooLongReason);
            consume(run);
        }
    } catch (const ToolError& error) {
        // Errors already in this namespace's wording must not be wrapped a second time.
        if (error.code == "audio_unavailable")
            throw;
        throw unreadable(file, reasonOf(error));
    } catch (const MediaCancelled&) {
        // Handled ahead of std::exception so that a cancellation leaves with its own type instead
        // of being reported as an unreadable file.
        throw;
    } catch (const std::exception& error) {
        throw unreadable(file, withoutFinalStop(error.what()));
    }
}

// With no precision given, to_chars writes the shortest digits that read back as the same double.
// Whole numbers get ".0", so 5 becomes "5.0" and 5.25 stays "5.25".
std::string decimal(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    std::string result(text, end);
    if (result.find('.') == std::string::npos)
        result += ".0";
    return result;
}

}  // namespace

// Builds the error and leaves throwing to the caller. The reason is set between ": " and a final
// ".", so it should come as a clause without its own stop.
ToolError unreadable(const fs::path& file, const std::string& reason) {
    return ToolError(
        "audio_unavailable", "Could not read the audio file " + file.string() + ": " + reason + ".",
        ToolError::Advice{
            .cause = "The file is missing, not audio, or in a format this system cannot decode.",
            .fix =
                std::vector{FixStep::info("Use an m4a, mp3, wav, aiff, caf, flac or ogg file that plays in a "
                                          "media player, or pick a library track (list_music).")},
        });
}

// Gathers every run into one vector; if decoding fails midway, the partial samples are dropped
// with the exception. Other options are passed along, but readAll replaces the caller's
// maxAudioSeconds with its own.
std::vector<float> decode(const fs::path& file, const MediaOpenOptions& options) {
    std::vector<float> samples;
    readAll(file, options,
            [&](const std::vector<float>& run) { samples.insert(samples.end(), run.begin(), run.end()); });
    return samples;
}

// Size 2048 and a time of 1700000000 s plus 500000000 ns give "path|2048|1700000000.5". When stat
// fails there is no key, and AudioSourceCache then measures the file without storing anything.
std::optional<std::string> cacheKey(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0)
        return std::nullopt;
    const double modified =
        static_cast<double>(facts.st_mtim.tv_sec) + static_cast<double>(facts.st_mtim.tv_nsec) / 1e9;
    return file.string() + "|" + std::to_string(static_cast<std::int64_t>(facts.st_size)) + "|" +
           decimal(modified);
}

// Measures length and loudness in a single decoding pass. At a rate of 48000, for example, 72000
// frames give 1500 ms.
AudioSource source(const fs::path& file) {
    LoudnessMeter meter(AudioDecoder::sampleRate);
    std::int64_t frames = 0;
    readAll(file, {}, [&](const std::vector<float>& run) {
        meter.process(run);
        frames += static_cast<std::int64_t>(run.size() / AudioDecoder::channels);
    });
    AudioSource described;
    described.url = file;
    described.durationMs = static_cast<double>(frames) / AudioDecoder::sampleRate * 1000.0;
    // A loudness that is not finite is left unset, so users of the description never meet an
    // infinity or NaN here.
    if (const double lufs = meter.result().integrated; std::isfinite(lufs))
        described.lufs = lufs;
    return described;
}

// Gives no value both for a file that cannot be read and for one that decodes to no samples; the
// flag tells the latter from a real measurement. Only ToolError is absorbed, so a MediaCancelled
// would still reach the caller.
std::optional<LoudnessMeter::Result> loudness(const fs::path& file) {
    LoudnessMeter meter(AudioDecoder::sampleRate);
    bool any = false;
    try {
        readAll(file, {}, [&](const std::vector<float>& run) {
            any = any || !run.empty();
            meter.process(run);
        });
    } catch (const ToolError&) {
        return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return meter.result();
}

// Both refusals are filesystem_error, which MusicLibrary::isCached relies on to treat a missing
// file as not cached. status() follows symbolic links, so a link to a regular file is accepted.
std::string sha256(const fs::path& file) {
    // Anything but a regular file (a FIFO would block the open) is refused before it is opened.
    const auto status = fs::status(file);
    if (!fs::exists(status))
        throw fs::filesystem_error("Cannot hash", file,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    if (!fs::is_regular_file(status))
        throw fs::filesystem_error("Cannot hash", file, std::make_error_code(std::errc::invalid_argument));
    return sha256HexOfFile(file);
}

}  // namespace clipmoor::AudioFiles

namespace clipmoor {

// A capacity of 0 is raised to 1; otherwise the eviction loop would drop each entry as soon as it
// was added.
AudioSourceCache::AudioSourceCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

AudioSource AudioSourceCache::source(const std::filesystem::path& file) {
    // Taken before decoding: if the file is rewritten meanwhile, the next call computes another
    // key and does not find this entry.
    const std::optional<std::string> key = AudioFiles::cacheKey(file);
    if (!key)
        return AudioFiles::source(file);
    {
        std::lock_guard guard(lock_);
        if (const auto found = entries_.find(*key); found != entries_.end()) {
            // splice moves the list node without copying it, so the iterator stored in the entry
            // stays valid.
            order_.splice(order_.begin(), order_, found->second.place);
            return found->second.source;
        }
    }
    // Decoding runs without the lock, so a long file does not hold up other callers. Two callers
    // may therefore measure the same file, which is why the map is searched again afterwards.
    AudioSource described = AudioFiles::source(file);
    std::lock_guard guard(lock_);
    if (const auto found = entries_.find(*key); found != entries_.end()) {
        // Measured by another caller meanwhile: the same file, the same description.
        order_.splice(order_.begin(), order_, found->second.place);
        return described;
    }
    // The list node has to exist first, because the map entry stores an iterator to it.
    order_.push_front(*key);
    entries_.emplace(*key, Entry{described, order_.begin()});
    // Evicts from the back, the least recently used end. The new entry is at the front and the
    // capacity is at least 1, so it survives. The map goes first because its key is read from the
    // list node that pop_back destroys.
    while (entries_.size() > capacity_) {
        entries_.erase(order_.back());
        order_.pop_back();
    }
    return described;
}

std::size_t AudioSourceCache::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace clipmoor
