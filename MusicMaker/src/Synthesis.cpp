/*
 * Turns a track's beat times, tempo, moods and energy into stereo samples by adding its voices
 * into one buffer of fixed length. The key, chord loop and levels are derived once from the track;
 * the drum hits are computed once and then copied to the beats, while pad, bass and bell are
 * calculated in place. The order in render() matters: the drum hits must exist before the beats
 * are laid out, and the ending must come last because it scales what is already mixed. Rendering
 * moves the buffer out, so a Score can be rendered only once.
 */
#include "Synthesis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace clipmoor::music_maker {

namespace {

constexpr double synthesisRate = 48000;
constexpr double twoPi = 2 * std::numbers::pi;

// Rounds to the nearest frame, so 4 ms gives 192. A frame is a left and right pair, which is why
// buffer indices are twice this number.
std::int64_t frameAt(double ms) {
    return std::llround(ms * synthesisRate / 1000);
}

double hertz(int midiNote) {
    return 440 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// xorshift32: the same noise on every platform and run.
struct Noise {
    // Must not start at zero: the shifts would keep it zero and next() would return -1 for ever.
    std::uint32_t state;

    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits fit a float exactly, which gives values from -1 up to but not including
        // 1.
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// A sine by rotation: one complex multiply a sample instead of a call to sin.
struct Rotor {
    // (re, im) is the cosine and sine of the current phase, starting at phase 0; (cr, ci) is the
    // fixed turn made per sample.
    double re = 1, im = 0, cr = 1, ci = 0;

    explicit Rotor(double hz)
        : cr(std::cos(twoPi * hz / synthesisRate)), ci(std::sin(twoPi * hz / synthesisRate)) {}

    // sin of the phase before the step; the phase then advances.
    double step() {
        const double s = im;
        // Held in a local because the next line still needs the old re.
        const double r = re * cr - im * ci;
        im = re * ci + im * cr;
        re = r;
        return s;
    }
    // Read this before step() to get the cosine that belongs to the sine step() returns;
    // afterwards it is one sample ahead.
    double cosine() const { return re; }
};

struct Chord {
    int offset;  // semitones above the key's root
    bool minor;
};

struct Style {
    int root;  // pitch class of the key
    std::array<Chord, 4> progression;
    float kick, snare, hat, bass, pad, bell;
    bool kickEveryBeat;
};

Style styleOf(const MusicTrack& track) {
    Style style{};
    int sum = 0;
    // An id of "ab" sums to 97 + 98 = 195, giving root 3. The cast keeps bytes above 127 from
    // counting as negative, so the root stays within 0 to 11.
    for (char c : track.id)
        sum += static_cast<unsigned char>(c);
    style.root = sum % 12;
    const auto has = [&](const char* mood) {
        return std::find(track.moods.begin(), track.moods.end(), mood) != track.moods.end();
    };
    // Mood wins over energy: an epic track of energy 1 still gets the minor loop.
    if (has("cinematic") || has("epic"))
        style.progression = {{{0, true}, {8, false}, {3, false}, {10, false}}};
    else if (track.energy <= 2)
        style.progression = {{{0, false}, {9, true}, {5, false}, {7, false}}};
    else
        style.progression = {{{0, false}, {7, false}, {9, true}, {5, false}}};
    // Drums grow with energy while pad and bell recede. Energy 1 has a soft kick and neither snare
    // nor hat, since renderBeats() skips a level of zero; energy 4 kicks on each beat.
    const auto energy = track.energy;
    style.kick = energy >= 3 ? 0.55f : 0.3f;
    style.snare = energy >= 3 ? 0.3f : 0.0f;
    style.hat = energy >= 2 ? 0.1f : 0.0f;
    style.bass = 0.22f;
    style.pad = energy >= 4 ? 0.045f : 0.065f;
    style.bell = energy <= 3 ? 0.11f : 0.05f;
    style.kickEveryBeat = energy >= 4;
    return style;
}

// A note of the chord in [low, low + 12).
int noteIn(int low, int pitchClass) {
    // The second modulo corrects C++'s negative remainders: for low 55 and class 14, -41 % 12 is
    // -5, which becomes 7 and gives note 62.
    return low + ((pitchClass - low) % 12 + 12) % 12;
}

// The results may exceed 11, as they are not wrapped here; noteIn() folds them into an octave.
std::array<int, 3> chordClasses(const Style& style, const Chord& chord) {
    const int root = style.root + chord.offset;
    return {root, root + (chord.minor ? 3 : 4), root + 7};
}

class Score {
  public:
    Score(const MusicTrack& track)
        : track_(track),
          style_(styleOf(track)),
          frames_(frameAt(track.durationMs)),
          out_(static_cast<std::size_t>(2 * frames_), 0.0f) {}

    std::vector<float> render() {
        renderDrums();
        renderPad();
        renderBeats();
        renderEnding();
        return std::move(out_);
    }

  private:
    // Held by reference, so the track must outlive the Score.
    const MusicTrack& track_;
    Style style_;
    // Must stay declared before out_, whose size is computed from it during construction.
    std::int64_t frames_;
    std::vector<float> out_;
    // Snare and hat draw from this one sequence in turn, so changing the snare's length also
    // changes the hat's samples.
    Noise noise_{0x2545f491u};

    double beatMs() const { return 60000.0 / track_.bpm; }

    // Frames outside the track are dropped, so a hit or tone near the end is cut off instead of
    // lengthening the result.
    void add(std::int64_t frame, float left, float right) {
        if (frame < 0 || frame >= frames_)
            return;
        out_[static_cast<std::size_t>(2 * frame)] += left;
        out_[static_cast<std::size_t>(2 * frame + 1)] += right;
    }

    void addShot(const std::vector<float>& shot, std::int64_t start, float left, float right) {
        for (std::size_t i = 0; i < shot.size(); ++i)
            add(start + static_cast<std::int64_t>(i), shot[i] * left, shot[i] * right);
    }

    std::vector<float> kick_, snare_, hat_;

    void renderDrums() {
        kick_.resize(static_cast<std::size_t>(0.35 * synthesisRate));
        double phase = 0;
        for (std::size_t i = 0; i < kick_.size(); ++i) {
            const double t = static_cast<double>(i) / synthesisRate;
            // The pitch falls from 155 Hz towards 45 Hz, so the phase is accumulated sample by
            // sample; multiplying the current frequency by t would give the wrong sweep.
            phase += twoPi * (45 + 110 * std::exp(-t / 0.035)) / synthesisRate;
            // The last factor ramps up over the first millisecond to avoid a click.
            kick_[i] = static_cast<float>(std::sin(phase) * std::exp(-t / 0.12) * std::min(1.0, t * 1000));
        }
        snare_.resize(static_cast<std::size_t>(0.22 * synthesisRate));
        float previous = 0;
        for (std::size_t i = 0; i < snare_.size(); ++i) {
            const double t = static_cast<double>(i) / synthesisRate;
            const float n = noise_.next();
            const double body = std::sin(twoPi * 185 * t) * std::exp(-t / 0.07);
            snare_[i] = static_cast<float>(0.6 * (n - 0.5 * previous) * std::exp(-t / 0.05) + 0.5 * body);
            previous = n;
        }
        hat_.resize(static_cast<std::size_t>(0.07 * synthesisRate));
        previous = 0;
        for (std::size_t i = 0; i < hat_.size(); ++i) {
            const double t = static_cast<double>(i) / synthesisRate;
            const float n = noise_.next();
            // Subtracting the whole previous sample removes the lowest frequencies more strongly
            // than the snare's half, leaving a thinner, brighter noise.
            hat_[i] = static_cast<float>(0.5 * (n - previous) * std::exp(-t / 0.012));
            previous = n;
        }
    }

    // A decaying tone with a few harmonics, from `start` for `length` frames.
    void renderTone(std::int64_t start, std::int64_t length, double hz, double decaySeconds,
                    std::array<double, 3> harmonics, float left, float right) {
        Rotor rotor(hz);
        const double decay = std::exp(-1.0 / (decaySeconds * synthesisRate));
        const std::int64_t attack = frameAt(4);
        // At most half the tone, so a very short one still has a body. A length of 1 gives a
        // release of 0, but the release branch is then never entered and nothing divides by zero.
        const std::int64_t release = std::min<std::int64_t>(frameAt(10), length / 2);
        double envelope = 1;
        for (std::int64_t i = 0; i < length && start + i < frames_; ++i) {
            const double c = rotor.cosine();
            const double s = rotor.step();
            // sin 2θ and sin 3θ from sin θ and cos θ.
            const double value =
                harmonics[0] * s + harmonics[1] * 2 * s * c + harmonics[2] * (3 * s - 4 * s * s * s);
            double gain = envelope;
            if (i < attack)
                gain *= static_cast<double>(i) / static_cast<double>(attack);
            if (i >= length - release)
                gain *= static_cast<double>(length - i) / static_cast<double>(release);
            envelope *= decay;
            add(start + i, static_cast<float>(value * gain * left), static_cast<float>(value * gain * right));
        }
    }

    // The bar (downbeat to downbeat) holding `ms`: its index from the first downbeat, negative for
    // the pick-up beats before it.
    int barAt(double ms) const {
        const auto& downbeats = track_.downbeatsMs;
        // Half a millisecond of tolerance lets a beat at 999.8 count as on a downbeat at 1000. The
        // search needs downbeats in ascending order.
        const auto after = std::upper_bound(downbeats.begin(), downbeats.end(), ms + 0.5);
        return static_cast<int>(after - downbeats.begin()) - 1;
    }

    const Chord& chordOf(int bar) const {
        // Bar -1 maps to index 3, so pick-up beats play the loop's last chord and lead into its
        // first.
        return style_.progression[static_cast<std::size_t>(((bar % 4) + 4) % 4)];
    }

    // Where the sound stops being played: the end for a fade, the last bar's end for a clean ending.
    double lastBeatMs() const { return track_.beatsMs.empty() ? 0 : track_.beatsMs.back(); }

    void renderPad() {
        const auto& downbeats = track_.downbeatsMs;
        if (track_.beatsMs.empty())
            return;
        // Bar edges: the first beat (a pick-up), each downbeat, then the end of the file.
        std::vector<double> edges{track_.beatsMs.front()};
        // A downbeat that coincides with the first beat or repeats an edge is skipped, which would
        // otherwise add an empty bar.
        for (double downbeat : downbeats) {
            if (downbeat > edges.back())
                edges.push_back(downbeat);
        }
        edges.push_back(track_.durationMs);
        const bool clean = track_.ending == "clean";
        const double releaseFrom = lastBeatMs() + beatMs();
        const double overlapMs = 150;
        for (std::size_t bar = 0; bar + 1 < edges.size(); ++bar) {
            const std::int64_t start = frameAt(edges[bar]);
            const bool last = bar + 2 == edges.size();
            // A bar runs 150 ms into the next one and fades out while that one fades in: with an
            // edge at 2000 ms it ends at 2150 ms, frame 103200.
            const std::int64_t end = last ? frames_ : std::min(frames_, frameAt(edges[bar + 1] + overlapMs));
            const int barIndex = barAt(edges[bar]);
            const auto classes = chordClasses(style_, chordOf(barIndex));
            const std::int64_t attack = frameAt(60);
            const std::int64_t fadeOut = last ? 1 : frameAt(overlapMs);
            double tail = 1;
            // The time constant is a sixth of the ring-out: 3000 ms left gives 0.5 s, so the level
            // ends near e^-6. The floor of 0.2 s keeps it positive when little or no time is left.
            const double tailDecay =
                std::exp(-1.0 / (std::max(0.2, (track_.durationMs - releaseFrom) / 6000.0) * synthesisRate));
            const std::int64_t tailFrom = frameAt(releaseFrom);
            for (int note : classes) {
                const double hz = hertz(noteIn(55, note));
                // Slightly different pitches in the two channels, 219.78 and 220.22 Hz around 220,
                // make the pad drift slowly.
                Rotor left(hz * 0.999), right(hz * 1.001);
                // Each note passes over the same frames again, so its decay has to restart.
                tail = 1;
                for (std::int64_t f = start; f < end; ++f) {
                    double gain = style_.pad;
                    if (f - start < attack)
                        gain *= static_cast<double>(f - start) / static_cast<double>(attack);
                    if (!last && end - f < fadeOut)
                        gain *= static_cast<double>(end - f) / static_cast<double>(fadeOut);
                    if (clean && f >= tailFrom) {
                        gain *= tail;
                        tail *= tailDecay;
                    }
                    const double cl = left.cosine(), sl = left.step();
                    const double cr = right.cosine(), sr = right.step();
                    // A little second harmonic warms the sine.
                    add(f, static_cast<float>(gain * (sl + 0.3 * 2 * sl * cl)),
                        static_cast<float>(gain * (sr + 0.3 * 2 * sr * cr)));
                }
            }
        }
    }

    void renderBeats() {
        const auto& beats = track_.beatsMs;
        const auto& downbeats = track_.downbeatsMs;
        const double beat = beatMs();
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const double ms = beats[i];
            const std::int64_t frame = frameAt(ms);
            // Position in the bar: beats since the last downbeat (pick-ups count back from the first).
            const int bar = barAt(ms);
            // Without any downbeats this stays 0, and each beat is treated as a downbeat.
            int position = 0;
            if (bar >= 0) {
                const double downbeat = downbeats[static_cast<std::size_t>(bar)];
                // Finds the beat on which this bar starts: if that is beat 4, beat 6 gets position
                // 2.
                position = static_cast<int>(std::lower_bound(beats.begin(), beats.end(), downbeat - 0.5) -
                                            beats.begin());
                position = static_cast<int>(i) - position;
            } else if (!downbeats.empty()) {
                const auto first =
                    std::lower_bound(beats.begin(), beats.end(), downbeats.front() - 0.5) - beats.begin();
                // With the first downbeat at beat 3, beat 1 is two before it and gets position 2,
                // as if a four-beat bar led in.
                position = ((static_cast<int>(i) - static_cast<int>(first)) % 4 + 4) % 4;
            }
            const bool downbeat = position == 0;
            const auto classes = chordClasses(style_, chordOf(bar));
            if (downbeat || position == 2 || style_.kickEveryBeat)
                addShot(kick_, frame, style_.kick * (downbeat ? 1.0f : 0.8f),
                        style_.kick * (downbeat ? 1.0f : 0.8f));
            if (style_.snare > 0 && position % 2 == 1)
                addShot(snare_, frame, style_.snare * 0.9f, style_.snare);
            if (style_.hat > 0)
                addShot(hat_, frame, style_.hat * 0.6f, style_.hat * (downbeat ? 1.0f : 0.8f));
            // A tenth of a beat is left silent to separate the bass notes.
            const std::int64_t length = frameAt(beat * 0.9);
            renderTone(frame, length, hertz(noteIn(36, classes[0])), beat * 0.35 / 1000, {0.6, 0.25, 0.1},
                       style_.bass * (downbeat ? 1.0f : 0.8f), style_.bass * (downbeat ? 1.0f : 0.8f));
            // Over four beats the bell plays root, third, fifth and root again.
            const int bellClass = classes[static_cast<std::size_t>(position % 3)];
            renderTone(frame, frameAt(1200), hertz(noteIn(76, bellClass)), 0.3, {1.0, 0.15, 0.0}, style_.bell,
                       style_.bell * 0.6f);
        }
    }

    void renderEnding() {
        if (track_.ending == "fade") {
            // A 40 s track fades for 6 s; from about 53 s on, the 8 s limit applies.
            const double fadeMs = std::min(8000.0, track_.durationMs * 0.15);
            const std::int64_t from = frameAt(track_.durationMs - fadeMs);
            for (std::int64_t f = std::max<std::int64_t>(from, 0); f < frames_; ++f) {
                const double u = static_cast<double>(f - from) / static_cast<double>(frames_ - from);
                // A quarter cosine holds the level longer than a straight line: halfway through it
                // is still about 0.71.
                const auto gain = static_cast<float>(std::cos(u * std::numbers::pi / 2));
                out_[static_cast<std::size_t>(2 * f)] *= gain;
                out_[static_cast<std::size_t>(2 * f + 1)] *= gain;
            }
        }
        // Whatever the ending, the very last samples reach silence without a click.
        const std::int64_t tail = std::min<std::int64_t>(frameAt(20), frames_);
        for (std::int64_t i = 0; i < tail; ++i) {
            const std::int64_t f = frames_ - tail + i;
            // The last frame gets exactly 0; over 960 frames the first gets 959/960.
            const auto gain = static_cast<float>(tail - 1 - i) / static_cast<float>(tail);
            out_[static_cast<std::size_t>(2 * f)] *= gain;
            out_[static_cast<std::size_t>(2 * f + 1)] *= gain;
        }
    }
};

}  // namespace

std::vector<float> synthesise(const MusicTrack& track) {
    return Score(track).render();
}

}  // namespace clipmoor::music_maker
