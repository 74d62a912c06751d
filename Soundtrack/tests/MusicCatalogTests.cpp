// The built-in music catalogue: its data, lookups, filters, messages and sources.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Soundtrack/AudioPlan.h"
#include "Soundtrack/MusicCatalog.h"
#include "ThrownError.h"

namespace clipmoor {
namespace {

// Keeps the order of the tracks, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> idsOf(const std::vector<MusicTrack>& tracks) {
    std::vector<std::string> ids;
    for (const MusicTrack& track : tracks)
        ids.push_back(track.id);
    return ids;
}

// Rows and tracks are compared by position, so the table fixes the order of the catalogue as well
// as its values. Adding, removing or moving a track means changing this table too.
TEST(MusicCatalogTest, HoldsTheFifteenBuiltInTracks) {
    // The expected values for one track. Beats and downbeats are given as counts; the times
    // themselves are checked by rules in the loop below and, for the first track, by samples.
    struct Row {
        const char* id;
        const char* title;
        std::vector<std::string> moods;
        std::int64_t energy;
        double bpm, durationMs, lufs, truePeakDb;
        // Empty for a track without a loop. Where there is one it holds start and end in
        // milliseconds, and a loop over the whole track, such as 0 to 120000, is allowed.
        std::optional<MusicLoop> loop;
        const char* ending;
        std::size_t beats, downbeats;
    };
    const std::vector<Row> rows = {
        {"hot-roadway",
         "Hot Roadway",
         {"upbeat", "tech"},
         5,
         161.5,
         120000,
         -10.6,
         -1.3,
         MusicLoop{0, 120000},
         "clean",
         319,
         80},
        {"expressway-run",
         "Level 3 : Run on the expressway",
         {"upbeat", "tech", "playful"},
         4,
         95.7,
         133351,
         -11.8,
         -1.3,
         std::nullopt,
         "fade",
         190,
         47},
        {"space-cadet-montage",
         "Space Cadet Training Montage",
         {"upbeat", "inspiring", "playful"},
         4,
         129.2,
         72981,
         -14.5,
         -1.2,
         MusicLoop{7430, 36966},
         "fade",
         127,
         32},
        {"funky-house",
         "Funky House",
         {"upbeat", "corporate", "warm"},
         4,
         129.2,
         68716,
         -9.8,
         -1.3,
         std::nullopt,
         "clean",
         144,
         36},
        {"lost-in-the-city",
         "Lost In The City",
         {"corporate", "upbeat", "warm", "minimal"},
         3,
         117.5,
         177937,
         -15.3,
         -2.5,
         MusicLoop{12028, 124018},
         "fade",
         331,
         83},
        {"magic-space",
         "Magic Space",
         {"calm", "ambient", "inspiring", "tech"},
         2,
         92.3,
         54909,
         -13.8,
         -2.9,
         std::nullopt,
         "clean",
         86,
         21},
        {"one-cool-minute",
         "One Cool Minute",
         {"calm", "ambient", "minimal", "corporate"},
         2,
         117.5,
         193000,
         -16.4,
         -1.0,
         MusicLoop{5294, 185295},
         "clean",
         383,
         96},
        {"appalachian-mountains",
         "Appalachian Mountains",
         {"calm", "warm", "cinematic"},
         2,
         89.1,
         179769,
         -10.0,
         -1.1,
         std::nullopt,
         "fade",
         266,
         66},
        {"yippee",
         "Yippee !",
         {"playful", "warm", "upbeat"},
         3,
         89.1,
         130137,
         -13.7,
         -1.0,
         std::nullopt,
         "fade",
         189,
         47},
        {"ice-cream-with-you",
         "Ice Cream with you",
         {"playful", "warm"},
         3,
         76.0,
         167400,
         -14.1,
         -1.1,
         std::nullopt,
         "clean",
         208,
         52},
        {"action-epic",
         "Action Epic",
         {"cinematic", "epic", "tech"},
         4,
         117.5,
         149694,
         -12.9,
         -1.1,
         std::nullopt,
         "fade",
         273,
         69},
        {"determined-pursuit",
         "Determined Pursuit (epic orchestra loop)",
         {"cinematic", "epic"},
         5,
         161.5,
         108000,
         -12.8,
         -1.3,
         MusicLoop{0, 108000},
         "clean",
         281,
         70},
        {"fantasy-opening",
         "Fantasy Orchestral Theme",
         {"cinematic", "epic", "inspiring"},
         3,
         123.0,
         191686,
         -15.7,
         -1.0,
         std::nullopt,
         "fade",
         377,
         95},
        {"windows-down",
         "Windows Down",
         {"lofi", "calm", "warm"},
         2,
         107.7,
         165769,
         -15.6,
         -1.3,
         MusicLoop{10937, 89490},
         "clean",
         293,
         73},
        {"morning-coffee",
         "Morning Coffee",
         {"lofi", "calm", "warm"},
         2,
         86.2,
         191953,
         -16.0,
         -1.4,
         MusicLoop{15906, 162725},
         "fade",
         240,
         60},
    };
    const auto& tracks = MusicCatalog::tracks();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(tracks.size(), rows.size());
    // The set holds views into the catalogue's own list of moods, which lets a std::string be
    // looked up without building a new key.
    const std::set<std::string_view> moods(MusicCatalog::moods.begin(), MusicCatalog::moods.end());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const MusicTrack& track = tracks[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(track.id, row.id);
        EXPECT_EQ(track.title, row.title);
        EXPECT_EQ(track.moods, row.moods);
        // The row comparison above checks the exact tags; this also requires each tag to be one of
        // the published moods.
        for (const std::string& mood : track.moods)
            EXPECT_TRUE(moods.contains(mood)) << mood;
        EXPECT_EQ(track.energy, row.energy);
        // Compared exactly, not within a tolerance: the decimal in the catalogue text and the
        // literal here must parse to the same double.
        EXPECT_EQ(track.bpm, row.bpm);
        EXPECT_EQ(track.durationMs, row.durationMs);
        EXPECT_EQ(track.lufs, row.lufs);
        EXPECT_EQ(track.truePeakDb, row.truePeakDb);
        EXPECT_EQ(track.loop, row.loop);
        EXPECT_EQ(track.ending, row.ending);
        EXPECT_GT(track.bytes, 0);  // the size of the file made in the build
        EXPECT_EQ(track.beatsMs.size(), row.beats);
        EXPECT_EQ(track.downbeatsMs.size(), row.downbeats);
        // Needed for the binary search below, which gives meaningless answers on unsorted beats.
        EXPECT_TRUE(std::is_sorted(track.beatsMs.begin(), track.beatsMs.end()));
        EXPECT_LT(track.beatsMs.back(), track.durationMs);
        for (double downbeat : track.downbeatsMs) {
            // Each downbeat must be exactly one of the beats, not merely close to one, so the two
            // lists have to be rounded alike.
            EXPECT_TRUE(std::binary_search(track.beatsMs.begin(), track.beatsMs.end(), downbeat)) << downbeat;
        }
        // The file name is the one the download cache accepts: <id>-<first 8 digest digits>.m4a.
        EXPECT_TRUE(std::regex_match(track.sha256, std::regex("[0-9a-f]{64}"))) << track.sha256;
        // The digest is part of the file name, so a track whose digest changes gets a new name as
        // well.
        EXPECT_EQ(track.file, track.id + "-" + track.sha256.substr(0, 8) + ".m4a");
        EXPECT_EQ(track.source.licence, "CC0-1.0");
        EXPECT_FALSE(track.source.url.empty());
        EXPECT_FALSE(track.source.licenceUrl.empty());
    }
    // The first downbeat, 1161, is the third beat here, so the bars of this track don't start on
    // its first beat.
    EXPECT_EQ(std::vector<double>(tracks[0].beatsMs.begin(), tracks[0].beatsMs.begin() + 3),
              (std::vector<double>{418, 789, 1161}));
    EXPECT_EQ(std::vector<double>(tracks[0].downbeatsMs.begin(), tracks[0].downbeatsMs.begin() + 3),
              (std::vector<double>{1161, 2670, 4156}));
    // A second call must return the same vector. Code that keeps a reference to a track relies on
    // the list not being rebuilt.
    EXPECT_EQ(&MusicCatalog::tracks(), &tracks);
}

TEST(MusicCatalogTest, FindsTracksByExactIdOnly) {
    // Compares addresses: the lookup returns a reference into the catalogue, not a copy.
    EXPECT_EQ(&MusicCatalog::track("hot-roadway"), &MusicCatalog::tracks().front());
    // Ids are case-sensitive, unlike moods. The message names the first six ids and ends in an
    // ellipsis because more follow.
    EXPECT_EQ(
        badRequestHint([] { MusicCatalog::track("Hot-Roadway"); }),
        "Unknown music track \"Hot-Roadway\"; call list_music for the ids (hot-roadway, expressway-run, "
        "space-cadet-montage, funky-house, lost-in-the-city, magic-space, …).");
    // An unknown id carries its help in the hint alone; the other optional parts of the error stay
    // empty.
    ToolError error = thrownError([] { MusicCatalog::track("nope"); });
    EXPECT_FALSE(error.details);
    EXPECT_FALSE(error.cause);
    EXPECT_FALSE(error.fix);
    std::vector<MusicTrack> two(MusicCatalog::tracks().begin(), MusicCatalog::tracks().begin() + 2);
    // With two tracks every id fits, so the list ends without an ellipsis. The lookup also
    // searches the list it is given instead of the built-in one.
    EXPECT_EQ(badRequestHint([&] { MusicCatalog::track("x", two); }),
              "Unknown music track \"x\"; call list_music for the ids (hot-roadway, expressway-run).");
}

TEST(MusicCatalogTest, FiltersByMoodAndOrdersByEnergy) {
    struct Case {
        std::optional<std::string> mood;
        std::optional<std::int64_t> energy;
        std::vector<std::string> expected;
    };
    const auto all = idsOf(MusicCatalog::tracks());
    // The mood is matched without regard to case but is not trimmed, so " calm" finds nothing. The
    // energy sorts and does not filter: asking for 9, above the highest value of 5, still returns
    // all fifteen tracks from 5 down to 2. Tracks of equal energy keep their catalogue order, as
    // hot-roadway before determined-pursuit, and without an energy the catalogue order stands.
    const Case cases[] = {
        {"CALM",
         std::nullopt,
         {"magic-space", "one-cool-minute", "appalachian-mountains", "windows-down", "morning-coffee"}},
        {" calm", std::nullopt, {}},
        {"", std::nullopt, all},
        {std::nullopt, std::nullopt, all},
        {"epic", 5, {"determined-pursuit", "action-epic", "fantasy-opening"}},
        {std::nullopt,
         9,
         {"hot-roadway", "determined-pursuit", "expressway-run", "space-cadet-montage", "funky-house",
          "action-epic", "lost-in-the-city", "yippee", "ice-cream-with-you", "fantasy-opening", "magic-space",
          "one-cool-minute", "appalachian-mountains", "windows-down", "morning-coffee"}},
    };
    for (const Case& c : cases) {
        // An absent mood has no text to show, so the trace needs a substitute.
        SCOPED_TRACE(c.mood.value_or("(none)"));
        EXPECT_EQ(idsOf(MusicCatalog::tracks(c.mood, c.energy)), c.expected);
    }
}

TEST(MusicCatalogTest, TurnsTracksIntoAudioSources) {
    // The url of the source is the path passed in, here that of a local copy, and not the web
    // address stored with the track.
    AudioSource express = MusicCatalog::track("expressway-run").audioSource("/cache/expressway.m4a");
    EXPECT_EQ(express.url, "/cache/expressway.m4a");
    EXPECT_FALSE(express.loop);
    // This track's ending is "fade" and gives false; windows-down below is "clean" and gives true.
    EXPECT_FALSE(express.cleanEnding);
    EXPECT_EQ(express.lufs, -11.8);
    EXPECT_EQ(express.bpm, 95.7);
    EXPECT_EQ(express.durationMs, 133351);
    EXPECT_EQ(express.downbeatsMs, MusicCatalog::track("expressway-run").downbeatsMs);
    AudioSource windows = MusicCatalog::track("windows-down").audioSource("/cache/windows.m4a");
    // The loop changes type from MusicLoop to TimeRange with its start and end unchanged.
    EXPECT_EQ(windows.loop, (TimeRange{10937, 89490}));
    EXPECT_TRUE(windows.cleanEnding);
}

TEST(MusicCatalogTest, EveryTrackFillsAFiveMinuteVideoAtConstantPower) {
    // Between the fade-in and the final fade the music never dips or doubles, seams included.
    const double D = 300000;
    for (const MusicTrack& track : MusicCatalog::tracks()) {
        SCOPED_TRACE(track.id);
        auto clips = AudioPlan::musicClips(MusicSettings{}, track.audioSource("/cache/" + track.file), D);
        // A single clip would have no seam to test, and the checks on the first and last clip need
        // a list that isn't empty.
        ASSERT_GT(clips.size(), 1u);
        EXPECT_EQ(clips.front().outStartMs, 0);
        EXPECT_EQ(clips.back().outEndMs, D);
        // The final fade depends on the clips and the bar length, so its start is asked of the
        // plan instead of being written here as a number.
        double fadeStart =
            AudioPlan::fadeOutRange(MusicSettings{}, clips, track.audioSource("").barMs(), D).startMs;
        // Starts at 400 ms to leave out the opening fade-in, and stops where the final fade
        // begins, since power is meant to change in both.
        for (double t = 400; t < fadeStart; t += 2.5) {
            double power = 0;
            // Sums over all clips without asking whether t lies inside them, so a clip must have
            // zero gain before its fade-in and after its fade-out. At the middle of an equal-power
            // seam both gains are about 0.707 and the squares add to 1; a linear crossfade would
            // give 0.25 + 0.25 = 0.5, and two clips at full gain 2.
            for (const AudioPlan::Clip& clip : clips)
                power += clip.rampGain(t) * clip.rampGain(t);
            // Stops at the first bad moment; otherwise one faulty seam could report a failure for
            // each of many steps.
            ASSERT_NEAR(power, 1, 1e-9) << t;
        }
    }
}

TEST(MusicCatalogTest, TextThatDoesNotDecodeGivesAnEmptyCatalogue) {
    // The inputs fail at different depths, among them cut-off JSON, an object without tracks, and
    // a track that has just an id. One incomplete track empties the whole catalogue instead of
    // being skipped.
    for (const char* text :
         {"", "{", "{\"version\": 1}", "{\"version\": 1, \"tracks\": [{\"id\": \"a\"}]}"}) {
        SCOPED_TRACE(text);
        // Decoding reports failure by returning an empty list and does not throw, so the error
        // appears later, when a track is looked up.
        std::vector<MusicTrack> empty = MusicCatalog::decode(text);
        EXPECT_TRUE(empty.empty());
        // The lookup must cope with an empty list: it gives the usual error with nothing between
        // the parentheses.
        EXPECT_EQ(badRequestHint([&] { MusicCatalog::track("hot-roadway", empty); }),
                  "Unknown music track \"hot-roadway\"; call list_music for the ids ().");
        // Filtering an empty list is no error, unlike looking up an id in it.
        EXPECT_TRUE(MusicCatalog::tracks("calm", 2, empty).empty());
    }
}

TEST(MusicCatalogTest, TextIsOneTrackPerLineAndRoundTrips) {
    const std::string& text = MusicCatalog::text();
    // Fifteen tracks take one line each, which leaves two line breaks for the text around them.
    // The count changes with the number of tracks.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    EXPECT_EQ(text.find('@'), std::string::npos);
    // Encoding leaves out an absent loop.
    JSONValue encoded = json::encode(MusicCatalog::track("expressway-run"));
    // The key must be missing altogether, not present with a null value.
    EXPECT_FALSE(encoded.asObject()->contains("loop"));
    // The two round trips cover both forms: this track has no loop, while windows-down has one
    // from 10937 to 89490. Each must come back equal to the original.
    EXPECT_EQ(json::decode<MusicTrack>(encoded), MusicCatalog::track("expressway-run"));
    EXPECT_EQ(json::decode<MusicTrack>(json::encode(MusicCatalog::track("windows-down"))),
              MusicCatalog::track("windows-down"));
}

}  // namespace
}  // namespace clipmoor
