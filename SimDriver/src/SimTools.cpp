#include "SimDriver/SimTools.h"

#include <unistd.h>

#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {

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

std::optional<ToolError> xcodeMissing(const SimTools& tools) {
    for (const std::string* tool : {&tools.xcrun, &tools.xcodebuild}) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(*tool, error) || ::access(tool->c_str(), X_OK) != 0) {
            ToolError::Advice advice;
            advice.fix = std::vector<FixStep>{
                FixStep::info("iOS apps are filmed on a Mac with Xcode; on this computer, film a desktop app "
                              "of the X11 session instead."),
                FixStep::toolCall("List the desktop apps that can be filmed here.",
                                  std::string(::clipmoor::tools::name(ToolId::listTargets)))};
            advice.retryable = false;
            advice.needsUser = false;
            advice.details = JSONValue::object({{"missing", JSONValue(*tool)}});
            return ToolError("xcode_missing", std::string(noXcodeText), std::move(advice));
        }
    }
    return std::nullopt;
}

SimContext SimContext::system() {
    return SimContext{std::make_shared<ShellRunner>(), SimTools{}, std::make_shared<SystemClock>()};
}

ShellOptions SimContext::options(double timeoutSeconds) const {
    ShellOptions options;
    options.timeout = std::chrono::duration<double>(timeoutSeconds);
    return options;
}

}  // namespace clipmoor
