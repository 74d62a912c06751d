#include "AppFeature/Services.h"

#include "AppFeature/AppDoctor.h"
#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

ToolError notAvailableError(const std::string& tool) {
    return ToolError(std::string(codes::notImplemented),
                     excerpt(tool) + " is not available in this build of Clipmoor.");
}

namespace {

Studio::Dependencies withDoctor(Studio::Dependencies dependencies, const EnvironmentChecks& checks) {
    dependencies.doctor = [&checks](const JSONValue& arguments, const std::string&) {
        return DoctorReport{environmentDoctor(checks, arguments)}.json();
    };
    return dependencies;
}

}  // namespace

FilmingStudio::FilmingStudio(Studio::Dependencies dependencies, EnvironmentChecks checks)
    : checks_(std::move(checks)), studio_(withDoctor(std::move(dependencies), checks_)) {}

JSONValue FilmingStudio::handle(const std::string& tool, const JSONValue& arguments,
                                const std::optional<std::string>& cwd,
                                const std::optional<StudioCaller>& caller) {
    return studio_.handle(tool, arguments, cwd, caller);
}

void FilmingStudio::noteActivity(const std::optional<StudioCaller>& caller) {
    studio_.noteActivity(caller);
}

std::vector<DoctorCheck> FilmingStudio::doctor(const JSONValue& arguments,
                                               const std::optional<std::string>&) {
    return environmentDoctor(checks_, arguments);
}

JSONValue FilmingStudio::status() {
    return studio_.status();
}

void FilmingStudio::shutdown() {
    studio_.shutdown();
}

JSONValue UnavailableMedia::handle(const std::string& tool, const JSONValue&) {
    throw notAvailableError(tool);
}

JSONValue UnavailableTool::run(const JSONValue&, const std::optional<std::string>&) {
    throw notAvailableError(tool_);
}

}  // namespace clipmoor
