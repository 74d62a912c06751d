/*
 * Adapts the studio and the tools this build lacks to one calling style. FilmingStudio passes its
 * calls unchanged to the Studio it owns, while the Unavailable classes refuse theirs with the
 * error that notAvailableError builds.
 */
#include "AppFeature/Services.h"

#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

// Returns the error instead of throwing it, so the throw stays visible at each caller; ToolRouter
// uses it for its updates route too.
ToolError notAvailableError(const std::string& tool) {
    return ToolError(std::string(codes::notImplemented),
                     excerpt(tool) + " is not available in this build of Clipmoor.");
}

FilmingStudio::FilmingStudio(Studio::Dependencies dependencies) : studio_(std::move(dependencies)) {}

JSONValue FilmingStudio::handle(const std::string& tool, const JSONValue& arguments,
                                const std::optional<std::string>& cwd,
                                const std::optional<StudioCaller>& caller) {
    return studio_.handle(tool, arguments, cwd, caller);
}

void FilmingStudio::noteActivity(const std::optional<StudioCaller>& caller) {
    studio_.noteActivity(caller);
}

std::vector<DoctorCheck> FilmingStudio::doctor(const JSONValue& arguments,
                                               const std::optional<std::string>& cwd) {
    return studio_.doctor(arguments, cwd);
}

JSONValue FilmingStudio::status() {
    return studio_.status();
}

void FilmingStudio::shutdown() {
    studio_.shutdown();
}

// The arguments go unread, so malformed ones get the same refusal as valid ones.
JSONValue UnavailableMedia::handle(const std::string& tool, const JSONValue&) {
    throw notAvailableError(tool);
}

JSONValue UnavailableTool::run(const JSONValue&, const std::optional<std::string>&) {
    throw notAvailableError(tool_);
}

}  // namespace clipmoor
