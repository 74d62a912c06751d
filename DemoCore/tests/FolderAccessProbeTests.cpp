#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/doctor/FolderAccessProbe.h"
#include "TestSupport/TemporaryFolder.h"

using clipmoor::FixStep;
using clipmoor::FolderAccess;
using clipmoor::ToolError;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A fake home folder with the protected folders in it.
class TempHome {
  public:
    TempHome() {
        for (const char* name : {"Desktop", "Documents", "Developer"})
            fs::create_directory(folder_ / name);
    }
    std::string operator/(const std::string& name) const { return (folder_ / name).string(); }
    std::string path() const { return folder_.path().string(); }

  private:
    clipmoor::testing::TemporaryFolder folder_{"folder-access"};
};

// A probe that answers with a fixed result, optionally only after release() (a consent dialog that
// the user has not answered yet), and records every path it was asked about.
struct FakeProbe {
    struct Shared {
        std::mutex lock;
        std::condition_variable released;
        bool open = true;
        int result = 0;
        std::vector<std::string> calls;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    explicit FakeProbe(int result, bool blocked = false) {
        shared->result = result;
        shared->open = !blocked;
    }
    FolderAccess::Probe probe() const {
        return [shared = shared](const std::string& path) {
            std::unique_lock guard(shared->lock);
            shared->calls.push_back(path);
            shared->released.wait(guard, [&] { return shared->open; });
            return shared->result;
        };
    }
    void release(int result) {
        {
            std::lock_guard guard(shared->lock);
            shared->open = true;
            shared->result = result;
        }
        shared->released.notify_all();
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(shared->lock);
        return shared->calls;
    }
};

std::vector<std::string> texts(const std::vector<FixStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps)
        out.push_back(step.text);
    return out;
}

}  // namespace

// Catches a prefix test that puts H/Desktopper in Desktop, a missing "/" after the protected
// folders, and paths compared before "." and ".." are resolved.
TEST(FolderAccess, ProtectedAreas) {
    struct Case {
        std::string path;
        std::optional<std::string> area;
    };
    const std::string home = "/home/ana";
    const std::vector<Case> cases{
        {"/home/ana/Desktop", "Desktop"},
        {"/home/ana/Desktop/App/", "Desktop"},
        {"/home/ana/Desktopper", std::nullopt},
        {"/home/ana/Documents/p", "Documents"},
        {"/home/ana/Downloads", "Downloads"},
        {"/home/ana/Library/Mobile Documents", "iCloud Drive"},
        {"/home/ana/Library/Mobile Documentsxyz/a", "iCloud Drive"},
        {"/Volumes/USB/p", "a removable or network volume"},
        {"/Volumes", std::nullopt},
        {"/home/ana/Desktop/../Developer", std::nullopt},
        {"/home/ana/Developer/../Downloads/x", "Downloads"},
        {"/home/ana", std::nullopt},
        {"/home/anabel/Desktop", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderAccess::protectedArea(c.path, home), c.area);
    }
    FolderAccess access(FakeProbe(0).probe(), home);
    EXPECT_EQ(access.describe("/Volumes/USB/./p/"), "/Volumes/USB/p (in a removable or network volume)");
    EXPECT_EQ(access.describe("/srv/p"), "/srv/p");
    EXPECT_EQ(FolderAccess::standardized("/a/b/../c/./"), "/a/c");
    EXPECT_EQ(FolderAccess::standardized("/.."), "/");
}

// Catches a refusal that is not reported, other failures reported as refusals, and the denied
// error's texts and details for a folder in an area and one outside every area.
TEST(FolderAccess, ProbeResults) {
    TempHome home;
    struct Case {
        int result;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases{
        {0, std::nullopt},      {EACCES, "folder_access_denied"}, {EPERM, "folder_access_denied"},
        {ENOENT, std::nullopt}, {ENOTDIR, std::nullopt},          {EIO, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        FolderAccess access(FakeProbe(c.result).probe(), home.path());
        auto error = access.check(home / "Developer", 10s);
        EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, c.code);
    }

    FolderAccess access(FakeProbe(EPERM).probe(), home.path());
    auto desktop = access.check(home / "Desktop", 10s);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->hint, "Clipmoor may not read " + (home / "Desktop") +
                                 " (in Desktop): the permissions of Desktop deny this user access.");
    EXPECT_EQ(
        desktop->tellUser,
        "Clipmoor is not allowed to read Desktop: your account has no access to it. Please give it read "
        "access (for example chmod u+rx on it) or move the project to a folder you own, then tell me.");
    EXPECT_EQ(texts(*desktop->fix),
              (std::vector<std::string>{
                  "See who owns the folder and what it allows.",
                  "Ask the user to give their account read access to Desktop (chmod u+rx, or ask its owner), "
                  "then tell you.",
                  "Or work from a folder this user owns (e.g. ~/Developer)."}));
    EXPECT_EQ(desktop->fix->at(0).command, "ls -ld " + (home / "Desktop"));
    EXPECT_EQ(desktop->retryable, true);
    EXPECT_EQ(desktop->needsUser, true);
    EXPECT_FALSE(desktop->retryAfterMs);
    EXPECT_EQ(desktop->details->encode(), R"({"area":"Desktop","folder":")" + (home / "Desktop") + "\"}");

    auto outside = access.check(home / "Developer", 10s);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->hint, "Clipmoor may not read " + (home / "Developer") +
                                 ": the permissions of this folder deny this user access.");
    EXPECT_EQ(outside->fix->at(1).text,
              "Ask the user to give their account read access to this folder (chmod u+rx, or ask its owner), "
              "then tell you.");
    EXPECT_TRUE(outside->details->get("area")->isNull());
    // The agent form keeps the error's own advice.
    EXPECT_EQ(outside->json().get("category")->stringValue(), "setup");
}

