#pragma once
// Environment checks for the server's tests: a macOS host with fixed answers, and a runner that
// records each command line and its thread and answers from a table (a command without an answer
// could not start). Nothing runs a program, reads a disk or touches the network; the tool chain is
// an empty executable xcrun in a folder of its own, so the host counts as one that films iOS.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

class FakeEnvironment {
  public:
    // Command lines ("xcode-select -p") and what they print.
    std::map<std::string, Shell::Result> answers;

    EnvironmentChecks checks() const {
        EnvironmentChecks checks(
            [record = record_, answers = answers](const std::string& executable,
                                                  const std::vector<std::string>& arguments,
                                                  double) -> std::optional<Shell::Result> {
                std::string line = executable.substr(executable.rfind('/') + 1);
                for (const std::string& argument : arguments)
                    line += " " + argument;
                {
                    std::lock_guard lock(record->mutex);
                    record->calls.push_back(line);
                    record->threads.push_back(std::this_thread::get_id());
                }
                auto answer = answers.find(line);
                if (answer == answers.end())
                    return std::nullopt;
                return answer->second;
            },
            OSVersion{26, 0, 1}, {"/nowhere/Applications"}, {"/nowhere/home"},
            [](const std::string&) -> std::optional<std::int64_t> { return std::int64_t{50} << 30; },
            std::nullopt);
        checks.host = HostSystem::macOS(OSVersion{26, 0, 1});
        checks.processEnvironment = {{"HOME", "/nowhere/home"}};
        checks.tools = EnvironmentChecks::DeveloperTools::in(toolFolder().string());
        return checks;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(record_->mutex);
        return record_->calls;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(record_->mutex);
        return record_->threads;
    }

  private:
    struct Record {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    // One for the test program: copies of the checks outlive the fake that made them.
    static const std::filesystem::path& toolFolder() {
        static const TemporaryFolder folder("clipmoor-tools");
        static const bool written = [] {
            std::ofstream(folder.path() / "xcrun").flush();
            std::filesystem::permissions(folder.path() / "xcrun", std::filesystem::perms::owner_all);
            return true;
        }();
        static_cast<void>(written);
        return folder.path();
    }
};

}  // namespace clipmoor::testing
