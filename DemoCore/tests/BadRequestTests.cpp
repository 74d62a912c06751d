/*
 * Checks how bad tool arguments become a ToolError with the code bad_request. The two structs
 * stand in for a tool's arguments: their jsonFields tie JSON keys to members, and the nested list
 * gives the decoder a path with an index in it. Wrong JSON goes through decodeArguments, while a
 * plain exception goes straight to argumentError.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {
namespace {

struct Caption {
    std::optional<double> startMs;
    static auto jsonFields() { return std::tuple{json::field("start_ms", &Caption::startMs)}; }
};

struct RenderLike {
    std::optional<std::string> takeId;
    std::optional<std::vector<Caption>> captions;
    static auto jsonFields() {
        return std::tuple{json::field("take_id", &RenderLike::takeId),
                          json::field("captions", &RenderLike::captions)};
    }
};

// Catches an agent's value of the wrong type answered as the app's own fault (internal), a hint
// that does not name the key path, and outside text quoted whole.
TEST(BadRequest, DecodingFailuresNameTheKeyPathAndQuoteExcerpts) {
    // In the last case the outermost value itself has the wrong type, so there is no key to name
    // and the hint uses the general opening.
    struct Case {
        const char* arguments;
        const char* hintStart;
    } cases[] = {
        {R"({"take_id": 5})", "Invalid argument take_id: "},
        {R"({"captions": "x"})", "Invalid argument captions: "},
        {R"({"captions": [{"start_ms": "soon"}]})", "Invalid argument captions[0].start_ms: "},
        {R"([1])", "Invalid arguments: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        try {
            decodeArguments<RenderLike>(JSONValue::parse(c.arguments));
            ADD_FAILURE() << "decoded";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_TRUE(error.hint.starts_with(c.hintStart)) << error.hint;
        }
    }
    // One mebibyte of text: the hint has to stay under 300 characters however long the message is.
    const std::string huge(1 << 20, 'k');
    const ToolError error = argumentError(std::runtime_error(huge));
    EXPECT_EQ(error.hint, "Invalid arguments: " + excerpt(huge));
    EXPECT_LT(error.hint.size(), 300u);
}

}  // namespace
}  // namespace clipmoor
