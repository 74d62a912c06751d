/*
 * Runs a music library against a loopback server and a temporary cache folder, then checks what is
 * on disk, which error the caller gets and how many requests the server saw. The fixture's track
 * carries the digest and size of a short body, so the server's answer decides whether a download
 * is accepted. Most tests script an answer, ask for the local file and look at the cache
 * afterwards. Holding an answer back keeps a request in flight while a test joins it, stops it or
 * lets it time out. Other tests swap the server for a folder of shipped copies or for an injected
 * fetch function.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/net/Sha256.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;

const std::string body = "the encoded track, as the music server holds it";

// Starts from a real catalogue entry and replaces file, digest and size so that they agree with
// the given bytes. The file name must stay in the form of track id, dash and eight lowercase hex
// digits, because fileURL refuses other forms.
MusicTrack trackWith(const std::string& bytes) {
    MusicTrack track = MusicCatalog::track("hot-roadway");
    track.file = "hot-roadway-0a1b2c3d.m4a";
    track.sha256 = sha256Hex(bytes);
    track.bytes = static_cast<std::int64_t>(bytes.size());
    return track;
}

struct MusicLibraryTest : ::testing::Test {
    // Members are initialised in the order they are declared: cache reads folder, and path reads
    // track, so folder and track must stay above them.
    clipmoor::testing::TemporaryFolder folder;
    LoopbackServer server;
    MusicTrack track = trackWith(body);
    fs::path cache = folder.path() / "Caches" / "Music";
    std::string path = "/music/" + track.file;

    // An empty fetch leaves the library to its own download over HTTP. The base ends in a slash
    // because the file name is appended to it, which gives the request path that the tests script
    // and count.
    MusicLibrary library(MusicLibrary::Fetch fetch = {}) {
        return MusicLibrary(cache, server.url("/music/"), fetch);
    }

    // Catches ToolError alone; an exception of another type goes on to the test and fails it
    // there. When nothing is thrown, the failure is recorded and a default error returned, so the
    // caller's remaining checks still run.
    static ToolError errorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "no ToolError";
        return {};
    }
    // A refused download may leave the cache folder uncreated, so a missing folder counts as
    // empty. The exists check has to come first, since is_empty throws for a path that does not
    // exist.
    bool cacheIsEmpty() const { return !fs::exists(cache) || fs::is_empty(cache); }
};

TEST_F(MusicLibraryTest, DownloadsOnceThenServesTheVerifiedFileAndFetchesAgainWhenItIsDamaged) {
    server.answer(path, {200, body, {}});
    auto music = library();
    EXPECT_EQ(music.fileURL(track), cache / track.file);  // before the file exists
    EXPECT_FALSE(music.isCached(track));

    EXPECT_EQ(music.localURL(track), cache / track.file);
    EXPECT_EQ(readFileContents(cache / track.file), body);
    EXPECT_TRUE(music.isCached(track));
    EXPECT_EQ(music.localURL(track), cache / track.file);
    // Two localURL calls have been made by now; one hit means the second was answered from the
    // cache.
    EXPECT_EQ(server.hits(path), 1);
    EXPECT_EQ(music.source(track).url, cache / track.file);

    // The file still exists under the right name but with other bytes, so isCached has to look at
    // the content to say no.
    writeFileAtomically(cache / track.file, "damaged");
    EXPECT_FALSE(music.isCached(track));
    EXPECT_EQ(music.localURL(track), cache / track.file);
    EXPECT_EQ(readFileContents(cache / track.file), body);
    EXPECT_EQ(server.hits(path), 2);
    // Comparing the whole listing also catches a partial download left beside the finished file.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(cache), fs::directory_iterator()),
              std::vector<fs::path>{cache / track.file});
}

TEST_F(MusicLibraryTest, ConcurrentRequestsForOneTrackShareOneDownload) {
    server.answer(path, {200, body, {}});
    // The answer is held back so that the first download is still running when the second request
    // arrives.
    server.hold(path);
    auto music = library();
    fs::path first, second;
    std::thread creator([&] { first = music.localURL(track); });
    server.waitForHits(path, 1);
    std::thread joiner([&] { second = music.localURL(track); });
    // The release waits until the library reports a waiter. Released sooner, the joiner could find
    // the finished file in the cache, and a hit count of 1 would prove nothing about sharing.
    while (music.waitersFor(track.id) < 1)
        std::this_thread::yield();
    server.release(path);
    creator.join();
    joiner.join();
    EXPECT_EQ(first, cache / track.file);
    EXPECT_EQ(second, first);
    EXPECT_EQ(server.hits(path), 1);
    EXPECT_EQ(music.waitersFor(track.id), 0);
}

TEST_F(MusicLibraryTest, AServerErrorNamesStatusAndFileAndTheNextRequestTriesAgain) {
    auto music = library();
    // No answer was scripted for this path, so the server replies with 404.
    const auto error = errorOf([&] { music.localURL(track); });
    EXPECT_EQ(error.code, "audio_unavailable");
    EXPECT_EQ(error.hint, "The music server answered 404 for hot-roadway-0a1b2c3d.m4a.");
    EXPECT_FALSE(error.retryable.has_value());
    EXPECT_EQ(music.waitersFor(track.id), 0);
    // A failure is not remembered: the same library asks the server again, which makes two hits.
    errorOf([&] { music.localURL(track); });
    EXPECT_EQ(server.hits(path), 2);
    EXPECT_TRUE(cacheIsEmpty());
}

TEST_F(MusicLibraryTest, RefusedBodiesLeaveTheCacheUntouched) {
    struct Case {
        const char* name;
        LoopbackServer::Answer answer;
        std::string hintStart;
    };
    // The redirect's target would serve the correct body, so the zero hits checked at the end show
    // that the redirect was not followed.
    const std::string other = server.url("/elsewhere/" + track.file);
    server.answer("/elsewhere/" + track.file, {200, body, {}});
    // The first body has the right length but other bytes, so the digest has to refuse it. The
    // second is one byte too long, which the size limit catches.
    const std::vector<Case> cases{
        {"wrong digest",
         {200, std::string(body.size(), 'x'), {}},
         "The downloaded file for \"Hot Roadway\" failed its checksum; it was not used. Try again later."},
        {"body over the catalogue's size",
         {200, body + "!", {}},
         "Could not download the music track \"Hot Roadway\": "},
        {"redirect away from https",
         {302, "", {"Location: " + other}},
         "Could not download the music track \"Hot Roadway\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(path, c.answer);
        auto music = library();
        const auto error = errorOf([&] { music.localURL(track); });
        EXPECT_EQ(error.code, "audio_unavailable");
        EXPECT_TRUE(error.hint.starts_with(c.hintStart)) << error.hint;
        EXPECT_EQ(error.retryable, std::optional<bool>(true));
        EXPECT_TRUE(cacheIsEmpty());
    }
    EXPECT_EQ(server.hits("/elsewhere/" + track.file), 0);
}

TEST_F(MusicLibraryTest, AStalledServerTimesOut) {
    server.hold(path);
    // Keeps the library's own fetch but cuts its total time to 300 ms. The connect limit can stay
    // at 5 seconds, because the server takes the request and just withholds the answer.
    auto music = library([](const std::string& url, std::uint64_t maxBytes) {
        return MusicLibrary::defaultFetch(
            url, maxBytes,
            {.connectTimeout = std::chrono::seconds(5), .totalTimeout = std::chrono::milliseconds(300)});
    });
    const auto error = errorOf([&] { music.localURL(track); });
    EXPECT_TRUE(error.hint.starts_with("Could not download the music track \"Hot Roadway\": ")) << error.hint;
    EXPECT_TRUE(cacheIsEmpty());
}

// Quitting must not wait on a music server that holds its answer (the fetch's time-out is minutes).
TEST_F(MusicLibraryTest, StopEndsADownloadInFlightAndRefusesNewOnes) {
    server.hold(path);
    auto music = library();
    // The promise lets the test wait for the caller with a limit; a bare join would hang if stop
    // did not end the download.
    std::promise<std::string> hint;
    std::thread caller([&] {
        try {
            music.localURL(track);
            hint.set_value("no error");
        } catch (const ToolError& error) {
            hint.set_value(error.hint);
        }
    });
    // Stopping before the request arrives would test the refusal of a new download instead of the
    // end of a running one.
    server.waitForHits(path, 1);
    music.stop();
    auto answer = hint.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    caller.join();
    EXPECT_TRUE(answer.get().starts_with("Could not download the music track \"Hot Roadway\": "));
    EXPECT_TRUE(cacheIsEmpty());

    // From here on the server would answer correctly, so the error and the unchanged hit count
    // come from the earlier stop, which stays in force for this library.
    server.release(path);
    server.serve(path, body);
    const auto refused = errorOf([&] { music.localURL(track); });
    EXPECT_EQ(refused.code, "audio_unavailable");
    EXPECT_EQ(server.hits(path), 1);
}

TEST_F(MusicLibraryTest, OnlyHttpsOrLoopbackAddressesAreFetched) {
    // The first base has plain http to a host that is not loopback, the second a loopback host
    // with a scheme other than http, so host and scheme are each refused on their own.
    for (const std::string base : {"http://192.0.2.1/music/", "ftp://127.0.0.1/music/"}) {
        SCOPED_TRACE(base);
        MusicLibrary music(cache, base);
        const auto error = errorOf([&] { music.localURL(track); });
        EXPECT_TRUE(error.hint.starts_with("Could not download the music track")) << error.hint;
    }
    MusicLibrary none(cache, "");
    EXPECT_EQ(errorOf([&] { none.localURL(track); }).hint,
              "Could not download the music track \"Hot Roadway\": this build has no music server");
    EXPECT_TRUE(cacheIsEmpty());
}

// A build without a music server fills the cache from the app's own copies, checked the same way.
TEST_F(MusicLibraryTest, ShippedCopiesAreTakenOnlyWhenTheyMatchTheCatalogue) {
    const fs::path shipped = folder.path() / "Clipmoor.app" / "Contents" / "Resources" / "Music";
    const fs::path copy = shipped / track.file;
    const std::string start = "Could not download the music track \"Hot Roadway\": ";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string hint;
    };
    // The first three cases leave no regular file under the name and share one hint. Opening a
    // FIFO for reading normally blocks until a writer appears, so a careless open would hang
    // there. The fourth copy is one byte too long; the last has the right length and fails on its
    // digest.
    const std::vector<Case> cases{
        {"missing", [] {}, start + "the app has no copy of hot-roadway-0a1b2c3d.m4a"},
        {"a FIFO (no hang)", [&] { ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0); },
         start + "the app has no copy of hot-roadway-0a1b2c3d.m4a"},
        {"a folder", [&] { fs::create_directories(copy); },
         start + "the app has no copy of hot-roadway-0a1b2c3d.m4a"},
        {"longer than the catalogue says", [&] { writeFileAtomically(copy, body + "!"); },
         start + "the app's copy of hot-roadway-0a1b2c3d.m4a is larger than the catalogue says"},
        {"other bytes", [&] { writeFileAtomically(copy, std::string(body.size(), 'x')); },
         "The downloaded file for \"Hot Roadway\" failed its checksum; it was not used. Try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, since mkfifo fails if an earlier case left
        // something under the same name.
        fs::remove_all(shipped);
        fs::create_directories(shipped);
        c.prepare();
        MusicLibrary music(cache, MusicLibrary::folderBase(shipped));
        EXPECT_EQ(errorOf([&] { music.localURL(track); }).hint, c.hint);
        EXPECT_TRUE(cacheIsEmpty());
    }
    fs::remove_all(shipped);
    fs::create_directories(shipped);
    writeFileAtomically(copy, body);
    MusicLibrary music(cache, MusicLibrary::folderBase(shipped));
    EXPECT_EQ(music.base(), "file://" + shipped.string() + "/");
    // The returned path lies in the cache, not in the shipped folder: a matching copy is still
    // taken over into the cache.
    EXPECT_EQ(music.localURL(track), cache / track.file);
    EXPECT_EQ(readFileContents(cache / track.file), body);
}

TEST_F(MusicLibraryTest, InjectedFetchErrorsReachTheCaller) {
    const ToolError own("timeout", "the fetch's own error");
    // A ToolError from the fetch reaches the caller unchanged, with its own code and hint.
    auto passing = library([&](const std::string&, std::uint64_t) -> std::string { throw own; });
    EXPECT_EQ(errorOf([&] { passing.localURL(track); }), own);

    // Another exception type is wrapped: its text ends the usual hint, and the error is marked as
    // retryable.
    auto wrapping = library(
        [](const std::string&, std::uint64_t) -> std::string { throw std::runtime_error("offline"); });
    const auto wrapped = errorOf([&] { wrapping.localURL(track); });
    EXPECT_EQ(wrapped.code, "audio_unavailable");
    EXPECT_EQ(wrapped.hint, "Could not download the music track \"Hot Roadway\": offline");
    EXPECT_EQ(wrapped.retryable, std::optional<bool>(true));
}

TEST_F(MusicLibraryTest, FileNamesOutsideTheCataloguePatternAreRefused) {
    auto music = library();
    // Each name breaks the pattern in one way: a step out of the folder, uppercase hex digits,
    // another track's id, seven digits instead of eight, and a further path component.
    for (const std::string name :
         {"../hot-roadway-0a1b2c3d.m4a", "hot-roadway-0A1B2C3D.m4a", "other-0a1b2c3d.m4a",
          "hot-roadway-0a1b2c3.m4a", "hot-roadway-0a1b2c3d.m4a/x"}) {
        SCOPED_TRACE(name);
        MusicTrack bad = track;
        bad.file = name;
        EXPECT_EQ(errorOf([&] { music.fileURL(bad); }).code, "internal");
    }
    EXPECT_EQ(server.hits(path), 0);
}

}  // namespace
}  // namespace clipmoor
