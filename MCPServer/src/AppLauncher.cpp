#include "MCPServer/AppLauncher.h"

#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "DemoCore/process/DetachedSpawn.h"
#include "DemoCore/text/Excerpt.h"
#include "Identity/BundleLayout.h"

namespace clipmoor {
namespace {

// The last lines of the file, each an excerpt; only its end is read, whatever its size.
std::vector<std::string> lastLinesOf(const std::filesystem::path& file, std::size_t count) {
    constexpr std::streamoff tailBytes = 8192;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(size > tailBytes ? size - tailBytes : 0);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty())
            lines.push_back(excerpt(line));
    }
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

}  // namespace

LaunchError::LaunchError(const std::filesystem::path& program, int code)
    : std::system_error(code, std::generic_category(), "could not start " + program.string()) {}

void DetachedAppLauncher::launch(const std::filesystem::path& bundle) {
    // An app from an earlier launch that has ended since is reaped here.
    launchedAppExit();
    const std::filesystem::path program = BundleLayout::appExecutable(bundle);
    std::error_code ignored;  // a folder that cannot be made fails the start below, which says so
    std::filesystem::create_directories(errorFile_.parent_path(), ignored);
    try {
        running_ = spawnInSession(program.string(), {backgroundFlag}, errorFile_.string());
        exit_.reset();
    } catch (const SpawnError& error) {
        throw LaunchError(program, error.code().value());
    }
}

std::optional<AppLauncher::Exit> DetachedAppLauncher::launchedAppExit() {
    if (!running_)
        return exit_;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(*running_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return std::nullopt;
    running_.reset();
    if (reaped < 0)
        return std::nullopt;
    exit_ = Exit{WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status),
                 lastLinesOf(errorFile_, lastLines)};
    return exit_;
}

}  // namespace clipmoor
