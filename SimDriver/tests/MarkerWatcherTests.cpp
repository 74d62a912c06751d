// The start marker of a screen recording, found in raw standard-error bytes however they are split.

#include <gtest/gtest.h>

#include <thread>

#include "SimDriver/MarkerWatcher.h"

namespace clipmoor {
namespace {

// Feeds a MarkerWatcher chunks of raw bytes and checks the stamp, the wait and the kept tail. The
// stamp is the time passed with the chunk that completes the marker, so a marker split over two
// chunks gets the time of the second. Once set, it does not change.
TEST(MarkerWatcher, TheChunkThatCompletesTheMarkerStampsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::optional<std::uint64_t> stamp;  // the time of chunk i is 100 * (i + 1)
    };
    const std::vector<Case> cases = {
        {"whole", {"Recording started\n"}, 100},
        {"after other text", {"Waiting for the display\n", "Recording started\n"}, 200},
        {"split in two", {"Recording st", "arted\n"}, 200},
        {"split one byte at a time", {"Recording starte", "d"}, 200},
        {"split after a cut é", {"Pr\xc3", "\xa9paration. Recording st", "arted\n"}, 300},
        {"invalid bytes around it", {"\xff\xfe Recording started \xc3"}, 100},
        {"later text keeps the first stamp",
         {"Recording started\n", "Recording started\n", "Wrote video\n"},
         100},
        {"never said", {"Recording", " begins"}, std::nullopt},
        {"case matters", {"recording started"}, std::nullopt},
    };
    for (const Case& c : cases) {
        MarkerWatcher watcher;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            watcher.append(c.chunks[i], 100 * (i + 1));
        EXPECT_EQ(watcher.stamp(), c.stamp) << c.name;
    }
}

TEST(MarkerWatcher, WaitingReturnsTheStampOrNothingAfterTheTimeOut) {
    MarkerWatcher watcher;
    // Nothing has been appended yet, so this wait has to run out. The next one is answered from
    // another thread, either before or during the wait.
    EXPECT_EQ(watcher.wait(0.02), std::nullopt);
    std::thread writer([&] { watcher.append("Recording started", 42); });
    EXPECT_EQ(watcher.wait(5), 42u);
    writer.join();
    // A time-out of zero answers nothing at once, even with the stamp set.
    EXPECT_EQ(watcher.wait(0), std::nullopt);
    EXPECT_EQ(watcher.wait(-1), std::nullopt);
}

TEST(MarkerWatcher, TheTailIsTheLastCharactersWithBadBytesReplaced) {
    MarkerWatcher watcher;
    EXPECT_EQ(watcher.tail(300), "");
    watcher.append("error: caf\xc3", 1);
    watcher.append("\xa9 \xff!", 2);
    // The two halves of é arrive in separate chunks and are joined before decoding; the lone \xff
    // becomes the replacement character.
    EXPECT_EQ(watcher.tail(300), "error: caf\xc3\xa9 \xef\xbf\xbd!");
    // The count is in characters, not bytes: é, space, replacement character and "!" are four, in
    // seven bytes.
    EXPECT_EQ(watcher.tail(4), "\xc3\xa9 \xef\xbf\xbd!");

    MarkerWatcher chatty;
    // Fills the buffer before and after the marker, so the stamp must survive more text than is
    // kept.
    chatty.append(std::string(MarkerWatcher::maxKeptBytes, 'x'), 1);
    chatty.append("Recording started", 2);
    chatty.append(std::string(MarkerWatcher::maxKeptBytes, 'y') + "end", 3);
    EXPECT_EQ(chatty.stamp(), 2u);
    EXPECT_EQ(chatty.tail(5), "yyend");
}

}  // namespace
}  // namespace clipmoor
