/*
 * Supplies what the simulator code needs from outside: tool paths, a runner that forwards to
 * Shell, a clock and per-call options. SimContext bundles them, so code that takes a context does
 * not reach for the system directly.
 */
#include "SimDriver/SimTools.h"

namespace clipmoor {

// The nice path is not set from the folder and keeps its default.
SimTools SimTools::in(const std::filesystem::path& folder) {
    SimTools tools;
    tools.xcrun = (folder / "xcrun").string();
    tools.xcodebuild = (folder / "xcodebuild").string();
    tools.ps = (folder / "ps").string();
    return tools;
}

Shell::Result ShellRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                               const ShellOptions& options) const {
    return Shell::run(executable, arguments, options);
}

Shell::Result ShellRunner::runChecked(const std::string& executable,
                                      const std::vector<std::string>& arguments,
                                      const ShellOptions& options) const {
    return Shell::runChecked(executable, arguments, options);
}

// Each default path lends its file name to a search of PATH; a tool that is not found keeps its
// default.
SimTools SimTools::onPath() {
    SimTools tools;
    for (std::string* tool : {&tools.xcrun, &tools.xcodebuild, &tools.nice, &tools.ps}) {
        const std::string name = std::filesystem::path(*tool).filename().string();
        // The runner takes absolute paths only: a relative PATH entry does not count.
        if (auto found = Shell::find(name, {}); found && std::filesystem::path(*found).is_absolute())
            *tool = *found;
    }
    return tools;
}

// An empty result means both tools were found; otherwise the error names the first one missing.
std::optional<ToolError> xcodeMissing(const SimTools& tools) {
    if (std::optional<std::string> missing = firstMissingTool({tools.xcrun, tools.xcodebuild}))
        return noXcodeError(*missing);
    return std::nullopt;
}

SimContext SimContext::system() {
    return SimContext{std::make_shared<ShellRunner>(), SimTools{}, std::make_shared<SystemClock>()};
}

// Everything but the time limit keeps its default, and callers may fill in more, as Simctl::run
// does.
ShellOptions SimContext::options(double timeoutSeconds) const {
    ShellOptions options;
    options.timeout = std::chrono::duration<double>(timeoutSeconds);
    return options;
}

}  // namespace clipmoor
