// A pending file replaces its target only when committed, and leaves nothing behind otherwise; the
// atomic writer and the move aside of unusable files sit on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/PendingFile.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// Catches a target replaced before the commit, a truncated target after an abandoned write, and a
// temporary file left behind.
TEST(PendingFileTests, TargetChangesOnlyAtCommitAndNoTemporaryStays) {
    testing::TemporaryFolder folder;
    const auto target = folder / "movie.mp4";
    std::ofstream(target) << "old";
    {
        PendingFile pending(target);
        EXPECT_EQ(pending.temporaryPath().parent_path(), folder.path());
        pending.write("new");
        EXPECT_EQ(readFileContents(target), "old");
        pending.commit();
        EXPECT_TRUE(pending.committed());
    }
    EXPECT_EQ(readFileContents(target), "new");
    {
        PendingFile abandoned(target);
        abandoned.write("half");
    }
    {
        PendingFile dropped(target);
        dropped.write("half");
        const auto temporary = dropped.temporaryPath();
        dropped.drop();
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
    EXPECT_EQ(readFileContents(target), "new");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

// Catches two writers sharing one temporary, and a missing folder that is not reported.
TEST(PendingFileTests, TwoPendingFilesForOneTargetNeverShareATemporary) {
    testing::TemporaryFolder folder;
    PendingFile first(folder / "a.mov");
    PendingFile second(folder / "a.mov");
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
    EXPECT_THROW(PendingFile(folder / "missing" / "a.mov"), std::system_error);
    EXPECT_THROW(writeFileAtomically(folder / "missing" / "a.json", "{}"), std::filesystem::filesystem_error);
}

// Catches a private file that is readable by others for a moment (permissions set after the write).
TEST(PendingFileTests, ThePrivateModeHoldsFromCreation) {
    testing::TemporaryFolder folder;
    PendingFile pending(folder / "secret.json", 0600);
    struct stat info {};
    ASSERT_EQ(::fstat(pending.descriptor(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    writeFileAtomically(folder / "other.json", "{}", 0600);
    EXPECT_EQ(std::filesystem::status(folder / "other.json").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Catches a kept file replaced by a second one moved aside in the same second.
TEST(PendingFileTests, MovingAsideNeverReplacesAnEarlierFile) {
    testing::TemporaryFolder folder;
    const auto file = folder / "defaults.json";
    const auto date = std::chrono::system_clock::now();
    std::vector<std::filesystem::path> kept;
    for (const char* text : {"first", "second", "third"}) {
        writeFileAtomically(file, text);
        kept.push_back(moveAside(file, "unreadable", date));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(kept[0].filename().string().rfind("defaults.json.unreadable-", 0), 0u);
    EXPECT_EQ(kept[1].string(), kept[0].string() + "-2");
    EXPECT_EQ(kept[2].string(), kept[0].string() + "-3");
    EXPECT_EQ(readFileContents(kept[0]), "first");
    EXPECT_EQ(readFileContents(kept[2]), "third");
    EXPECT_THROW(moveAside(file, "unreadable", date), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace clipmoor
