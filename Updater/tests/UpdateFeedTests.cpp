/*
 * Feeds the parser small XML documents built from strings and checks both the parsed items and the
 * choice of update. The helpers item and feed produce a valid document by default, so most refusal
 * cases change one value and leave the rest acceptable. Some cases also cut these strings at fixed
 * offsets, which ties them to the exact text the helpers emit.
 */
#include <gtest/gtest.h>

#include "Updater/UpdateFailure.h"
#include "Updater/UpdateFeed.h"

namespace clipmoor::updater {
namespace {

const std::string signature(88, 'A');  // base64 of 64 zero bytes: "AAAA…A=="

// Values go in unescaped, which lets a case pass "&e;" as a live entity reference. The text must
// keep starting with the six characters of "<item>", because the repeated-build case removes them
// with substr(6) and puts its own opening in front.
std::string item(const std::string& build, const std::string& display = "2.0.0",
                 const std::string& length = "100", const std::string& sig = "") {
    // An empty sig selects the default: 86 characters plus "==" make 88, which is base64 for 64
    // bytes, the size of an Ed25519 signature.
    const std::string s = sig.empty() ? std::string(86, 'A') + "==" : sig;
    return "<item><title>Clipmoor</title><clipmoor:displayVersion>" + display +
           "</clipmoor:displayVersion><clipmoor:build>" + build +
           "</clipmoor:build><enclosure url=\"https://example.test/a.tar.gz\" length=\"" + length +
           "\" type=\"application/gzip\" clipmoor:edSignature=\"" + s + "\"/></item>";
}

// The XML declaration is exactly 21 characters long. The DOCTYPE case drops it with substr(21) to
// put its own prolog first, so a change here must be matched there.
std::string feed(const std::string& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:clipmoor=\"https://clipmoor.app/xmlns/update\">"
           "<channel><title>Clipmoor</title>" +
           items + "</channel></rss>";
}

// Catches picking the first or the last item instead of the newest, and offering older builds.
TEST(UpdateFeedTest, TheNewestBuildAboveTheRunningOneWins) {
    // The highest build sits in the middle, so taking either end of the list gives 44 or 45
    // instead of 46.
    const auto items = parseFeed(feed(item("44", "2.0.9") + item("46", "2.1.1") + item("45", "2.1.0")));
    ASSERT_EQ(items.size(), 3u);
    // Index 1 is the second item in the document, so this also pins that parsing keeps feed order
    // and does not sort.
    EXPECT_EQ(items[1].displayVersion, "2.1.1");
    EXPECT_EQ(items[1].archiveURL, "https://example.test/a.tar.gz");
    EXPECT_EQ(items[1].length, 100u);
    EXPECT_EQ(newestUpdate(items, 45)->build, 46);
    EXPECT_EQ(newestUpdate(items, 10)->build, 46);
    EXPECT_FALSE(newestUpdate(items, 46)) << "an equal build is no update";
    EXPECT_FALSE(newestUpdate(items, 50)) << "older builds are ignored";
    // A channel without items is a valid feed with nothing to offer, not an error.
    EXPECT_TRUE(parseFeed(feed("")).empty());
}

// Catches a reader that half-applies a broken feed or expands entities from a DOCTYPE.
TEST(UpdateFeedTest, MalformedFeedsAreRefusedWhole) {
    struct Case {
        const char* name;
        std::string xml;
    };
    // Offsets and sizes matter in some cases. Cutting at 80 characters ends inside the namespace
    // URL of the rss tag. "AAAA" is valid base64 but gives 3 bytes, not 64. The oversized feed
    // holds maximumFeedBytes spaces plus the wrapper, so it is over the limit, and since an empty
    // channel is accepted, only its size can get it refused.
    const std::vector<Case> cases = {
        {"not XML", "this is not xml"},
        {"truncated", feed(item("45")).substr(0, 80)},
        {"other root", "<feed><channel/></feed>"},
        {"no channel", "<rss version=\"2.0\"></rss>"},
        {"two channels", "<rss><channel/><channel/></rss>"},
        {"build not a number", feed(item("45a"))},
        {"build empty", feed(item(""))},
        {"no display version", feed(item("45", ""))},
        {"length zero", feed(item("45", "2.0", "0"))},
        {"negative length", feed(item("45", "2.0", "-5"))},
        {"signature not base64", feed(item("45", "2.0", "100", "!!!!"))},
        {"signature too short", feed(item("45", "2.0", "100", "AAAA"))},
        {"one bad item among good ones", feed(item("44") + item("x"))},
        {"build repeated", feed("<item><clipmoor:build>1</clipmoor:build>" + item("45").substr(6))},
        {"build outside the namespace",
         "<rss xmlns:clipmoor=\"https://clipmoor.app/xmlns/update\"><channel><item><build>45</build>"
         "<clipmoor:displayVersion>2</clipmoor:displayVersion><enclosure url=\"https://x/a\" length=\"1\" "
         "clipmoor:edSignature=\"" +
             std::string(86, 'A') + "==\"/></item></channel></rss>"},
        {"entity DOCTYPE",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
             feed(item("45", "&e;")).substr(21)},
        {"too large", feed(std::string(maximumFeedBytes, ' '))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseFeed(c.xml);
            ADD_FAILURE() << "accepted";
        } catch (const UpdateFailure& failure) {
            // The code and domain are checked as well as the type, so each kind of bad feed must
            // surface as the same feed failure.
            EXPECT_EQ(failure.error().code, UpdateError::feedFailed);
            EXPECT_EQ(failure.error().domain, "updater");
        }
    }
}

}  // namespace
}  // namespace clipmoor::updater
