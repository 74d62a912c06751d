/*
 * Checks the message channel from the bytes up: frames are built and fed to a decoder in pieces,
 * then requests, responses and errors are compared with their JSON text. The last part covers
 * payloads from which just the id is recovered. Each test makes its own decoders and values, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "IPC/IPCMessages.h"

namespace clipmoor {
namespace {

// Builds the four length bytes by hand, so a header can announce a size without its payload:
// 67108865 gives the bytes 04 00 00 01.
std::string header(std::uint32_t length) {
    return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                       static_cast<char>(length >> 8), static_cast<char>(length)};
}

// Catches a little-endian or misplaced length.
TEST(IPCFramingTests, FrameIsABigEndianLengthAndThePayload) {
    // The size 6 is given because the text starts with zero bytes, where a plain C string would
    // end.
    EXPECT_EQ(IPCFraming::frame("{}"), std::string("\0\0\0\x02{}", 6));
    // A payload of 66051 bytes has three different length bytes, 1, 2 and 3, so swapped bytes
    // show.
    EXPECT_EQ(IPCFraming::frame(std::string(0x010203, 'a')).substr(0, 4), std::string("\0\x01\x02\x03", 4));
}

// Catches payloads lost, merged or reordered when frames arrive split or together.
TEST(IPCFramingTests, DecoderSplitsAtEveryBoundary) {
    const std::string stream =
        IPCFraming::frame("first") + IPCFraming::frame("") + IPCFraming::frame("third!");
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // The 23-byte stream is cut in three at each ordered pair of points; equal points give an
        // empty middle piece, which must change nothing.
        for (std::size_t second = cut; second <= stream.size(); ++second) {
            IPCFraming::Decoder decoder;
            std::vector<std::string> payloads;
            for (auto piece :
                 {stream.substr(0, cut), stream.substr(cut, second - cut), stream.substr(second)}) {
                for (auto& payload : decoder.feed(piece))
                    payloads.push_back(payload);
            }
            ASSERT_EQ(payloads, (std::vector<std::string>{"first", "", "third!"})) << cut << " " << second;
        }
    }
    IPCFraming::Decoder oneByOne;
    const std::string frame = IPCFraming::frame("abc");
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        EXPECT_TRUE(oneByOne.feed(frame.substr(i, 1)).empty());
    EXPECT_EQ(oneByOne.feed(frame.substr(frame.size() - 1)), std::vector<std::string>{"abc"});
}

// Catches a limit off by one, and a too-long header noticed only after its payload arrived.
TEST(IPCFramingTests, RefusesAnnouncedLengthsAboveTheLimit) {
    IPCFraming::Decoder atLimit;
    // The header alone is accepted and yields no payload yet, so the limit is tested without 64
    // MiB of data.
    EXPECT_TRUE(atLimit.feed(header(IPCFraming::maxFrameBytes)).empty());

    IPCFraming::Decoder aboveLimit;
    // Three bytes do not yet make a length, so the refusal must come with the fourth.
    EXPECT_TRUE(aboveLimit.feed(header(IPCFraming::maxFrameBytes + 1).substr(0, 3)).empty());
    try {
        aboveLimit.feed(header(IPCFraming::maxFrameBytes + 1).substr(3));
        FAIL() << "no FrameTooLarge";
    } catch (const IPCFraming::FrameTooLarge& error) {
        EXPECT_EQ(error.bytes, 67'108'865);
    }
    // The stream stays broken.
    EXPECT_THROW(aboveLimit.feed("more"), IPCFraming::FrameTooLarge);
}

// Catches required keys treated as optional, null arguments refused, and helper_pid dropped.
TEST(IPCMessageTests, RequestReadsByTheChannelRules) {
    struct Case {
        std::string json;
        std::optional<IPCRequest> request;
    };
    // A missing arguments key is refused while null passes, a null cwd reads as absent, and an
    // unknown key is ignored. An id must be a whole number: the string "5" and 1.5 both fail.
    for (const Case& c : std::vector<Case>{
             {R"({"id":1,"tool":"tap","arguments":{"x":1}})",
              IPCRequest{1, "tap", JSONValue::object({{"x", 1}})}},
             {R"({"id":2,"tool":"t","arguments":null,"cwd":null})", IPCRequest{2, "t", nullptr}},
             {R"({"id":3,"tool":"t","arguments":[],"cwd":"/w","client":"c","helper_pid":7,"extra":1})",
              IPCRequest{3, "t", JSONValue::Array{}, "/w", "c", 7}},
             {R"({"id":4,"tool":"t"})", std::nullopt},
             {R"({"id":"5","tool":"t","arguments":null})", std::nullopt},
             {R"({"id":1.5,"tool":"t","arguments":null})", std::nullopt},
             {R"({"tool":"t","arguments":null})", std::nullopt},
             {R"([1])", std::nullopt},
         }) {
        SCOPED_TRACE(c.json);
        if (c.request) {
            EXPECT_EQ(json::decodeText<IPCRequest>(c.json), *c.request);
        } else {
            EXPECT_THROW(json::decodeText<IPCRequest>(c.json), JSONDecodingError);
        }
    }
    // Unset optional fields are left out, but null arguments are written, since reading requires
    // the key.
    EXPECT_EQ(json::encodeText(IPCRequest{1, "t", nullptr}), R"({"arguments":null,"id":1,"tool":"t"})");
}

// Catches a null result dropped on writing, and the coded form of the error replaced by the
// agent form.
TEST(IPCMessageTests, ResponseCarriesResultOrError) {
    EXPECT_EQ(json::encodeText(IPCResponse(1, JSONValue())), R"({"id":1,"result":null})");
    IPCResponse nullResult = json::decodeText<IPCResponse>(R"({"id":1,"result":null})");
    // A null result reads back as an empty field, not as a JSON null held in it.
    EXPECT_FALSE(nullResult.result);
    EXPECT_FALSE(nullResult.error);

    IPCResponse failed(2, ToolError("timeout", "command timed out"));
    EXPECT_EQ(json::encodeText(failed), R"({"error":{"code":"timeout","hint":"command timed out"},"id":2})");
    EXPECT_EQ(json::decodeText<IPCResponse>(json::encodeText(failed)), failed);

    IPCResponse both =
        json::decodeText<IPCResponse>(R"({"id":3,"result":1,"error":{"code":"c","hint":"h"}})");
    EXPECT_EQ(both.result, JSONValue(1));
    EXPECT_EQ(both.error, ToolError("c", "h"));
    EXPECT_THROW(json::decodeText<IPCResponse>(
                     R"({"id":4,"error":{"code":"c","hint":"h","fix":[{"action":"x","text":"t"}]}})"),
                 JSONDecodingError);
    // JSON has no form for NaN, so encoding must throw rather than write something a reader
    // refuses.
    EXPECT_THROW(IPCFraming::encode(IPCResponse(5, JSONValue(std::nan("")))), JSONEncodingError);
}

// Catches an id that cannot be recovered from a payload the record decoder refuses.
TEST(IPCMessageTests, PayloadIdOfUnreadableRecords) {
    EXPECT_EQ(payloadId(R"({"id":9,"tool":3})"), 9);
    // A fractional id gives nothing; it is not cut down to 9.
    EXPECT_EQ(payloadId(R"({"id":9.5})"), std::nullopt);
    EXPECT_EQ(payloadId(R"({"tool":"t"})"), std::nullopt);
    EXPECT_EQ(payloadId("not json"), std::nullopt);
    EXPECT_EQ(payloadId("[9]"), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
