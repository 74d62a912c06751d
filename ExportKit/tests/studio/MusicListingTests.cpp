// list_music: the catalogue filtered and ordered, each track with a link to listen to it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Soundtrack/MusicCatalog.h"
#include "StudioFixture.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

using testing::StudioFixture;

// The order of the result is kept, so comparing two of these lists checks the ordering as well as
// the filter.
std::vector<std::string> ids(const JSONValue& result) {
    std::vector<std::string> out;
    for (const JSONValue& track : *result.get("tracks")->asArray())
        out.push_back(*track.get("id")->asString());
    return out;
}

// Expected ids come from the catalogue itself rather than a written list, so adding a track breaks
// no case. What is tested is how the tool reads its arguments; std::nullopt stands for an argument
// it should treat as absent.
std::vector<std::string> catalogueIds(const std::optional<std::string>& mood,
                                      std::optional<std::int64_t> energy) {
    std::vector<std::string> out;
    for (const MusicTrack& track : MusicCatalog::tracks(mood, energy))
        out.push_back(track.id);
    return out;
}

TEST(MusicListingTest, FiltersAndOrders) {
    StudioFixture fixture(StudioFixture::Options{.musicBase = "http://127.0.0.1:9/music/"});
    const auto all = catalogueIds(std::nullopt, std::nullopt);
    struct Case {
        const char* arguments;
        std::vector<std::string> expected;
    };
    // A value of the wrong type counts as absent: mood 3, energy "5" and energy 4.5 all list
    // everything, and so does an empty mood. "Calm" finds what "calm" finds. An unknown mood gives
    // an empty list, not an error.
    const std::vector<Case> cases{
        {"{}", all},
        {R"({"mood": "Calm"})", catalogueIds("calm", std::nullopt)},
        {R"({"mood": ""})", all},
        {R"({"mood": 3, "energy": "5"})", all},
        {R"({"energy": 5})", catalogueIds(std::nullopt, 5)},
        {R"({"energy": 4.5})", all},
        {R"({"mood": "jazz"})", {}},
    };
    for (const Case& c : cases) {
        const JSONValue result = fixture.call("list_music", JSONValue::parse(c.arguments));
        EXPECT_EQ(ids(result), c.expected) << c.arguments;
        // The moods on offer do not depend on the filter, so even the "jazz" case with no tracks
        // lists every one of them.
        EXPECT_EQ(result.get("moods")->asArray()->size(), MusicCatalog::moods.size());
        EXPECT_TRUE(result.get("licence")->asString()->starts_with("Every track is CC0"));
        EXPECT_EQ(*result.get("next"),
                  JSONValue("render with music: {track: \"<id>\"} (volume 0-1, fade_in_ms, "
                            "fade_out_ms, start_ms, volume_ranges)."));
    }
    // Without this the "Calm" case could pass by comparing two empty lists.
    EXPECT_FALSE(catalogueIds("calm", std::nullopt).empty());
    // Energy 5 first, then 4 and so on.
    const JSONValue byEnergy = fixture.call("list_music", JSONValue::parse(R"({"energy": 5})"));
    // Energies 5, 5, 4, 3 give distances 0, 0, 1, 2; equal distances are allowed, a step back
    // towards 5 is not.
    double previous = 0;
    for (const JSONValue& track : *byEnergy.get("tracks")->asArray()) {
        const double distance = std::abs(*track.get("energy")->numberValue() - 5);
        EXPECT_GE(distance, previous);
        previous = distance;
    }
}

TEST(MusicListingTest, TrackFactsAndTheirListeningLink) {
    StudioFixture fixture(StudioFixture::Options{.musicBase = "http://127.0.0.1:9/music/"});
    const auto& tracks = MusicCatalog::tracks();
    ASSERT_GE(tracks.size(), 2u);
    const MusicTrack& cachedTrack = tracks[0];
    const MusicTrack& damagedTrack = tracks[1];
    // The cache folder has to exist before a file can be placed in it.
    std::filesystem::create_directories(fixture.music().cache());
    std::filesystem::copy_file(std::filesystem::path(CLIPMOOR_SHIPPED_MUSIC) / cachedTrack.file,
                               fixture.music().fileURL(cachedTrack));
    // A file under the right name with the wrong bytes must not be offered as the preview, so this
    // track gets its web link instead.
    std::ofstream(fixture.music().fileURL(damagedTrack)) << "not the track";

    // Without a filter the tracks keep catalogue order, which is why listed[0] and listed[1] are
    // the two tracks prepared above.
    const JSONValue result = fixture.call("list_music", JSONValue::object({}));
    const auto& listed = *result.get("tracks")->asArray();
    const JSONValue& first = listed[0];
    EXPECT_EQ(*first.get("id"), JSONValue(cachedTrack.id));
    EXPECT_EQ(*first.get("title"), JSONValue(cachedTrack.title));
    EXPECT_EQ(*first.get("artist"), JSONValue(cachedTrack.artist));
    EXPECT_EQ(first.get("moods")->asArray()->size(), cachedTrack.moods.size());
    EXPECT_EQ(*first.get("energy"), JSONValue(cachedTrack.energy));
    EXPECT_EQ(*first.get("bpm"), JSONValue(std::round(cachedTrack.bpm)));
    // Seconds with one decimal: 83400 ms / 100 is 834, and 834 / 10 is 83.4.
    EXPECT_EQ(*first.get("duration_s"), JSONValue(std::round(cachedTrack.durationMs / 100) / 10));
    EXPECT_EQ(*first.get("ending"), JSONValue(cachedTrack.ending));
    EXPECT_EQ(*first.get("preview"), JSONValue(fixture.music().fileURL(cachedTrack).string()));
    EXPECT_EQ(*listed[1].get("preview"), JSONValue("http://127.0.0.1:9/music/" + damagedTrack.file));
}

}  // namespace
}  // namespace clipmoor
