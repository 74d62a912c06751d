/*
 * Builds the catalogue's JSON text from the template, decodes it and answers lookups by id, mood
 * and energy. Data flows one way: the tokens are filled in line by line, the finished text is
 * parsed into a list, and the lookups search that list. Text and list are function-local statics,
 * so each is built once, on first use, even when several threads arrive together. The lookups that
 * take no list pass the shared one to those that do.
 */
#include "Soundtrack/MusicCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "DemoCore/errors/ToolError.h"
#include "Soundtrack/MusicCatalogTemplate.h"
#include "Soundtrack/MusicFiles.h"

namespace clipmoor {

namespace {

constexpr std::size_t idsInMessage = 6;

// The search resumes after the inserted value, so a value that itself holds the token is not
// expanded again.
void replaceAll(std::string& text, std::string_view token, std::string_view value) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// Each line of a track names its id first; its file fields come from the table of that id. A line
// whose id the table lacks keeps its tokens and so fails to decode, emptying the catalogue.
std::string assembleText() {
    std::string text;
    std::string_view rest = music_files::catalogTemplate;
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::size_t length = newline == std::string_view::npos ? rest.size() : newline + 1;
        std::string line(rest.substr(0, length));
        rest.remove_prefix(length);
        for (const music_files::MusicFile& file : music_files::builtIn) {
            // The match must sit at the very start of the line, with this exact spacing. The
            // closing quote and comma keep an id from matching a longer id that begins with it.
            if (line.find("{\"id\": \"" + std::string(file.id) + "\",") != 0)
                continue;
            replaceAll(line, "@file@", file.file);
            replaceAll(line, "@sha256@", file.sha256);
            replaceAll(line, "@bytes@", std::to_string(file.bytes));
        }
        text += line;
    }
    return text;
}

struct Document {
    std::int64_t version = 0;
    std::vector<MusicTrack> tracks;

    static auto jsonFields() {
        return std::tuple{json::field("version", &Document::version),
                          json::field("tracks", &Document::tracks)};
    }
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes outside ASCII can have.
std::string lowercased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

AudioSource MusicTrack::audioSource(const std::filesystem::path& url) const {
    AudioSource audio;
    audio.url = url;
    audio.durationMs = durationMs;
    audio.lufs = lufs;
    audio.downbeatsMs = downbeatsMs;
    audio.bpm = bpm;
    // Without a loop the field stays empty, and AudioSource::loopRange falls back to the downbeats
    // or the whole file.
    if (loop)
        audio.loop = TimeRange{loop->startMs, loop->endMs};
    audio.cleanEnding = ending == "clean";
    return audio;
}

const std::string& MusicCatalog::text() {
    static const std::string assembled = assembleText();
    return assembled;
}

std::vector<MusicTrack> MusicCatalog::decode(std::string_view text) {
    try {
        return json::decodeText<Document>(text).tracks;
    } catch (const std::exception&) {
        return {};
    }
}

const std::vector<MusicTrack>& MusicCatalog::tracks() {
    static const std::vector<MusicTrack> decoded = decode(text());
    return decoded;
}

const MusicTrack& MusicCatalog::track(std::string_view id) {
    return track(id, tracks());
}

// The reference points into `catalogue`, so that list must outlive it and stay unchanged.
const MusicTrack& MusicCatalog::track(std::string_view id, const std::vector<MusicTrack>& catalogue) {
    for (const MusicTrack& candidate : catalogue) {
        if (candidate.id == id)
            return candidate;
    }
    std::string ids;
    for (std::size_t i = 0; i < catalogue.size() && i < idsInMessage; ++i) {
        if (i > 0)
            ids += ", ";
        ids += catalogue[i].id;
    }
    // Seven or more tracks list six ids and an ellipsis; exactly six list all of them without one.
    if (catalogue.size() > idsInMessage)
        ids += ", …";
    throw ToolError(std::string(codes::badRequest), "Unknown music track \"" + std::string(id) +
                                                        "\"; call list_music for the ids (" + ids + ").");
}

std::vector<MusicTrack> MusicCatalog::tracks(const std::optional<std::string>& mood,
                                             const std::optional<std::int64_t>& energy) {
    return tracks(mood, energy, tracks());
}

// Only the wanted mood is lower-cased, so a track's moods match only if stored in lower case. An
// unknown mood gives an empty list, not an error.
std::vector<MusicTrack> MusicCatalog::tracks(const std::optional<std::string>& mood,
                                             const std::optional<std::int64_t>& energy,
                                             const std::vector<MusicTrack>& catalogue) {
    std::vector<MusicTrack> list;
    std::string wanted = mood ? lowercased(*mood) : std::string();
    for (const MusicTrack& track : catalogue) {
        if (wanted.empty() ||
            std::find(track.moods.begin(), track.moods.end(), wanted) != track.moods.end()) {
            list.push_back(track);
        }
    }
    if (!energy)
        return list;
    // A stable sort on the distance keeps catalogue order among equals.
    std::stable_sort(list.begin(), list.end(), [&](const MusicTrack& a, const MusicTrack& b) {
        // For energy 3, tracks of 2 and 4 are both at distance 1 and tie. A value outside the
        // scale is accepted: 9 puts the 5s first.
        return std::llabs(a.energy - *energy) < std::llabs(b.energy - *energy);
    });
    return list;
}

}  // namespace clipmoor
