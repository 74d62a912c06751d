/*
 * Turns an exception from argument decoding into a bad-request error, naming the argument's path
 * when there is one and shortening the quoted text to excerpts.
 */
#include "DemoCore/errors/BadRequest.h"

#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

ToolError argumentError(const std::exception& error) {
    if (const auto* decoding = dynamic_cast<const json::DecodingError*>(&error);
        decoding && !decoding->path().empty())
        return badRequest("Invalid argument " + excerpt(decoding->path()) + ": " +
                          excerpt(decoding->problem()));
    return badRequest(std::string("Invalid arguments: ") + excerpt(error.what()));
}

}  // namespace clipmoor
