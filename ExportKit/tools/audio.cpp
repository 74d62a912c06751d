// clipmoor-audio: the soundtrack's file and download services from the command line.
//   loudness FILE           integrated loudness and sample peak as JSON
//   decode FILE OUT.wav     the decoded audio as a 48 kHz stereo 32-bit float WAV file
//   catalogue               the built-in music catalogue as JSON
//   fetch ID BASE CACHE     the track's verified file in CACHE, downloaded from BASE when needed
// Errors are printed as JSON on standard error with exit status 1; a wrong call exits with 2.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "ExportKit/AudioFiles.h"
#include "ExportKit/MusicLibrary.h"
#include "Soundtrack/MusicCatalog.h"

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

int usage() {
    std::cerr
        << "usage: clipmoor-audio loudness FILE | decode FILE OUT.wav | catalogue | fetch ID BASE CACHE\n";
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
    if (args.size() == 1 && args[0] == "catalogue") {
        std::cout << MusicCatalog::text() << "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == "fetch") {
        MusicLibrary library(args[3], args[2]);
        std::cout << library.localURL(MusicCatalog::track(args[1])).string() << "\n";
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        const auto error = ToolError::fromCurrentException();
        std::cerr << JSONValue::object({{"code", error.code}, {"hint", error.hint}}).encode() << "\n";
        return 1;
    }
}
