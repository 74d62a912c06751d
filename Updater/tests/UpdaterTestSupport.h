/*
 * Gives the updater tests files on disk, a believable app bundle, a hand-driven main thread and
 * archives with arbitrary entries. The file helpers create parent folders on demand, and
 * makeBundle builds on them to lay out a complete Clipmoor.app. MainQueue collects closures from
 * other threads under a mutex and runs them only while the test is inside runUntil or drain.
 * writeTarGz passes paths, types and link targets to libarchive as given, so a test can describe
 * entries that no real folder would produce.
 */
#pragma once
// Shared pieces of the updater tests: temporary folders, app bundles, a manual main thread and
// hand-made archives (the local HTTP server is TestSupport/LoopbackServer.h).

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"
#include "Updater/SoftwareUpdater.h"

namespace clipmoor::updater::testing {

namespace fs = std::filesystem;

using TempFolder = ::clipmoor::testing::TemporaryFolder;

inline void writeFile(const fs::path& file, const std::string& bytes, fs::perms perms = fs::perms(0644)) {
    fs::create_directories(file.parent_path());
    {
        // The inner scope closes the file before its mode is set.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    // Set explicitly because the umask limits the mode at creation, and last because writing to a
    // file can clear its set-uid bit.
    fs::permissions(file, perms);
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// without an exception.
inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments are inserted without XML escaping, so they must not contain characters such as &
// or <.
inline std::string infoPlist(const std::string& bundleID, const std::string& version,
                             const std::string& build) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           bundleID + "</string>\n\t<key>CFBundleShortVersionString</key>\n\t<string>" + version +
           "</string>\n\t<key>CFBundleVersion</key>\n\t<string>" + build + "</string>\n</dict>\n</plist>\n";
}

inline constexpr const char* testBundleID = "app.clipmoor.Clipmoor";

// An unsigned bundle: Info.plist, an executable that records its start in `startedMarker` (when
// given), a resource, a link between them and the real relaunch helper.
inline fs::path makeBundle(const fs::path& folder, const std::string& build,
                           const std::string& bundleID = testBundleID,
                           const std::optional<fs::path>& startedMarker = std::nullopt) {
    const fs::path bundle = folder / "Clipmoor.app";
    // The display version is derived from the build: "45" gives "2.45.0".
    writeFile(bundle / "Contents" / "Info.plist", infoPlist(bundleID, "2." + build + ".0", build));
    // The marker path is placed in single quotes for the shell, so it must not contain one itself.
    const std::string script = startedMarker ? "#!/bin/sh\necho started > '" + startedMarker->string() + "'\n"
                                             : std::string("#!/bin/sh\nexit 0\n");
    writeFile(bundle / "Contents" / "MacOS" / "Clipmoor", script, fs::perms(0755));
    writeFile(bundle / "Contents" / "Resources" / "build.txt", build);
    fs::create_directories(bundle / "Contents" / "Frameworks");
    // The target is relative to Frameworks, so the link still works after the bundle is moved or
    // unpacked elsewhere. Creating it throws if it already exists, so each call needs a folder
    // that does not yet hold a bundle.
    fs::create_symlink("../Resources/build.txt", bundle / "Contents" / "Frameworks" / "build-link");
    fs::create_directories(bundle / "Contents" / "Helpers");
    fs::copy_file(CLIPMOOR_RELAUNCH_HELPER, bundle / "Contents" / "Helpers" / "clipmoor-relaunch");
    return bundle;
}

// Runs the closures posted to it when the test says so, on the test's thread: the app's main
// thread stand-in.
class MainQueue final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        ready_.notify_all();
    }

    // Runs posted closures until `done` holds; false when it still does not after `limit`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                // The predicate guards against spurious wakeups and against a notification sent
                // before the wait began.
                if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); }))
                    return done();
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs after the lock is released, so the closure can post more work without
            // deadlocking.
            work();
        }
        return true;
    }

    // Also runs closures posted by the closures it runs, but does not wait for work another thread
    // has yet to post.
    void drain() {
        runUntil([this] {
            std::lock_guard lock(mutex_);
            return queue_.empty();
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    // Guarded by mutex_; taken from the front, so closures run in the order they were posted.
    std::deque<std::function<void()>> queue_;
};

// One entry of a hand-made archive.
struct ArchiveEntry {
    // Tests fill this struct by position, as in {"Clipmoor.app/b", AE_IFREG, "Clipmoor.app/a",
    // 0644, true}, so the field order must stay as it is.
    std::string path;
    unsigned type = AE_IFREG;
    std::string contents;  // the target for links
    unsigned mode = 0644;
    bool hardLink = false;  // a hard link to the path in `contents`
};

inline void writeTarGz(const fs::path& file, const std::vector<ArchiveEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, file.c_str());
    for (const ArchiveEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.mode);
        // Only a plain regular file has a body. A hard link also has type AE_IFREG, but its
        // contents name the target and must not be written as data.
        const bool hasData = item.type == AE_IFREG && !item.hardLink;
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, item.contents.c_str());
        if (item.hardLink)
            archive_entry_set_hardlink(entry, item.contents.c_str());
        // The size has to be known before the header is written, since the tar header records it
        // ahead of the data.
        if (hasData)
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        if (item.type == AE_IFCHR)
            archive_entry_set_rdev(entry, 0x0101);
        archive_write_header(writer, entry);
        if (hasData)
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and finishes the gzip stream, so the file is complete
    // when the function returns.
    archive_write_close(writer);
    archive_write_free(writer);
}

}  // namespace clipmoor::updater::testing