// Catches a check that hangs with the probe, a second probe started for a path still being probed,
// an answer that is not remembered, and the prompt error's texts.
TEST(FolderAccess, UnansweredDialogAndItsAnswer) {
    TempHome home;
    FakeProbe dialog(0, true);
    FolderAccess access(dialog.probe(), home.path());

    auto first = access.check(home / "Desktop", 0s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, "folder_access_prompt");
    EXPECT_EQ(first->hint, "Reading " + (home / "Desktop") +
                               " (in Desktop) did not finish in time (a slow or disconnected network or "
                               "removable drive?): the call cannot continue until it answers.");
    EXPECT_EQ(first->retryAfterMs, 5000);
    EXPECT_EQ(first->retryable, true);
    EXPECT_EQ(first->needsUser, true);
    EXPECT_EQ(first->tellUser,
              "Clipmoor is waiting for files in Desktop, which do not answer (a slow or disconnected "
              "drive?). Please check that drive, then tell me.");
    EXPECT_EQ(texts(*first->fix),
              (std::vector<std::string>{"Ask the user whether Desktop sits on a network or removable drive "
                                        "that is slow or gone, and to reconnect it.",
                                        "Then retry the same call; Clipmoor remembers a folder once it "
                                        "answered.",
                                        "To avoid it, keep projects on a local disk (e.g. ~/Developer)."}));
    EXPECT_EQ(first->fix->at(1).action, FixStep::Action::wait);

    auto second = access.check(home / "Desktop", 1ms);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, "folder_access_prompt");

    dialog.release(0);
    EXPECT_EQ(access.check(home / "Desktop", 60s), std::nullopt);
    EXPECT_EQ(access.check(home / "Desktop/App", 0s), std::nullopt);
    EXPECT_TRUE(access.isKnownReadable(home / "Desktop/App/Sources"));
    EXPECT_EQ(dialog.calls(), std::vector<std::string>{home / "Desktop"});
}

// Catches a prompt error without its fallback wording for a folder in no protected area, and a
// refusal given after the time-out that is remembered as readable.
TEST(FolderAccess, PromptOutsideAreasAndLateRefusal) {
    TempHome home;
    FakeProbe dialog(0, true);
    FolderAccess access(dialog.probe(), home.path());
    auto prompt = access.check(home / "Developer", 0s);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->fix->at(0).text,
              "Ask the user whether this folder sits on a network or removable drive that is slow or gone, "
              "and to reconnect it.");
    EXPECT_EQ(prompt->tellUser,
              "Clipmoor is waiting for files in this folder, which do not answer (a slow or disconnected "
              "drive?). Please check that drive, then tell me.");
    EXPECT_TRUE(prompt->details->get("area")->isNull());

    dialog.release(EPERM);
    auto denied = access.check(home / "Developer", 60s);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->code, "folder_access_denied");
    EXPECT_FALSE(access.isKnownReadable(home / "Developer"));
}

// Catches probing a folder that does not exist yet instead of its nearest existing ancestor, and a
// readable parent that hides a protected folder inside it.
TEST(FolderAccess, ProbedFolderAndRememberedFolders) {
    TempHome home;
    FakeProbe probe(EACCES);
    FolderAccess access(probe.probe(), home.path());
    auto error = access.check(home / "Desktop/New/Deeper", 10s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->details->get("folder")->stringValue(), home / "Desktop");
    EXPECT_EQ(probe.calls(), std::vector<std::string>{home / "Desktop"});

    FakeProbe allow(0);
    FolderAccess readable(allow.probe(), home.path());
    EXPECT_EQ(readable.check(home.path(), 10s), std::nullopt);
    EXPECT_EQ(readable.check(home / "Developer", 0s), std::nullopt);
    EXPECT_EQ(readable.check(home / "Documents", 10s), std::nullopt);
    EXPECT_EQ(allow.calls(), (std::vector<std::string>{home.path(), home / "Documents"}));
}

// Catches the real probe reporting a folder that permission bits close as readable. Tests run as
// root in CI, where permission bits do not deny, so the check runs on a thread whose file accesses
// are nobody's (the file-system user id is the thread's own, and the probe's worker inherits it).
// A forked child of this many-threaded process could not safely start the worker.
TEST(FolderAccess, RealUnreadableFolder) {
    TempHome home;
    const std::string locked = home / "Developer";
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::none);

    FolderAccess real(FolderAccess::openDirectory, home.path());
    EXPECT_EQ(real.check(home / "Documents", 10s), std::nullopt);

    std::optional<ToolError> error;
    bool asNobody = true;
    std::thread([&] {
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
            asNobody = ::setfsuid(65534) == 65534;  // answers the id in force
        }
        FolderAccess access(FolderAccess::openDirectory, home.path());
        error = access.check(locked, 10s);
    }).join();
    if (!asNobody)
        GTEST_SKIP() << "cannot take another file-system user id here";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "folder_access_denied");
}
