// The built app's executable, run as a program: the identity it resolves from its bundle, its
// links and CLIPMOOR_APP. Lives with the app's tests because it needs the app built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "BundleFixtures.h"
#include "Identity/AppIdentity.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::binaryInfoPlist;
using testing::TempFolder;
using testing::writeFile;

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Runs `program` with `arguments` (argv[0] first) and "--print-identity" (the app then prints the
// identity it resolved and exits) in `environment`; returns its exit code and standard output.
ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                      const EnvironmentMap& environment) {
    static std::string printIdentity = "--print-identity";
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(printIdentity.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ProgramRun run;
    if (spawnError != 0) {
        close(pipeEnds[0]);
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    char buffer[4096];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string expectedOutput(const AppIdentity& identity, const EnvironmentMap& environment) {
    const fs::path home = homeDirectory(environment);
    return identity.description() + "\n" +                                               //
           "socket: " + identity.socketURL(home, environment).string() + "\n" +          //
           "support: " + identity.supportDirectory(home, environment).string() + "\n" +  //
           "movies: " + identity.moviesDirectory(home, environment).string() + "\n" +    //
           "caches: " + identity.cachesDirectory(home, environment).string() + "\n" +    //
           "bundle caches: " + identity.bundleCachesDirectory(home, environment).string() + "\n";
}

// The app executable built into the bundle layout; tests skip when this tree builds no app.
class BuiltApp : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(executable())) {
            GTEST_SKIP() << "no app bundle in this build tree (" << executable() << ")";
        }
        TempFolder& folder = temp_.emplace();
        home_ = folder.path() / "home";
        // Hermetic: only these variables, with a home folder of the test's own.
        environment_ = {{"HOME", home_.string()}, {"PATH", "/usr/bin:/bin"}};
    }

    static fs::path bundle() { return fs::path(CLIPMOOR_BINARY_DIR) / "Clipmoor.app"; }
    static fs::path executable() { return bundle() / "Contents/MacOS/Clipmoor"; }
    const fs::path& root() const { return temp_->path(); }

    std::optional<TempFolder> temp_;
    fs::path home_;
    EnvironmentMap environment_;
};

// Catches a build bundle whose Info.plist or layout does not resolve to the release identity.
TEST_F(BuiltApp, PrintsTheReleaseIdentityAndItsFolders) {
    const ProgramRun run = runProgram(executable(), {executable().string()}, environment_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::release(), environment_));
}

// The main bundle decides over CLIPMOOR_APP, also when started through a link from outside.
TEST_F(BuiltApp, MainBundleDecidesOverCLIPMOOR_APPAndLinks) {
    writeFile(root() / "Dev.app/Contents/Info.plist", binaryInfoPlist(AppIdentity::development().bundleID));
    environment_["CLIPMOOR_APP"] = (root() / "Dev.app").string();
    fs::create_symlink(executable(), root() / "clipmoor");
    const ProgramRun run = runProgram(root() / "clipmoor", {"clipmoor"}, environment_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::release(), environment_));
}

// A copy of the app in a bundle with the development identifier is the development build.
TEST_F(BuiltApp, CopyInADevelopmentBundleIsTheDevelopmentBuild) {
    const fs::path copy = root() / "Clipmoor Dev.app";
    fs::create_directories(copy / "Contents/MacOS");
    fs::copy_file(executable(), copy / "Contents/MacOS/Clipmoor");
    writeFile(copy / "Contents/Info.plist", binaryInfoPlist(AppIdentity::development().bundleID));
    const ProgramRun run = runProgram(copy / "Contents/MacOS/Clipmoor", {"Clipmoor"}, environment_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::development(), environment_));
}

// Outside any bundle the program follows CLIPMOOR_APP, else the .app around its argv[0].
TEST_F(BuiltApp, CopyOutsideABundleFollowsCLIPMOOR_APPThenItsArgv0) {
    const fs::path tool = root() / "tools/clipmoor";
    fs::create_directories(tool.parent_path());
    fs::copy_file(executable(), tool);
    writeFile(root() / "Dev.app/Contents/Info.plist", binaryInfoPlist(AppIdentity::development().bundleID));

    ProgramRun run = runProgram(tool, {tool.string()}, environment_);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::release(), environment_));

    // argv[0] names a link inside the development bundle whose target is the tool outside it:
    // the resolved path has no bundle around it.
    fs::create_directories(root() / "Dev.app/Contents/Helpers");
    fs::create_symlink(tool, root() / "Dev.app/Contents/Helpers/clipmoor");
    run = runProgram(tool, {(root() / "Dev.app/Contents/Helpers/clipmoor").string()}, environment_);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::release(), environment_));

    // argv[0] inside the development bundle (a copy there, the file that really runs is outside).
    fs::copy_file(tool, root() / "Dev.app/Contents/Helpers/clipmoor-copy");
    run = runProgram(tool, {(root() / "Dev.app/Contents/Helpers/clipmoor-copy").string()}, environment_);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::development(), environment_));

    environment_["CLIPMOOR_APP"] = (root() / "Dev.app").string();
    run = runProgram(tool, {tool.string()}, environment_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::development(), environment_));

    environment_["CLIPMOOR_APP"] = "";
    run = runProgram(tool, {tool.string()}, environment_);
    EXPECT_EQ(run.output, expectedOutput(AppIdentity::release(), environment_));
}

}  // namespace
}  // namespace clipmoor
