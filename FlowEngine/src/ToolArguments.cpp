/*
 * Turns a saved flow back into the arguments of a preparation, and checks or reshapes single tool
 * arguments before they are used. Optional arguments that are absent stay absent, while malformed
 * ones are refused as a bad request.
 */
#include "FlowEngine/ToolArguments.h"

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/tools/ToolNames.h"
#include "FlowEngine/ScreenFormatter.h"

namespace clipmoor {

PrepareIOS::PrepareIOS(const Flow& flow) {
    const FlowTarget& t = flow.target;
    const FlowEnvironment& e = flow.environment;
    project = t.project;
    scheme = t.scheme;
    configuration = t.configuration;
    // A project takes precedence, so the app path is passed on only when there is nothing to
    // build.
    if (!t.project)
        appPath = t.appPath;
    device = t.device;
    os = t.os;
    locale = e.locale;
    appearance = e.appearance;
    launchArgs = e.launchArgs;
    env = e.env;
    statusBar = e.statusBar;
}

PrepareMac::PrepareMac(const Flow& flow) {
    const FlowTarget& t = flow.target;
    const FlowEnvironment& e = flow.environment;
    appPath = t.appPath;
    bundleId = t.bundleId;
    if (t.windowSize)
        windowSize = std::vector<double>{t.windowSize->width, t.windowSize->height};
    // A flow without a size asks for the window to be left as it is.
    keepWindowSize = !t.windowSize.has_value();
    locale = e.locale;
    launchArgs = e.launchArgs;
    env = e.env;
    menuBar = t.menuBar;
    menuBarItem = t.menuBarLabel;
}

// A label alone requests the menu bar, even when `menuBar` is false. Spaces and tabs around it are
// cut, so "  Demo " gives "Demo"; a blank label counts as none.
std::pair<bool, std::optional<std::string>> PrepareMac::menuBarRequest() const {
    std::optional<std::string> label;
    if (menuBarItem) {
        const std::string& text = *menuBarItem;
        const auto first = text.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const auto last = text.find_last_not_of(" \t");
            label = text.substr(first, last - first + 1);
        }
    }
    return {menuBar.value_or(false) || label.has_value(), label};
}

std::optional<ZoomChoice> ActionArgs::zoomMode() const {
    if (!zoom)
        return std::nullopt;
    if (auto choice = json::enumFromString<ZoomChoice>(*zoom))
        return choice;
    throw badRequest("Unknown `zoom` \"" + *zoom + "\"; use auto, on or off.");
}

// Absent stays absent, but a list of one or three numbers is an error.
std::optional<Point> ActionArgs::point(const std::optional<std::vector<double>>& numbers) {
    if (!numbers)
        return std::nullopt;
    if (numbers->size() != 2)
        throw badRequest("Points are [x, y].");
    return Point{(*numbers)[0], (*numbers)[1]};
}

// Observers get bullets in place of typed text when `mask` is true. The arguments themselves stay
// unchanged, so the real text can still be typed; other tools and unmasked calls pass through as
// they are.
JSONValue argumentsForObservers(std::string_view tool, const JSONValue& arguments) {
    if (tools::named(tool) != ToolId::typeText || !arguments.asObject())
        return arguments;
    const JSONValue* mask = arguments.get("mask");
    const JSONValue* text = arguments.get("text");
    if (!mask || mask->boolValue() != true || !text || !text->asString())
        return arguments;
    return arguments.setting("text", JSONValue(ScreenFormatter::bullets(*text->asString())));
}

}  // namespace clipmoor
