/*
 * Prepares what music rows show: a detail line of up to two moods and the tempo, and which row is
 * checked for a document.
 */
#include "AppModels/sound/MusicRows.h"

#include <cctype>
#include <cmath>

namespace clipmoor {

namespace {

std::string capitalisedWords(const std::string& text) {
    std::string out = text;
    bool wordStart = true;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
            wordStart = false;
        } else {
            // Digits and bytes of multi-byte UTF-8 characters do not start a word: "lo-fi 80S"
            // becomes "Lo-Fi 80s".
            wordStart = !std::isalnum(byte) && byte < 0x80;
        }
    }
    return out;
}

}  // namespace

std::string trackDetail(const MusicTrack& track) {
    std::string detail;
    for (std::size_t i = 0; i < track.moods.size() && i < 2; ++i)
        detail += capitalisedWords(track.moods[i]) + " · ";
    // A NaN or infinite tempo shows as 0, since converting it to an integer is undefined.
    const double bpm = std::isfinite(track.bpm) ? std::round(track.bpm) : 0;
    detail += std::to_string(static_cast<long long>(bpm)) + " bpm";
    return detail;
}

MusicRowChecks musicRowChecks(const RenderDocument& document) {
    MusicRowChecks checks;
    if (!document.music) {
        checks.none = true;
        return checks;
    }
    checks.file = document.music->file;
    // A file takes precedence, so file and track are never both checked.
    if (!checks.file)
        checks.track = document.music->track;
    return checks;
}

}  // namespace clipmoor
