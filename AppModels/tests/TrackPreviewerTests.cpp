// The track previewer over a player that does what it is told, a music library that fetches from a
// loopback server, and main and worker queues run by hand.
#include <gtest/gtest.h>

#include "AppModels/sound/MusicRows.h"
#include "AppModels/sound/ScaledAudioOutput.h"
#include "AppModels/sound/TrackPreviewer.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/net/Sha256.h"
#include "EditorFakes.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::FakePlayer;
using testing::ManualQueue;

// A catalogue entry whose file the server holds with the right checksum.
MusicTrack servedTrack(const std::string& id, const std::string& bytes) {
    MusicTrack track;
    track.id = id;
    track.title = id;
    track.file = id + "-0123abcd.m4a";
    track.sha256 = sha256Hex(bytes);
    track.bytes = static_cast<std::int64_t>(bytes.size());
    return track;
}

struct PreviewBench {
    testing::LoopbackServer server;
    testing::TemporaryFolder folder{"clipmoor-preview"};
    MusicLibrary music{folder / "Music", server.url("/music/")};
    ManualQueue main;
    ManualQueue worker;
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    TrackPreviewer previewer{
        {main, worker, player, [this](const MusicTrack& t) { return music.localURL(t); }}};
    const std::string tone = readFileContents(testing::madeOnce(
        "preview-tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac"}));

    MusicTrack serve(const std::string& id) {
        MusicTrack track = servedTrack(id, tone);
        track.durationMs = 2000;
        server.serve("/music/" + track.file, tone);
        return track;
    }
    int hits(const MusicTrack& track) { return server.hits("/music/" + track.file); }
    void pump() {
        while (worker.runOne() || main.runOne()) {
        }
    }
    double itemMs() const { return player->item() ? player->item()->durationMs : -1; }
};

TEST(TrackPreviewer, TheSameTrackPlaysStopsAndPlaysAgainFromItsStart) {
    PreviewBench bench;
    const MusicTrack a = bench.serve("alpha");

    bench.previewer.toggle(a);
    EXPECT_EQ(bench.previewer.playing(), "alpha");  // at once, while the file is fetched
    bench.pump();
    ASSERT_TRUE(bench.player->hasItem());
    EXPECT_EQ(bench.player->item()->movie.parent_path(), bench.folder / "Music");
    EXPECT_NEAR(bench.itemMs(), 2000, 100);
    EXPECT_EQ(bench.player->status(), PlayerStatus::playing);

    bench.player->moveTo(800);
    bench.previewer.toggle(a);
    EXPECT_EQ(bench.previewer.playing(), std::nullopt);
    EXPECT_EQ(bench.player->status(), PlayerStatus::paused);
    EXPECT_FALSE(bench.player->hasItem());

    bench.previewer.toggle(a);
    bench.pump();
    EXPECT_EQ(bench.previewer.playing(), "alpha");
    EXPECT_EQ(bench.player->currentTimeMs(), 0);
    EXPECT_EQ(bench.player->status(), PlayerStatus::playing);
    EXPECT_EQ(bench.hits(a), 1);  // the second start plays the verified cache
}

TEST(TrackPreviewer, ALaterTrackSilencesTheEarlierOneWhoseFileAndEndComeTooLate) {
    PreviewBench bench;
    const MusicTrack a = bench.serve("alpha");
    const MusicTrack b = bench.serve("bravo");

    // A's file arrives after B was asked for: it never starts.
    bench.previewer.toggle(a);
    bench.previewer.toggle(b);
    EXPECT_EQ(bench.previewer.playing(), "bravo");
    bench.pump();
    ASSERT_TRUE(bench.player->hasItem());
    EXPECT_EQ(bench.player->item()->movie.filename(), b.file);
    EXPECT_EQ(bench.player->replacements, 1);

    // B plays to its end: the row goes back to play, the finished item stays in the player.
    bench.player->moveTo(bench.itemMs());
    EXPECT_EQ(bench.previewer.playing(), "bravo");  // still playing at its last moment
    bench.player->pause();
    EXPECT_EQ(bench.previewer.playing(), std::nullopt);
    EXPECT_TRUE(bench.player->hasItem());

    // Next click plays B again from its start; A then B once more, A's end no longer counts.
    bench.previewer.toggle(b);
    bench.pump();
    EXPECT_EQ(bench.player->currentTimeMs(), 0);
    EXPECT_EQ(bench.previewer.playing(), "bravo");
    bench.previewer.toggle(a);
    bench.pump();
    bench.previewer.toggle(b);
    bench.player->pause();  // what A's end would look like, after B was asked for
    EXPECT_EQ(bench.previewer.playing(), "bravo");
}

