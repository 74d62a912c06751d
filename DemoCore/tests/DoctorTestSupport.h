#pragma once
// Fakes for the doctor's tests: a temporary folder, and a fake toolchain of /bin/sh scripts
// standing in for xcode-select and xcrun that answer from a table and record their argv.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {

// Readable failures: JSON text instead of bytes.
inline void PrintTo(const JSONValue& value, std::ostream* out) {
    *out << value.jsonString();
}
inline void PrintTo(const DoctorCheck& row, std::ostream* out) {
    *out << row.json().jsonString()
         << (row.error ? " (error " + json::encode(*row.error).jsonString() + ")" : "");
}

}  // namespace clipmoor

namespace clipmoor::doctortest {

namespace fs = std::filesystem;

inline fs::path fixtures() {
    return fs::path(CLIPMOOR_SOURCE_DIR) / "DemoCore/tests/fixtures/doctor";
}

inline std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class DoctorFolder : public ::clipmoor::testing::TemporaryFolder {
  public:
    DoctorFolder() : ::clipmoor::testing::TemporaryFolder("doctor-test") {}
    std::string str() const { return path().string(); }
};

// What one fake command does.
struct Answer {
    std::string out;
    std::string err;
    int status = 0;
    bool hang = false;  // never finishes: the runner of the tests answers it as timed out

    static Answer printing(std::string out) { return Answer{std::move(out), "", 0, false}; }
    static Answer failing(int status, std::string err, std::string out = "") {
        return Answer{std::move(out), std::move(err), status, false};
    }
    static Answer hanging() { return Answer{"", "", 0, true}; }
    static Answer fixture(const std::string& name) { return printing(readFile(fixtures() / name)); }
};

// The command lines of the two fake tools; a command without an answer is not installed (xcrun
// says so and exits 72, like the real one for an unknown tool).
struct Scenario {
    std::optional<Answer> xcodeSelect;
    std::optional<Answer> version;
    std::optional<Answer> firstLaunch;
    std::optional<Answer> runtimes;
    std::optional<Answer> deviceTypes;
};

class FakeToolchain {
  public:
    // Without an xcode-select answer the script is not written at all: the tool does not exist.
    explicit FakeToolchain(const Scenario& scenario) {
        if (scenario.xcodeSelect)
            writeTool("xcode-select", {{"-p", *scenario.xcodeSelect}});
        std::vector<std::pair<std::string, Answer>> xcrun;
        if (scenario.version)
            xcrun.emplace_back("xcodebuild -version", *scenario.version);
        if (scenario.firstLaunch)
            xcrun.emplace_back("xcodebuild -checkFirstLaunchStatus", *scenario.firstLaunch);
        if (scenario.runtimes)
            xcrun.emplace_back("simctl list runtimes -j", *scenario.runtimes);
        if (scenario.deviceTypes)
            xcrun.emplace_back("simctl list devicetypes -j", *scenario.deviceTypes);
        writeTool("xcrun", xcrun);
    }

    std::string folder() const { return folder_.str(); }
    EnvironmentChecks::DeveloperTools tools() const {
        return EnvironmentChecks::DeveloperTools::in(folder());
    }

    // The real process runner, with the time-outs the checks ask for. A command whose fake hangs is
    // not started: it is logged as called and answered as the runner answers a time-out. Started
    // with a short time-out instead, a loaded machine could end it before its script logged the call.
    EnvironmentChecks::Runner runner() const {
        return [hanging = hanging_, asked = asked_, log = folder_.path() / "calls.log"](
                   const std::string& executable, const std::vector<std::string>& arguments,
                   double timeoutSeconds) -> std::optional<Shell::Result> {
            std::string line = fs::path(executable).filename().string();
            for (const std::string& argument : arguments)
                line += " " + argument;
            asked->emplace_back(line, timeoutSeconds);
            if (hanging->count(line)) {
                std::ofstream(log, std::ios::app) << line << "\n";
                return std::nullopt;
            }
            return EnvironmentChecks::defaultRun(executable, arguments, timeoutSeconds);
        };
    }

    // The command lines and the time-outs the checks asked the runner for.
    const std::vector<std::pair<std::string, double>>& askedTimeouts() const { return *asked_; }

    // Every call so far, one line each: the tool's name and its arguments.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream text(readFile(folder_.path() / "calls.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    void writeTool(const std::string& name, const std::vector<std::pair<std::string, Answer>>& answers) {
        std::string script =
            "#!/bin/sh\nhere=$(dirname \"$0\")\n"
            "printf '%s\\n' \"" +
            name +
            " $*\" >> \"$here/calls.log\"\n"
            "case \"$*\" in\n";
        int index = 0;
        for (const auto& [arguments, answer] : answers) {
            std::string stem = name + "-" + std::to_string(index++);
            writeFile(folder_.path() / (stem + ".out"), answer.out);
            writeFile(folder_.path() / (stem + ".err"), answer.err);
            script += "\"" + arguments + "\")\n";
            if (answer.hang) {
                hanging_->insert(name + " " + arguments);
                script += "  exec sleep 60\n";
            } else {
                script += "  cat \"$here/" + stem + ".out\"; cat \"$here/" + stem + ".err\" >&2; exit " +
                          std::to_string(answer.status) + "\n";
            }
            script += "  ;;\n";
        }
        script +=
            "*) echo \"" + name + ": error: unable to find utility \\\"$1\\\"\" >&2; exit 72 ;;\nesac\n";
        fs::path file = folder_.path() / name;
        writeFile(file, script);
        fs::permissions(file, fs::perms::owner_all);
    }

    DoctorFolder folder_;
    std::shared_ptr<std::set<std::string>> hanging_ = std::make_shared<std::set<std::string>>();
    std::shared_ptr<std::vector<std::pair<std::string, double>>> asked_ =
        std::make_shared<std::vector<std::pair<std::string, double>>>();
};

// A record over the fake toolchain, the real process runner and fixed answers for the rest.
inline EnvironmentChecks checksWith(const FakeToolchain& toolchain,
                                    std::vector<std::string> applicationsFolders) {
    EnvironmentChecks checks(
        toolchain.runner(), OSVersion{26, 0, 1}, std::move(applicationsFolders), {"/data"},
        [](const std::string&) -> std::optional<std::int64_t> { return std::int64_t{50} << 30; },
        std::nullopt);
    checks.host = HostSystem::macOS(OSVersion{26, 0, 1});
    checks.tools = toolchain.tools();
    checks.processEnvironment = {{"HOME", "/Users/dev"}};
    return checks;
}

// An applications folder holding the given (empty) bundles.
inline void makeBundles(const fs::path& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder);
    for (const std::string& name : names)
        fs::create_directories(folder / name / "Contents/Developer");
}

}  // namespace clipmoor::doctortest
