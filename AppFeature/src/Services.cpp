#include "AppFeature/Services.h"

#include "AppFeature/AppDoctor.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

ToolError notAvailableError(const std::string& tool) {
    return ToolError(std::string(codes::notImplemented),
                     excerpt(tool) + " is not available in this build of Clipmoor.");
}

JSONValue UnavailableStudio::handle(const std::string& tool, const JSONValue&,
                                    const std::optional<std::string>&, const std::optional<StudioCaller>&) {
    throw notAvailableError(tool);
}

std::vector<DoctorCheck> UnavailableStudio::doctor(const JSONValue& arguments,
                                                   const std::optional<std::string>&) {
    return environmentDoctor(checks_, arguments);
}

JSONValue UnavailableStudio::status() {
    return JSONValue::object({{"session", nullptr}, {"app", nullptr}, {"take", nullptr}});
}

JSONValue UnavailableMedia::handle(const std::string& tool, const JSONValue&) {
    throw notAvailableError(tool);
}

JSONValue UnavailableTool::run(const JSONValue&, const std::optional<std::string>&) {
    throw notAvailableError(tool_);
}

}  // namespace clipmoor
