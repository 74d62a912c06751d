// The `list_music` tool: the catalogue filtered by mood, ordered by closeness to an energy, each
// track with a link to listen to it (the verified cached file, else its download address).

#include <cmath>

#include "ExportKit/studio/MediaStudio.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

namespace {

bool cached(const MusicLibrary& library, const MusicTrack& track) {
    try {
        return library.isCached(track);
    } catch (...) {
        // A file name the cache cannot hold, or a file it cannot read, is simply not cached.
        return false;
    }
}

}  // namespace

JSONValue MediaStudio::listMusic(const JSONValue& arguments) {
    std::optional<std::string> mood;
    std::optional<std::int64_t> energy;
    if (const JSONValue* value = arguments.get("mood"))
        mood = value->stringValue();
    if (const JSONValue* value = arguments.get("energy"))
        energy = value->intValue();

    JSONValue::Array tracks;
    for (const MusicTrack& track : MusicCatalog::tracks(mood, energy)) {
        JSONValue::Array moods;
        for (const std::string& name : track.moods)
            moods.emplace_back(name);
        const std::string preview =
            cached(music_, track) ? music_.fileURL(track).string() : music_.base() + track.file;
        tracks.push_back(JSONValue::object({{"id", track.id},
                                            {"title", track.title},
                                            {"artist", track.artist},
                                            {"moods", JSONValue(std::move(moods))},
                                            {"energy", track.energy},
                                            {"bpm", std::round(track.bpm)},
                                            {"duration_s", std::round(track.durationMs / 100) / 10},
                                            {"ending", track.ending},
                                            {"preview", preview}}));
    }
    JSONValue::Array moods;
    for (std::string_view name : MusicCatalog::moods)
        moods.emplace_back(name);
    return JSONValue::object(
        {{"tracks", JSONValue(std::move(tracks))},
         {"moods", JSONValue(std::move(moods))},
         {"licence",
          "Every track is CC0 (public domain): free for commercial use, App Store previews and ads, no "
          "attribution needed."},
         {"next",
          "render with music: {track: \"<id>\"} (volume 0-1, fade_in_ms, fade_out_ms, start_ms, "
          "volume_ranges)."}});
}

}  // namespace clipmoor
