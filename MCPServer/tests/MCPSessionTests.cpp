/*
 * Feeds JSON-RPC lines to an MCPSession and checks what comes back, with a fake tool caller in the
 * app's place. The fixture's helpers build on each other: callTool wraps request, request encodes
 * a line for answer, and answer passes it to the session and decodes the text. Tests compare raw
 * text where the exact bytes matter and decoded JSON elsewhere. The session keeps the client label
 * between lines and the fake keeps the calls it received, so the order of requests within a test
 * matters and indexes into the recorded calls count from its start. The last test checks the agent
 * guide's text without a session.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "DemoCore/errors/ToolError.h"
#include "FakeEnvironment.h"
#include "FakeToolCaller.h"
#include "MCPServer/AgentGuide.h"
#include "MCPServer/MCPSession.h"
#include "MCPServer/ToolCatalog.h"

namespace clipmoor {
namespace {

using testing::FakeEnvironment;
using testing::FakeToolCaller;

// GoogleTest builds a new fixture for each TEST_F, so recorded calls and the client label do not
// carry over from one test to the next.
class MCPSessionTest : public ::testing::Test {
  protected:
    // Must stay above the session: members are constructed in declaration order and the session
    // takes the fake in its constructor. Destruction runs in reverse, so the fake also outlives
    // it.
    FakeToolCaller app;
    MCPSession session{app, FakeEnvironment().checks(), MCPSession::Options{}};

    // The decoded answer to one line; fails the test when there is none.
    JSONValue answer(std::string_view line) {
        auto text = session.handle(line);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. The next line therefore still has to handle the missing
        // answer.
        EXPECT_TRUE(text.has_value()) << line;
        return text ? JSONValue::parse(*text) : JSONValue();
    }
    // Every request made here has id 1, and params is present even when the caller passes none.
    // Tests that need another id, or a line without params, write the line themselves.
    JSONValue request(const std::string& method, const JSONValue& params = JSONValue(JSONValue::Object{})) {
        return answer(
            JSONValue::object({{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}})
                .encode());
    }
    // Dereferences "result" unchecked, so use it only where a tool result is expected; a JSON-RPC
    // error has none and needs answer instead. The value is copied out before the temporary answer
    // is destroyed.
    JSONValue callTool(const std::string& name, const JSONValue& arguments) {
        return *request("tools/call", JSONValue::object({{"name", name}, {"arguments", arguments}}))
                    .get("result");
    }
    // A tool error is JSON encoded as a string inside the first content item, so it takes a second
    // parse to reach its code and message.
    static JSONValue errorJSON(const JSONValue& result) {
        return JSONValue::parse(*(*result.get("content")->asArray())[0].get("text")->asString());
    }
};

// Fault: ids altered on the way back (rounded through a double, turned into numbers or strings).
TEST_F(MCPSessionTest, EchoesRequestIdsExactly) {
    // The numbers sit at the edges of what number types hold: the largest unsigned and the
    // smallest signed 64-bit integer, and 2^53 + 1, which a double would turn into
    // 9007199254740992. The fraction and the object show that an id of another shape comes back
    // too.
    for (std::string id : {"7", "\"abc\"", "18446744073709551615", "-9223372036854775808", "9007199254740993",
                           "1.5", "{\"k\":[1]}"}) {
        SCOPED_TRACE(id);
        auto text = session.handle("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"ping\"}");
        ASSERT_TRUE(text);
        // Compared as text, since decoding the answer first could hide a change in how the id is
        // written.
        EXPECT_EQ(*text, "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{}}");
    }
}

// Fault: answering notifications, batches or bare values, which a client never reads back.
TEST_F(MCPSessionTest, GivesNoAnswerWithoutAnId) {
    // An id of null counts as no id. The last line holds a no-break space and an ideographic
    // space, so blank here means more than ASCII blanks: such a line is skipped and not reported
    // as a parse error.
    for (std::string_view line :
         {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
          R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"tap"}})",
          R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "42", "\"text\"", "", " \t ", "\u00a0\u3000"}) {
        EXPECT_EQ(session.handle(line), std::nullopt) << line;
    }
    // The tools/call line with a null id must be dropped before it runs, not merely left
    // unanswered.
    EXPECT_TRUE(app.calls.empty());
}

// Fault: a bad line met with silence, which leaves the client waiting for ever.
TEST_F(MCPSessionTest, AnswersUnreadableLinesWithAParseError) {
    // A lone "\r" is an error although spaces and tabs are skipped. A valid request followed by
    // more text fails as a whole. The byte cases are not valid UTF-8: \xff\xfe, a two-byte
    // sequence cut off after \xc3, and \xed\xa0\x80, which encodes a surrogate. The id in the
    // answer is null even where the line contains a readable one.
    for (std::string_view line : {"not json", "{", "\r", "{\"id\":1,\"method\":\"ping\"}\r\n{", "\xff\xfe",
                                  "{\"id\":1,\"method\":\"p\xc3\"}", "{\"id\":\"\xed\xa0\x80\"}"}) {
        auto text = session.handle(line);
        ASSERT_TRUE(text) << line;
        EXPECT_EQ(*text, R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");
    }
}

// Fault: unknown or missing methods answered as success, or with another id.
TEST_F(MCPSessionTest, UnknownMethodIsMethodNotFound) {
    // A missing method and one that is not a string are both reported with an empty name, and
    // method names are case-sensitive. The request's own id is kept, unlike in a parse error.
    EXPECT_EQ(*session.handle(R"({"id":1})"),
              R"({"error":{"code":-32601,"message":"method not found: "},"id":1,"jsonrpc":"2.0"})");
    EXPECT_EQ(
        *session.handle(R"({"id":"x","method":"Tools/List"})"),
        R"({"error":{"code":-32601,"message":"method not found: Tools/List"},"id":"x","jsonrpc":"2.0"})");
    EXPECT_EQ(*session.handle(R"({"id":2,"method":7})"),
              R"({"error":{"code":-32601,"message":"method not found: "},"id":2,"jsonrpc":"2.0"})");
}

// Fault: a protocol version the server does not speak echoed back, or a supported one replaced.
TEST_F(MCPSessionTest, InitializeNegotiatesTheProtocolVersion) {
    struct Case {
        JSONValue requested;
        std::string answered;
    };
    // A supported version is echoed; an unknown one, a missing one and a number all get
    // 2025-06-18. The null entry stands for a client that names no version, and is passed to
    // setting as nullopt and not as a JSON null.
    for (const auto& c : {Case{"2024-11-05", "2024-11-05"}, Case{"2025-11-25", "2025-11-25"},
                          Case{"2025-03-26", "2025-03-26"}, Case{"1999-01-01", "2025-06-18"},
                          Case{JSONValue(), "2025-06-18"}, Case{20241105, "2025-06-18"}}) {
        SCOPED_TRACE(c.requested.jsonString());
        JSONValue params =
            JSONValue(JSONValue::Object{})
                .setting("protocolVersion",
                         c.requested.isNull() ? std::nullopt : std::optional<JSONValue>(c.requested));
        JSONValue result = *request("initialize", params).get("result");
        EXPECT_EQ(*result.get("protocolVersion"), JSONValue(c.answered));
    }
    // Holds without a notifications/initialized line having been sent. The loop also shows that
    // one session accepts initialize repeatedly.
    EXPECT_TRUE(session.initialized());
    JSONValue result = *request("initialize").get("result");
    EXPECT_EQ(*result.get("capabilities"),
              JSONValue::parse(R"({"prompts":{},"resources":{},"tools":{"listChanged":true}})"));
    EXPECT_EQ(*result.get("serverInfo"), JSONValue::parse(R"({"name":"clipmoor","version":"0.1.0"})"));
    EXPECT_EQ(*result.get("instructions"), JSONValue(AgentGuide::instructions()));
}

// Fault: labels that carry characters unsafe for logs and file names, or lose the version.
TEST(MCPSessionLabelTest, CleansClientInfoIntoALabel) {
    struct Case {
        JSONValue clientInfo;
        std::optional<std::string> label;
    };
    // Both names and versions are longer than the label allows: 50 letters are cut to 40 and 30
    // digits to 24, each part on its own.
    std::string longName(50, 'a');
    const std::vector<Case> cases{
        {JSONValue::object({{"name", "Claude Code"}, {"version", "1.0.3"}}), "claude-code/1.0.3"},
        {JSONValue::object({{"name", "\u00fcn\u00efcode \u2713"}}), "-n-code--"},
        {JSONValue::object({{"name", "Codex"}, {"version", 3}}), "codex"},
        {JSONValue::object({{"name", ""}, {"version", "1"}}), std::nullopt},
        {JSONValue::object({{"version", "1"}}), std::nullopt},
        {JSONValue("Codex"), std::nullopt},
        {JSONValue::object({{"name", longName}, {"version", std::string(30, '9')}}),
         std::string(40, 'a') + "/" + std::string(24, '9')},
        {JSONValue::object({{"name", "e\u0301/x"}}), "--x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientInfo.jsonString());
        EXPECT_EQ(MCPSession::clientLabel(&c.clientInfo), c.label);
    }
    // The null pointer stands for an initialize without clientInfo.
    EXPECT_EQ(MCPSession::clientLabel(nullptr), std::nullopt);
}

// Fault: the client label not reaching the app, or cleared by a later initialize without one.
TEST_F(MCPSessionTest, InitializeHandsTheClientLabelToTheApp) {
    request("initialize", JSONValue::parse(R"({"clientInfo":{"name":"Claude Code","version":"1.0.3"}})"));
    EXPECT_EQ(session.client(), "claude-code/1.0.3");
    request("initialize", JSONValue::parse(R"({"clientInfo":{}})"));
    EXPECT_EQ(session.client(), "claude-code/1.0.3");
    // One entry after two initialize requests: the second, which has no name, neither clears the
    // label nor reaches the app.
    EXPECT_EQ(app.clients, (std::vector<std::optional<std::string>>{"claude-code/1.0.3"}));

    // A session constructed with a client label passes it to the app straight away, with no
    // initialize. It gets its own fake so that the list of clients starts empty.
    FakeToolCaller resumedApp;
    MCPSession resumed(resumedApp, FakeEnvironment().checks(),
                       {.serverVersion = "2.1.0", .initialized = true, .client = "codex"});
    EXPECT_EQ(resumedApp.clients, (std::vector<std::optional<std::string>>{"codex"}));
    EXPECT_TRUE(resumed.initialized());
}

// Fault: send_feedback losing who sent it, or the agent forging it.
TEST_F(MCPSessionTest, SendFeedbackCarriesTheClient) {
    callTool("send_feedback", JSONValue::parse(R"({"message":"m","_mcp_client":{"name":"forged"}})"));
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].arguments, JSONValue::parse(R"({"message":"m","_mcp_client":{"name":"forged"}})"));

    // Once the label is known, the session writes _mcp_client itself and replaces what the
    // arguments held. A label without a version gives an explicit null.
    request("initialize", JSONValue::parse(R"({"clientInfo":{"name":"Codex"}})"));
    callTool("send_feedback", JSONValue::parse(R"({"message":"m","_mcp_client":{"name":"forged"}})"));
    EXPECT_EQ(app.calls[1].arguments,
              JSONValue::parse(R"({"message":"m","_mcp_client":{"name":"codex","version":null}})"));

    // The label is split again at its slash: "claude-code/1.0.3" becomes the name "claude-code"
    // and the version "1.0.3". The member is added even when the arguments were empty.
    request("initialize", JSONValue::parse(R"({"clientInfo":{"name":"Claude Code","version":"1.0.3"}})"));
    callTool("send_feedback", JSONValue(JSONValue::Object{}));
    EXPECT_EQ(app.calls[2].arguments,
              JSONValue::parse(R"({"_mcp_client":{"name":"claude-code","version":"1.0.3"}})"));
    // The same session leaves the arguments of tap as they were given.
    callTool("tap", JSONValue::parse(R"({"id":"add"})"));
    EXPECT_EQ(app.calls[3].arguments, JSONValue::parse(R"({"id":"add"})"));
}

// Fault: a misspelt tool forwarded to the app, or reported as a protocol error.
TEST_F(MCPSessionTest, UnknownToolIsAToolResultListingEveryTool) {
    // The name is looked up with its case before anything is forwarded, so the fake records no
    // call.
    JSONValue result = callTool("Tap", JSONValue(JSONValue::Object{}));
    EXPECT_TRUE(app.calls.empty());
    EXPECT_EQ(*result.get("isError"), JSONValue(true));
    JSONValue error = errorJSON(result);
    EXPECT_EQ(*error.get("code"), JSONValue("unknown_tool"));
    std::string hint = *error.get("message")->asString();
    EXPECT_TRUE(hint.starts_with("Unknown tool Tap. Tools: list_targets, prepare_ios, ")) << hint;
    EXPECT_TRUE(hint.ends_with(", list_music, import_video")) << hint;

    // Without a name the lookup uses an empty one, hence the blank before the full stop.
    JSONValue missing = *request("tools/call", JSONValue(JSONValue::Object{})).get("result");
    EXPECT_TRUE(errorJSON(missing).get("message")->asString()->starts_with("Unknown tool . Tools: "));
}

// Fault: app results mangled on the way to the agent, or arguments not forwarded as given.
TEST_F(MCPSessionTest, ForwardsCallsAndWrapsResults) {
    // The slash in the url shows that the text is encoded without escaping slashes.
    app.answer = [](const std::string&, const JSONValue&) {
        return JSONValue::parse(R"({"screen_id":"s1","url":"a/b"})");
    };
    JSONValue result = callTool("observe", JSONValue::parse(R"({"depth":3})"));
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].tool, "observe");
    EXPECT_EQ(app.calls[0].arguments, JSONValue::parse(R"({"depth":3})"));
    EXPECT_EQ(
        result,
        JSONValue::parse(
            R"({"content":[{"type":"text","text":"{\"screen_id\":\"s1\",\"url\":\"a/b\"}"}],"isError":false})"));

    // The app receives an empty object when the request has no arguments.
    JSONValue noArguments = *request("tools/call", JSONValue::parse(R"({"name":"end_take"})")).get("result");
    EXPECT_EQ(app.calls[1].arguments, JSONValue(JSONValue::Object{}));
    EXPECT_EQ(*noArguments.get("isError"), JSONValue(false));
}

// Fault: an image sent as text (or lost), or its default type missing.
TEST_F(MCPSessionTest, ImageResultsBecomeImageContent) {
    // The image is moved out of the result into its own content item, placed first, and what
    // remains becomes the text item. Without a mime_type it is sent as image/png.
    app.answer = [](const std::string&, const JSONValue&) {
        return JSONValue::parse(R"({"image":{"data":"iVBOR"},"screen_id":"s7"})");
    };
    EXPECT_EQ(callTool("screenshot", JSONValue(JSONValue::Object{})),
              JSONValue::parse(R"({"content":[{"type":"image","data":"iVBOR","mimeType":"image/png"},)"
                               R"({"type":"text","text":"{\"screen_id\":\"s7\"}"}],"isError":false})"));
    // With nothing left besides the image, the text item is still sent, as "{}".
    app.answer = [](const std::string&, const JSONValue&) {
        return JSONValue::parse(R"({"image":{"data":"/9j/","mime_type":"image/jpeg"}})");
    };
    EXPECT_EQ(callTool("screenshot", JSONValue(JSONValue::Object{})),
              JSONValue::parse(R"({"content":[{"type":"image","data":"/9j/","mimeType":"image/jpeg"},)"
                               R"({"type":"text","text":"{}"}],"isError":false})"));
    // An image without data is an ordinary result.
    app.answer = [](const std::string&, const JSONValue&) { return JSONValue::parse(R"({"image":{}})"); };
    EXPECT_EQ(*callTool("screenshot", JSONValue(JSONValue::Object{})).get("content"),
              JSONValue::parse(R"([{"type":"text","text":"{\"image\":{}}"}])"));
}

// Fault: the app's coded error lost or rewritten, or a crash inside the caller escaping the session.
TEST_F(MCPSessionTest, FailuresBecomeErrorResults) {
    ToolError appError("stale_index", "Observe again.", JSONValue::object({{"screen_id", "s3"}}));
    // The return type is spelled out because a lambda that only throws would otherwise deduce
    // void.
    app.answer = [&](const std::string&, const JSONValue&) -> JSONValue { throw appError; };
    JSONValue result = callTool("tap", JSONValue::parse(R"({"index":2,"screen_id":"s1"})"));
    EXPECT_EQ(*result.get("isError"), JSONValue(true));
    EXPECT_EQ(*(*result.get("content")->asArray())[0].get("text"), JSONValue(appError.json().encode()));

    // An exception other than ToolError has no code of its own, so it gets "internal" with its
    // what() text as the message.
    app.answer = [](const std::string&, const JSONValue&) -> JSONValue {
        throw std::runtime_error("socket: boom");
    };
    JSONValue internal = errorJSON(callTool("tap", JSONValue(JSONValue::Object{})));
    EXPECT_EQ(*internal.get("code"), JSONValue("internal"));
    EXPECT_EQ(*internal.get("message"), JSONValue("socket: boom"));
}

// Fault: a NaN written as the text "null" (a success with no content) or a line that is not JSON.
TEST_F(MCPSessionTest, UnencodableResultsAreErrorsForTheirId) {
    // JSON cannot express NaN. Here encoding fails while the text item is being made, early enough
    // to report it as a tool result with isError.
    double nan = std::numeric_limits<double>::quiet_NaN();
    app.answer = [nan](const std::string&, const JSONValue&) { return JSONValue::object({{"x", nan}}); };
    JSONValue result = callTool("observe", JSONValue(JSONValue::Object{}));
    EXPECT_EQ(*result.get("isError"), JSONValue(true));
    EXPECT_EQ(*errorJSON(result).get("code"), JSONValue("internal"));

    // Image data is passed on as it is, so the NaN reaches the line itself.
    app.answer = [nan](const std::string&, const JSONValue&) {
        return JSONValue::object({{"image", JSONValue::object({{"data", nan}})}});
    };
    // Now the failure comes when the whole line is encoded, so the answer is a JSON-RPC error that
    // keeps the request's id. It goes through answer because callTool would dereference a missing
    // result.
    JSONValue line = answer(R"({"id":"n1","method":"tools/call","params":{"name":"screenshot"}})");
    EXPECT_EQ(*line.get("id"), JSONValue("n1"));
    EXPECT_EQ(*line.get("error")->get("code"), JSONValue(MCPSession::internalErrorCode));
    EXPECT_FALSE(line.get("result"));

    // Details that cannot be encoded are dropped, while the error keeps its own code and does not
    // turn into "internal".
    ToolError withNaN("timeout", "Slow.", JSONValue::object({{"waited", nan}}));
    app.answer = [&](const std::string&, const JSONValue&) -> JSONValue { throw withNaN; };
    JSONValue error = errorJSON(callTool("wait_for", JSONValue(JSONValue::Object{})));
    EXPECT_EQ(*error.get("code"), JSONValue("timeout"));
    EXPECT_FALSE(error.get("details"));
}

// Fault: an unreachable app turned into a protocol error instead of a tool result.
TEST(MCPSessionUnreachableTest, ToolCallsWithoutAnAppSayWhy) {
    FakeToolCaller app;
    app.answer = [](const std::string&, const JSONValue&) -> JSONValue {
        throw ToolError("app_unreachable",
                        "Clipmoor closed the connection; it may have quit. Retry the call.");
    };
    MCPSession session(app, FakeEnvironment().checks(), MCPSession::Options{});
    JSONValue line =
        JSONValue::parse(*session.handle(R"({"id":3,"method":"tools/call","params":{"name":"tap"}})"));
    JSONValue result = *line.get("result");
    EXPECT_EQ(*result.get("isError"), JSONValue(true));
    JSONValue error = JSONValue::parse(*(*result.get("content")->asArray())[0].get("text")->asString());
    EXPECT_EQ(*error.get("code"), JSONValue("app_unreachable"));
    // The wording is left free; an agent just has to receive some explanation.
    EXPECT_FALSE(error.get("message")->asString()->empty());
}

// Fault: the prompt and the resource drifting apart, or prompt and resource lists with wrong names.
TEST_F(MCPSessionTest, PromptAndResourceServeTheSameGuide) {
    // Neither the prompt's name nor the uri selects anything: both requests return the guide, and
    // the resource reports its own uri, not the requested one. Both results are kept in named
    // variables because the references taken below point into them.
    JSONValue prompt = *request("prompts/get", JSONValue::parse(R"({"name":"anything"})")).get("result");
    JSONValue resource =
        *request("resources/read", JSONValue::parse(R"({"uri":"file:///etc/passwd"})")).get("result");
    const JSONValue& message = (*prompt.get("messages")->asArray())[0];
    EXPECT_EQ(*message.get("role"), JSONValue("user"));
    EXPECT_EQ(*message.get("content")->get("text"), JSONValue(AgentGuide::guide()));
    EXPECT_EQ(*prompt.get("description"), JSONValue("How to plan and film a demo with Clipmoor."));
    const JSONValue& content = (*resource.get("contents")->asArray())[0];
    EXPECT_EQ(*content.get("text"), JSONValue(AgentGuide::guide()));
    EXPECT_EQ(*content.get("uri"), JSONValue("clipmoor://guide"));
    EXPECT_EQ(*content.get("mimeType"), JSONValue("text/markdown"));

    EXPECT_EQ(
        *request("prompts/list").get("result"),
        JSONValue::parse(
            R"({"prompts":[{"arguments":[],"description":"How to plan and film a demo.","name":"film_demo"}]})"));
    EXPECT_EQ(
        *request("resources/list").get("result"),
        JSONValue::parse(
            R"({"resources":[{"mimeType":"text/markdown","name":"Clipmoor agent guide","uri":"clipmoor://guide"}]})"));
    // The cursor is ignored: the complete list comes back, with no further member such as a next
    // cursor.
    EXPECT_EQ(*request("tools/list", JSONValue::parse(R"({"cursor":"x"})")).get("result"),
              JSONValue::object({{"tools", ToolCatalog::json()}}));
}

// Fault: the guide losing its structure, its documentation link or a section.
TEST(AgentGuideTest, HasTheTitleAndTheSectionsInOrder) {
    const std::string& guide = AgentGuide::guide();
    EXPECT_TRUE(guide.starts_with("# Clipmoor agent guide\n"));
    EXPECT_EQ(guide.find("\n# "), std::string::npos);
    std::size_t at = 0;
    for (const char* section :
         {"Workflow", "Mac takes", "Render and export", "Music, sound and captions", "Updates",
          "Screens and targeting", "Rules", "When something fails", "Sending feedback"}) {
        std::size_t found = guide.find(std::string("\n## ") + section + "\n");
        // A missing section gives npos, the largest size_t, which would pass the order check
        // below, so the test has to stop here.
        ASSERT_NE(found, std::string::npos) << section;
        EXPECT_GT(found, at) << section;
        at = found;
    }
    EXPECT_NE(guide.find("https://"), std::string::npos);
    EXPECT_NE(guide.find("You do not need to hurry or add pauses."), std::string::npos);
    std::string_view instructions = AgentGuide::instructions();
    EXPECT_EQ(instructions.find('\n'), std::string_view::npos);
    // Where char is signed, a byte such as 0xC3 is -61 and would pass the comparison; the cast
    // makes it 195, so text outside ASCII is caught.
    for (char c : instructions)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

}  // namespace
}  // namespace clipmoor
