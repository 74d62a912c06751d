// clipmoor-audio: the soundtrack's file and download services from the command line.
//   loudness FILE           integrated loudness and sample peak as JSON
//   decode FILE OUT.wav     the decoded audio as a 48 kHz stereo 32-bit float WAV file
//   mix MUSIC SETTINGS DURATION_MS OUT.wav
//                           the music of a render, limited, as a 48 kHz stereo 32-bit float WAV
//                           file of DURATION_MS: MUSIC is a catalogue track's id (from the shared
//                           music library), a catalogue track's file (its beats and loop apply) or
//                           any audio file; SETTINGS the render's music settings as JSON text or a
//                           file of it ("track" and "file" in it are not read)
//   catalogue               the built-in music catalogue as JSON
//   fetch ID BASE CACHE     the track's verified file in CACHE, taken from BASE when needed: a
//                           music server's https folder, a file:// folder or a plain folder
// Errors are printed as JSON on standard error with exit status 1; a wrong call exits with 2.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/CommandLine.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/text/SoundText.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "Identity/AppIdentity.h"
#include "Soundtrack/AudioMixer.h"
#include "Soundtrack/AudioPlan.h"
#include "Soundtrack/MusicCatalog.h"
#include "Soundtrack/Soundtrack.h"

namespace {

using namespace clipmoor;

JSONValue finiteOrNull(double value) {
    return std::isfinite(value) ? JSONValue(value) : JSONValue();
}

void appendLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// RIFF WAVE, IEEE float, interleaved stereo at 48 kHz.
std::string wavOf(const std::vector<float>& samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::string out = "RIFF";
    appendLE(out, 4 + 8 + 16 + 8 + dataBytes, 4);
    out += "WAVEfmt ";
    appendLE(out, 16, 4);
    appendLE(out, 3, 2);  // IEEE float
    appendLE(out, 2, 2);
    appendLE(out, 48000, 4);
    appendLE(out, 48000 * 2 * 4, 4);
    appendLE(out, 2 * 4, 2);
    appendLE(out, 32, 2);
    out += "data";
    appendLE(out, dataBytes, 4);
    const auto start = out.size();
    out.resize(start + dataBytes);
    std::memcpy(out.data() + start, samples.data(), dataBytes);
    return out;
}

namespace fs = std::filesystem;

MusicSettings musicSettings(const std::string& argument) {
    const bool inline_ = argument.find_first_not_of(" \t\n") != std::string::npos &&
                         argument[argument.find_first_not_of(" \t\n")] == '{';
    std::string text;
    try {
        text = inline_ ? argument : readFileContents(argument);
    } catch (const std::exception& error) {
        throw ToolError("bad_request", "Could not read the music settings " + argument + ": " + error.what());
    }
    try {
        return json::decodeText<MusicSettings>(text);
    } catch (const std::exception& error) {
        throw ToolError("bad_request",
                        std::string("The music settings are not a music object: ") + error.what());
    }
}

double durationMs(const std::string& argument) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(argument, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != argument.size() || !std::isfinite(value) || value <= 0 ||
        value > AudioFiles::maxMinutes * 60000) {
        throw ToolError("bad_request", "The duration must be a number of milliseconds above 0 and up to " +
                                           std::to_string(static_cast<int>(AudioFiles::maxMinutes)) +
                                           " minutes; got \"" + argument + "\".");
    }
    return value;
}

// The user's music library, as the app keeps it: the bundle's caches folder + "Music", the build's
// server (or the bundle's own files).
MusicLibrary userMusicLibrary() {
    const auto environment = processEnvironment();
    const auto home = homeDirectory(environment);
    return MusicLibrary(AppIdentity::current().bundleCachesDirectory(home, environment) / "Music",
                        MusicLibrary::defaultBase());
}

// A catalogue id (from `library`), a catalogue track's file (known by its name), or any other
// audio file.
AudioSource musicSource(const std::string& music, MusicLibrary& library) {
    for (const MusicTrack& track : MusicCatalog::tracks()) {
        if (track.id == music)
            return library.source(track);
        if (track.file == fs::path(music).filename() &&
            MusicLibrary(fs::path(music).parent_path(), "").isCached(track))
            return track.audioSource(music);
    }
    return AudioFiles::source(music);
}

std::vector<float> mixMusic(const std::string& music, const std::string& settingsArgument,
                            const std::string& durationArgument, MusicLibrary& library) {
    const MusicSettings settings = musicSettings(settingsArgument);
    const double duration = durationMs(durationArgument);
    const AudioSource source = musicSource(music, library);
    AudioPlan plan;
    plan.durationMs = duration;
    plan.clips = AudioPlan::applyVolumeRanges(settings.volumeRanges.value_or(std::vector<VolumeRange>{}),
                                              AudioPlan::musicClips(settings, source, duration));
    AudioSamples samples;
    samples[source.url] = std::make_shared<const std::vector<float>>(AudioFiles::decode(source.url));
    AudioMixer mixer(std::move(plan), std::move(samples), Soundtrack::ceilingDb);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(2 * mixer.totalFrames()));
    for (auto chunk = mixer.read(48000); !chunk.empty(); chunk = mixer.read(48000))
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

int usage() {
    std::cerr << "usage: clipmoor-audio loudness FILE | decode FILE OUT.wav\n"
                 "                      | mix MUSIC SETTINGS DURATION_MS OUT.wav | catalogue | fetch ID BASE "
                 "CACHE\n";
    return 2;
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "loudness") {
        const auto result = AudioFiles::loudness(args[1]);
        if (!result) {
            AudioFiles::decode(args[1]);  // reports why
            throw AudioFiles::unreadable(args[1], "it holds no samples");
        }
        std::cout << JSONValue::object({{"integrated_lufs", finiteOrNull(result->integrated)},
                                        {"sample_peak_db", finiteOrNull(result->samplePeakDb)}})
                         .encode()
                  << "\n";
        return 0;
    }
    if (args.size() == 3 && args[0] == "decode") {
        const auto samples = AudioFiles::decode(args[1]);
        if (samples.size() * sizeof(float) > 0xffffffffu - 64)
            throw ToolError("bad_request", "The decoded audio is too long for a WAV file.");
        writeFileAtomically(args[2], wavOf(samples));
        return 0;
    }
    if (args.size() == 5 && args[0] == "mix") {
        MusicLibrary library = userMusicLibrary();
        writeFileAtomically(args[4], wavOf(mixMusic(args[1], args[2], args[3], library)));
        return 0;
    }
    if (args.size() == 1 && args[0] == "catalogue") {
        std::cout << MusicCatalog::text() << "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == "fetch") {
        const bool address = args[2].find("://") != std::string::npos;
        MusicLibrary library(args[3], address ? args[2] : MusicLibrary::folderBase(args[2]));
        std::cout << library.localURL(MusicCatalog::track(args[1])).string() << "\n";
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    return runCommand([&] { return run(std::vector<std::string>(argv + 1, argv + argc)); });
}
