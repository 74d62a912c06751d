#pragma once
// The soundtrack of one rendered video: clips on the output timeline, each playing a stretch of one
// audio file at a fixed level shaped by gain ramps, plus the warnings planning produced.
//
// Output time counts from the first frame of the video, track time from the start of a file; both
// in milliseconds. A clip plays its file linearly: track time at output time t is
// t - outStartMs + trackStartMs, and nothing of it sounds outside [outStartMs, outEndMs).
//
// Planning runs in this order: musicClips for the music; segment for each audio entry; schedule;
// applyVolumeRanges; duck. Invalid settings throw ToolError "bad_request"; everything else
// degrades to fewer clips or ramps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/TimeRange.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/SoundText.h"
#include "Soundtrack/AudioSource.h"

namespace clipmoor {

struct AudioPlan {
    enum class Role { music, voice, sound };

    // A gain shape in output time: `from` up to and including startMs, `to` from endMs on, an
    // equal-power move in between (a quarter sine rising, a quarter cosine falling), so two
    // overlapping crossfade ramps keep constant power. A ramp ending at a level other than 1 holds
    // it for the rest of the clip; level changes therefore come in pairs.
    struct Ramp {
        double startMs = 0;
        double endMs = 0;
        double from = 1;
        double to = 1;

        double factor(double t) const;

        bool operator==(const Ramp&) const = default;
    };

    struct Clip {
        Role role = Role::music;
        AudioSource source;
        double trackStartMs = 0;
        double outStartMs = 0;
        double outEndMs = 0;
        // Fixed level in dB, loudness normalisation included.
        double levelDb = 0;
        // Multiplied together.
        std::vector<Ramp> ramps;
        // Index of the render document's audio entry a voice or sound clip came from.
        std::optional<std::int64_t> item;
        // Length a voice or sound clip would have had if the video had not ended.
        std::optional<double> intendedMs;

        // 10^(levelDb/20).
        double gain() const;
        // The product of the ramps at output time t; 0 outside the clip or for a t that is not a number.
        double rampGain(double t) const;
        double lengthMs() const { return outEndMs - outStartMs; }
        double trackMs(double t) const { return t - outStartMs + trackStartMs; }
        double intendedLengthMs() const { return intendedMs.value_or(source.durationMs); }

        bool operator==(const Clip&) const = default;
    };

    struct Scheduled {
        std::vector<Clip> clips;
        std::vector<std::string> warnings;
    };

    std::vector<Clip> clips;
    double durationMs = 0;
    std::vector<std::string> warnings;

    bool operator==(const AudioPlan&) const = default;

    // 20·log10(max(volume, 0.0001)), plus (-16 - lufs) when the loudness is known, finite and
    // above -70 LUFS.
    static double levelDb(double volume, std::optional<double> lufs);

    // Music on the output timeline: started on an early downbeat, looped with crossfaded seams,
    // faded in and ended on a bar-aligned fade (or a short fade, or a clean ending, where the track
    // runs out). Empty when there is no music to play. Throws for a volume outside 0-1 or a start
    // outside the track.
    static std::vector<Clip> musicClips(const MusicSettings& settings, const AudioSource& source,
                                        double durationMs);

    // The final music fade: fade_out_ms when given, else two bars (1.5-4 s) before the end, snapped
    // to a nearby downbeat.
    static TimeRange fadeOutRange(const MusicSettings& settings, const std::vector<Clip>& clips, double barMs,
                                  double durationMs);

    // The output ranges of the voice clips, in list order.
    static std::vector<TimeRange> voiceRanges(const std::vector<Clip>& clips);

    // One audio entry as a voice clip (or a sound clip when it does not duck), starting at
    // `startMs` of output time. None when it is silent or starts too late; throws for a volume
    // outside 0-1 or trims that leave less than 50 ms.
    static std::optional<Clip> segment(const AudioClip& entry, std::int64_t index, const AudioSource& source,
                                       double startMs, double durationMs);

    // Sorted by start; voice clips moved after each other or dropped when there is no room left,
    // with a warning for each move, drop and cut.
    static Scheduled schedule(std::vector<Clip> clips, double durationMs);

    // The music's volume ranges (output time) as pairs of ramps on the music clips.
    static std::vector<Clip> applyVolumeRanges(const std::vector<VolumeRange>& ranges,
                                               std::vector<Clip> clips);

    // Music dipped to duckDb under voice; voices less than 1.2 s apart share one dip.
    static std::vector<Clip> duck(std::vector<Clip> clips, double duckDb);
};

namespace json {
template <>
struct EnumStrings<AudioPlan::Role> {
    static constexpr std::array<std::pair<AudioPlan::Role, std::string_view>, 3> values{{
        {AudioPlan::Role::music, "music"},
        {AudioPlan::Role::voice, "voice"},
        {AudioPlan::Role::sound, "sound"},
    }};
};
}  // namespace json

}  // namespace clipmoor