TEST(TrackPreviewer, APreviewThatCannotBeHadStaysSilentAndKeepsItsRow) {
    struct Case {
        const char* name;
        std::function<MusicTrack(PreviewBench&)> track;
    };
    const Case cases[] = {
        {"server error", [](PreviewBench& b) { return servedTrack("gone", b.tone); }},  // 404
        {"checksum differs",
         [](PreviewBench& b) {
             MusicTrack track = servedTrack("bent", b.tone);
             b.server.serve("/music/" + track.file, b.tone + "x");
             return track;
         }},
        {"not audio",
         [](PreviewBench& b) {
             MusicTrack track = servedTrack("text", "plain words, no sound");
             b.server.serve("/music/" + track.file, "plain words, no sound");
             return track;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewBench bench;
        const MusicTrack track = c.track(bench);
        bench.previewer.toggle(track);
        bench.pump();
        EXPECT_EQ(bench.previewer.playing(), track.id);
        EXPECT_FALSE(bench.player->hasItem());
        EXPECT_NE(bench.player->status(), PlayerStatus::playing);
        bench.previewer.stop();
        EXPECT_EQ(bench.previewer.playing(), std::nullopt);
    }
}

TEST(TrackPreviewer, ACachedTrackPlaysWithoutTheNetworkAndAnUncachedOneIsFetchedFirst) {
    PreviewBench bench;
    const MusicTrack cached = bench.serve("cached");
    const MusicTrack fresh = bench.serve("fresh");
    std::filesystem::create_directories(bench.music.cache());
    writeFileAtomically(bench.music.fileURL(cached), bench.tone);

    bench.previewer.toggle(cached);
    bench.pump();
    EXPECT_EQ(bench.hits(cached), 0);
    EXPECT_EQ(bench.player->status(), PlayerStatus::playing);

    bench.previewer.toggle(fresh);
    EXPECT_FALSE(bench.player->hasItem());  // nothing plays until the file is checked
    bench.pump();
    EXPECT_EQ(bench.hits(fresh), 1);
    EXPECT_TRUE(bench.music.isCached(fresh));
    EXPECT_EQ(bench.player->item()->movie, bench.music.fileURL(fresh));
    EXPECT_EQ(bench.player->status(), PlayerStatus::playing);
}

TEST(TrackPreviewer, StopAndTheEndOfThePreviewerSilenceIt) {
    PreviewBench bench;
    const MusicTrack a = bench.serve("alpha");
    int told = 0;
    const auto subscription = bench.previewer.observe([&] { ++told; });
    bench.previewer.toggle(a);
    bench.pump();
    bench.previewer.stop();
    EXPECT_EQ(bench.previewer.playing(), std::nullopt);
    EXPECT_FALSE(bench.player->hasItem());
    bench.previewer.stop();  // already silent: no one is told
    EXPECT_EQ(told, 2);

    // Stopped while the file is fetched: it never starts.
    bench.previewer.toggle(a);
    bench.previewer.stop();
    bench.pump();
    EXPECT_FALSE(bench.player->hasItem());

    // A previewer that goes away silences its player; a late answer reaches no one.
    auto player = std::make_shared<FakePlayer>();
    auto gone = std::make_unique<TrackPreviewer>(TrackPreviewer::Dependencies{
        bench.main, bench.worker, player, [&](const MusicTrack& t) { return bench.music.localURL(t); }});
    gone->toggle(a);
    bench.pump();
    gone->toggle(bench.serve("bravo"));
    gone.reset();
    bench.pump();
    EXPECT_FALSE(player->hasItem());
    EXPECT_EQ(player->status(), PlayerStatus::paused);
}

TEST(ScaledAudioOutput, PlaysTheSourceAtItsLevelOnTheSameClock) {
    // A device that hands its puller to the test.
    struct Device final : AudioOutput {
        Source source;
        bool running = false;
        void start(Source pull) override {
            source = std::move(pull);
            running = true;
        }
        void stop() override { running = false; }
        double heardSeconds() const override { return 1.5; }
    } device;
    ScaledAudioOutput preview(device, TrackPreviewer::volume);
    preview.start(
        [](float* out, std::size_t frames) { std::fill(out, out + frames * AudioOutput::channels, 0.5f); });
    std::vector<float> pulled(8, 0);
    device.source(pulled.data(), 4);
    for (float sample : pulled)
        EXPECT_FLOAT_EQ(sample, 0.4f);
    EXPECT_EQ(preview.heardSeconds(), 1.5);
    preview.stop();
    EXPECT_FALSE(device.running);
}

TEST(MusicRows, DetailNamesTwoMoodsAndTheRoundedTempo) {
    struct Case {
        std::vector<std::string> moods;
        double bpm;
        const char* detail;
    };
    const Case cases[] = {
        {{"upbeat", "tech", "playful"}, 118.4, "Upbeat · Tech · 118 bpm"},
        {{"calm"}, 90, "Calm · 90 bpm"},
        {{"lofi", "CHILL out"}, 89.5, "Lofi · Chill Out · 90 bpm"},
        {{}, 120, "120 bpm"},
    };
    for (const Case& c : cases) {
        MusicTrack track;
        track.moods = c.moods;
        track.bpm = c.bpm;
        EXPECT_EQ(trackDetail(track), c.detail);
    }
}

TEST(MusicRows, OneRowIsCheckedForEachKindOfMusic) {
    const auto music = [](std::optional<std::string> track, std::optional<std::string> file) {
        RenderDocument document = RenderDocument::defaultFor("take-1");
        document.music = MusicSettings{};
        document.music->track = std::move(track);
        document.music->file = std::move(file);
        return document;
    };
    const MusicRowChecks none = musicRowChecks(RenderDocument::defaultFor("take-1"));
    EXPECT_TRUE(none.none);
    EXPECT_FALSE(none.file || none.track);

    const MusicRowChecks file = musicRowChecks(music("calm-waves", "/home/me/song.m4a"));
    EXPECT_FALSE(file.none);
    EXPECT_EQ(file.file, "/home/me/song.m4a");
    EXPECT_EQ(file.track, std::nullopt);  // a file wins over the track it names too

    const MusicRowChecks track = musicRowChecks(music("calm-waves", std::nullopt));
    EXPECT_EQ(track.track, "calm-waves");
    EXPECT_FALSE(track.none || track.file);

    // A record with every field absent is music too: no row is checked.
    const MusicRowChecks empty = musicRowChecks(music(std::nullopt, std::nullopt));
    EXPECT_FALSE(empty.none || empty.file || empty.track);
}

}  // namespace
}  // namespace clipmoor
