// A pending file replaces its target only when committed, and leaves nothing behind otherwise; the
// atomic writer and the move aside of unusable files sit on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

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

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Another process that holds pending files of the given targets until it is killed, as an export
// of a second app copy would; its temporaries are written one a line to `ready` before it waits.
class Writer {
  public:
    explicit Writer(const std::vector<std::filesystem::path>& targets) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe[0]);
            std::vector<std::unique_ptr<PendingFile>> held;
            std::string names;
            for (const auto& target : targets) {
                held.push_back(std::make_unique<PendingFile>(target));
                held.back()->write("half a movie");
                names += held.back()->temporaryPath().string() + "\n";
            }
            static_cast<void>(::write(pipe[1], names.data(), names.size()));
            ::close(pipe[1]);
            for (;;)
                ::pause();
        }
        ::close(pipe[1]);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(pipe[0], buffer, sizeof buffer)) > 0)
            text_.append(buffer, static_cast<std::size_t>(count));
        ::close(pipe[0]);
    }
    ~Writer() { kill(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::vector<std::filesystem::path> temporaries() const {
        std::vector<std::filesystem::path> out;
        std::size_t start = 0;
        for (std::size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
            out.emplace_back(text_.substr(start, end - start));
        return out;
    }

    // As `kill -9` does: nothing of the writer's runs again.
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string text_;
};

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

// Catches a killed writer's temporary that stays for good (after a rerun of the same export and at
// the next start), and a sweep that takes a live writer's file, of this process or another.
TEST(PendingFileTests, AKilledWritersTemporaryGoesAndALiveOneStays) {
    testing::TemporaryFolder folder;
    const auto movie = folder / "take-1-x_16x9.mp4";
    const auto still = folder / "still.png";
    Writer other({movie, still});
    ASSERT_EQ(other.temporaries().size(), 2u);
    const auto otherMovie = other.temporaries()[0];
    const auto otherStill = other.temporaries()[1];

    // Alive: neither a write of the same name nor a sweep of the folder touches its files.
    PendingFile mine(movie);
    EXPECT_EQ(removeAbandonedPendingFiles(folder.path()), 0u);
    writeFileAtomically(movie, "a movie");
    EXPECT_TRUE(std::filesystem::exists(otherMovie));
    EXPECT_TRUE(std::filesystem::exists(otherStill));
    EXPECT_TRUE(std::filesystem::exists(mine.temporaryPath()));

    other.kill();
    // Not a pending file, though named like one: a folder and a link stay.
    std::filesystem::create_directory(folder / ".x.mp4.0123456789ab.part");
    std::filesystem::create_symlink(movie, folder / ".y.mp4.0123456789ab.part");
    // A write under the movie's name clears the movie's leftovers only.
    writeFileAtomically(movie, "the rerun");
    EXPECT_FALSE(std::filesystem::exists(otherMovie));
    EXPECT_TRUE(std::filesystem::exists(otherStill));
    // The sweep at start clears the rest, still sparing the live one.
    EXPECT_EQ(removeAbandonedPendingFiles(folder.path()), 1u);
    EXPECT_EQ(namesIn(folder.path()),
              (std::set<std::string>{movie.filename().string(), mine.temporaryPath().filename().string(),
                                     ".x.mp4.0123456789ab.part", ".y.mp4.0123456789ab.part"}));
    mine.commit();
    EXPECT_EQ(readFileContents(movie), "");
}

// Catches a private file made readable to others, or not writable by its owner, by the umask.
TEST(PendingFileTests, APrivateModeHoldsWhateverTheUmask) {
    testing::TemporaryFolder folder;
    const mode_t previous = ::umask(0277);
    writeFileAtomically(folder / "private.json", "{}", 0600);
    ::umask(022);
    writeFileAtomically(folder / "shared.mp4", "movie");
    ::umask(previous);
    EXPECT_EQ(std::filesystem::status(folder / "private.json").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(folder / "shared.mp4").permissions()), 0644u);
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
