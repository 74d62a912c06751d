#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/OpenFolder.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Catches a reader that opens a FIFO (blocking until a writer comes), reads a folder or a device,
// or reads past its limit.
TEST(RegularFile, OnlySmallRegularFilesAreRead) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "small") << "0123456789";
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");

    auto results = std::async(std::launch::async, [&] {
        return std::vector<std::optional<std::string>>{
            readRegularFile(folder / "small", 10),   readRegularFile(folder / "small", 9),
            readRegularFile(folder / "missing", 10), readRegularFile(folder / "fifo", 10),
            readRegularFile(folder / "folder", 10),  readRegularFile("/dev/zero", 10)};
    });
    if (results.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::ofstream(folder / "fifo") << "x";  // lets the blocked reader go
        FAIL() << "a FIFO was opened for reading and blocked";
    }
    EXPECT_EQ(results.get(),
              (std::vector<std::optional<std::string>>{"0123456789", std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt}));

    auto throwing = std::async(std::launch::async, [&] {
        try {
            readFileContents(folder / "fifo");
        } catch (const fs::filesystem_error& error) {
            return error.code().value();
        }
        return 0;
    });
    if (throwing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::ofstream(folder / "fifo") << "x";
        FAIL() << "a FIFO was opened for reading and blocked";
    }
    EXPECT_EQ(throwing.get(), EINVAL);
    EXPECT_EQ(readFileContents(folder / "small"), "0123456789");
}

// The reader asks for one byte more than the file's status says and stops when exactly that many
// come: catches a file cut short when its status does not tell its length (a file of /proc says 0,
// a larger one needs several reads, an empty one none) or when it grew past its limit since.
TEST(RegularFile, ReadsWholeFilesWhateverTheirStatusSays) {
    testing::TemporaryFolder folder;
    const std::string large(200000, 'x');
    std::ofstream(folder / "large") << large;
    std::ofstream(folder / "empty");
    EXPECT_EQ(readFileContents(folder / "large"), large);
    EXPECT_EQ(readRegularFile(folder / "large", large.size()), large);
    EXPECT_EQ(readRegularFile(folder / "large", large.size() - 1), std::nullopt);
    EXPECT_EQ(readFileContents(folder / "empty"), "");
    EXPECT_EQ(readRegularFile(folder / "empty", 10), "");

    const std::optional<std::string> status = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("Name:", 0), 0u) << *status;
    EXPECT_NE(status->find("\nVmRSS:"), std::string::npos) << "read to its end";
    EXPECT_EQ(status->back(), '\n');
}

// What a read gave: the contents or the size past the limit, or the error number and the path its
// failure named.
template <class Read>
std::string outcome(Read read) {
    try {
        const auto result = read();
        if (const auto* size = std::get_if<std::uintmax_t>(&result))
            return "size " + std::to_string(*size);
        return "read " + std::get<std::string>(result);
    } catch (const fs::filesystem_error& error) {
        return std::to_string(error.code().value()) + " " + error.path1().string();
    }
}

// Catches an entry read from an open folder reading, failing or naming itself otherwise than by its
// whole path: the library reads take documents this way. A folder that cannot be opened still lets
// its entries be tried by their whole paths.
TEST(RegularFile, EntriesBelowAnOpenFolderReadAsTheirWholePaths) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "take" / "exports");
    std::ofstream(folder / "take" / "events.json") << "{}";
    ASSERT_EQ(::mkfifo((folder / "take" / "fifo").c_str(), 0600), 0);
    const std::string entries[] = {"take/events.json", "take/missing.json", "take/exports", "take/fifo",
                                   "take"};
    for (const fs::path& base : {folder.path(), folder / "gone"}) {
        const OpenFolder open(base);
        for (const std::string& entry : entries) {
            SCOPED_TRACE(base.string() + " " + entry);
            for (const std::size_t limit : {100, 1}) {
                EXPECT_EQ(outcome([&] { return readFileContents(open, entry, limit); }),
                          outcome([&] { return readFileContents(base / entry, limit); }));
            }
            EXPECT_EQ(readRegularFile(open, entry, 100), readRegularFile(base / entry, 100));
        }
    }
    EXPECT_EQ(readRegularFile(OpenFolder(folder.path()), "take/events.json", 100), "{}");
}

}  // namespace
}  // namespace clipmoor
