#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "Identity/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;

namespace {
// A store's file in a folder not made yet, inside a temporary folder.
struct TempDefaults {
    clipmoor::testing::TemporaryFolder folder{"user-defaults"};
    std::filesystem::path file = folder / "nested" / "defaults.json";
};
}  // namespace

// A value written by one store is read by another on the same file (the two programs).
TEST(UserDefaults, SharedBetweenStoresAndTyped) {
    const TempDefaults temp;
    const auto& file = temp.file;
    UserDefaults writer(file), reader(file);
    EXPECT_FALSE(reader.value("ShowMenuBarExtra"));
    writer.set("ShowMenuBarExtra", JSONValue(false));
    writer.set("UpdateChannel", JSONValue("beta"));
    EXPECT_EQ(reader.boolean("ShowMenuBarExtra"), false);
    EXPECT_EQ(reader.string("UpdateChannel"), "beta");
    EXPECT_FALSE(reader.string("ShowMenuBarExtra")) << "wrong type reads as none";
    writer.remove("UpdateChannel");
    EXPECT_FALSE(reader.value("UpdateChannel"));
}

// Concurrent writers of different keys must lose nothing; a damaged file reads as empty.
TEST(UserDefaults, ConcurrentWritersLoseNothingAndDamageReadsEmpty) {
    const TempDefaults temp;
    const auto& file = temp.file;
    {
        std::vector<std::jthread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back([&, i] {
                UserDefaults own(file);
                for (int j = 0; j < 20; ++j)
                    own.set("K" + std::to_string(i) + "_" + std::to_string(j), JSONValue(j));
            });
    }
    UserDefaults check(file);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(check.value("K" + std::to_string(i) + "_19"), JSONValue(19));
    std::ofstream(file) << "{not json";
    EXPECT_FALSE(check.value("K0_0"));
    check.set("A", JSONValue(1));
    EXPECT_EQ(check.value("A"), JSONValue(1));
    EXPECT_EQ(UserDefaults::standardFile(AppIdentity::release(), "/home/me", {{"XDG_CONFIG_HOME", "rel"}}),
              std::filesystem::path("/home/me/.config/app.clipmoor.Clipmoor/defaults.json"));
}

// Catches a settings file that is not a regular file hanging its reader (a FIFO blocked the app's
// start before its socket listened) or failing a write with an exception the caller cannot expect.
TEST(UserDefaults, AFileThatIsNoRegularFileReadsAsEmptyWithoutWaiting) {
    clipmoor::testing::TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "fifo" / "defaults.json";
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    UserDefaults store(fifo);
    auto read = std::async(std::launch::async, [&store] { return store.value("UpdateChannel"); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Lets the blocked reader go before failing.
        std::ofstream(fifo) << "{}";
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), std::nullopt);

    const std::filesystem::path folderInPlace = folder / "folder" / "defaults.json";
    std::filesystem::create_directories(folderInPlace);
    UserDefaults blocked(folderInPlace);
    EXPECT_EQ(blocked.value("UpdateChannel"), std::nullopt);
    EXPECT_THROW(blocked.set("UpdateChannel", JSONValue("beta")), std::filesystem::filesystem_error);
}

// Catches a settings file that cannot be read (a 20 MB one over the read cap, damaged text, a value
// that is no object) being written over by the next write, losing every key it held.
TEST(UserDefaults, AnUnreadableFileIsKeptAsideBeforeAWrite) {
    std::string large = "{\"UpdateChannel\": \"beta\", \"Padding\": \"";
    large.append(20 * 1024 * 1024, 'x');
    large += "\"}\n";
    struct Case {
        const char* name;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{"over the read cap", large},
                                           {"damaged", "{\"UpdateChannel\": \"beta\""},
                                           {"no object", "[\"UpdateChannel\", \"beta\"]"}}) {
        SCOPED_TRACE(c.name);
        const TempDefaults temp;
        std::filesystem::create_directories(temp.file.parent_path());
        std::ofstream(temp.file, std::ios::binary) << c.text;
        std::vector<std::string> lines;
        UserDefaults store(temp.file, [&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(store.string("UpdateChannel"), std::nullopt);
        EXPECT_TRUE(lines.empty()) << "reading alone moves nothing";

        store.set("ShowMenuBarExtra", JSONValue(true));
        store.set("Later", JSONValue(1));
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(temp.file.parent_path()))
            if (entry.path().filename().string().starts_with("defaults.json.unreadable-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << "only the unusable file is kept, once";
        EXPECT_EQ(readFileContents(kept[0]), c.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(kept[0].string()), std::string::npos) << lines[0];
        EXPECT_EQ(store.boolean("ShowMenuBarExtra"), true);
        EXPECT_EQ(store.value("Later"), JSONValue(1));
    }
}
