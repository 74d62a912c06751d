/*
 * Turns the text of an update feed into FeedItem values and picks the one worth offering.
 * parseFeed is all or nothing: an item with a missing, repeated or unreadable part throws
 * feedFailed for the whole feed, so callers see complete items alone. Names are matched together
 * with their XML namespace, and values are trimmed before they are read. The signature is tested
 * for its form here, not against an archive. newestUpdate then compares build numbers; the display
 * version plays no part.
 */
#include "Updater/UpdateFeed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

#include "DemoCore/text/TrimmedText.h"
#include "Updater/UpdateFailure.h"
#include "Updater/UpdateSigning.h"

namespace clipmoor::updater {
namespace {

// Frees the whole tree, so the node pointers passed around below are valid only while parseFeed
// holds the document.
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
// For the strings libxml2 allocates for its caller when it returns content or attribute values.
struct TextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using Text = std::unique_ptr<xmlChar, TextFree>;

[[noreturn]] void malformed(const std::string& why) {
    throw UpdateFailure(UpdateError::feedFailed, "The update feed is malformed: " + why);
}

// Feed texts and keys may carry spaces, tabs and line breaks around them.
constexpr std::string_view feedSpace = " \t\r\n";

// Compares the namespace URI and not the prefix, so a feed may choose its own prefix. A null URI
// asks for no namespace at all: an <item> under a default xmlns does not match.
bool named(const xmlNode* node, const char* name, const char* namespaceURI) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), name) != 0) {
        return false;
    }
    if (namespaceURI == nullptr)
        return node->ns == nullptr;
    return node->ns != nullptr && node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), namespaceURI) == 0;
}

// The one child element with that name; none when missing, refused when repeated.
const xmlNode* onlyChild(const xmlNode* parent, const char* name, const char* namespaceURI) {
    // Looks at direct children only. A repeat is refused because picking one of two builds or
    // enclosures would be arbitrary.
    const xmlNode* found = nullptr;
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (!named(child, name, namespaceURI))
            continue;
        if (found != nullptr)
            malformed(std::string("more than one <") + name + ">");
        found = child;
    }
    return found;
}

std::string textOf(const xmlNode* node) {
    Text text(xmlNodeGetContent(node));
    return text ? std::string(ascii::trimmed(reinterpret_cast<const char*>(text.get()), feedSpace))
                : std::string();
}

// A missing attribute gives nullopt and an empty one an empty string, so callers test for both.
// The two lookups keep plain and namespaced attributes of the same name apart.
std::optional<std::string> attribute(const xmlNode* node, const char* name, const char* namespaceURI) {
    Text text(namespaceURI == nullptr ? xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name))
                                      : xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                                     reinterpret_cast<const xmlChar*>(namespaceURI)));
    if (!text)
        return std::nullopt;
    return std::string(ascii::trimmed(reinterpret_cast<const char*>(text.get()), feedSpace));
}

// The number must fill the text and fit the type, so "42x", "4 2" and an overflowing value give
// nullopt. from_chars takes no leading plus, hence "+42" is stripped to "42" when signs are
// allowed and refused when they are not.
template <class Integer>
std::optional<Integer> decimal(std::string_view text, bool allowSign) {
    if (allowSign && !text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (!allowSign && text.front() == '-'))
        return std::nullopt;
    Integer value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// index counts from 0, while the messages count from 1 for a human reader.
FeedItem readItem(const xmlNode* item, std::size_t index) {
    const std::string where = "item " + std::to_string(index + 1) + ": ";
    const xmlNode* build = onlyChild(item, "build", feedNamespace);
    const xmlNode* display = onlyChild(item, "displayVersion", feedNamespace);
    const xmlNode* enclosure = onlyChild(item, "enclosure", nullptr);
    if (build == nullptr || display == nullptr || enclosure == nullptr) {
        malformed(where + "it needs a build, a display version and an enclosure");
    }
    FeedItem result;
    const auto buildNumber = decimal<std::int64_t>(textOf(build), true);
    if (!buildNumber)
        malformed(where + "the build is not a decimal integer");
    result.build = *buildNumber;
    result.displayVersion = textOf(display);
    if (result.displayVersion.empty())
        malformed(where + "the display version is empty");
    const auto url = attribute(enclosure, "url", nullptr);
    if (!url || url->empty())
        malformed(where + "the enclosure has no url");
    result.archiveURL = *url;
    const auto length = attribute(enclosure, "length", nullptr);
    // A missing length and an unreadable one both end up as nullopt, so one test covers them along
    // with zero.
    const auto bytes = length ? decimal<std::uint64_t>(*length, false) : std::nullopt;
    if (!bytes || *bytes == 0)
        malformed(where + "the enclosure length is not a positive number");
    result.length = *bytes;
    const auto signature = attribute(enclosure, "edSignature", feedNamespace);
    // Decoded just to test that it is base64 and 64 bytes long. The text form is what the item
    // keeps, and download passes it on to the installer.
    const auto raw = signature ? base64Decode(*signature) : std::nullopt;
    if (!raw || raw->size() != 64)
        malformed(where + "the enclosure has no valid edSignature");
    result.signature = *signature;
    return result;
}

}  // namespace

std::vector<FeedItem> parseFeed(std::string_view xml) {
    // Comes before the parser and also keeps the size well inside the int that xmlReadMemory
    // takes.
    if (xml.size() > maximumFeedBytes)
        malformed("it is larger than 1 MiB");
    // libxml2 wants its global setup done once, before threads use the parser; call_once holds a
    // second caller back until that is done.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    std::unique_ptr<xmlDoc, DocumentFree> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "feed.xml", nullptr, options));
    if (!document)
        malformed("it is not well-formed XML");
    // Entities are declared in a DOCTYPE, so refusing it leaves the ones built into XML.
    if (document->intSubset != nullptr || document->extSubset != nullptr)
        malformed("it has a DOCTYPE");
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr || !named(root, "rss", nullptr))
        malformed("the root element is not <rss>");
    const xmlNode* channel = onlyChild(root, "channel", nullptr);
    if (channel == nullptr)
        malformed("there is no <channel>");
    std::vector<FeedItem> items;
    // Keeps the items in feed order and passes over other children of the channel. A channel
    // without items gives an empty list, which newestUpdate treats as no update.
    for (const xmlNode* child = channel->children; child != nullptr; child = child->next) {
        if (named(child, "item", nullptr))
            items.push_back(readItem(child, items.size()));
    }
    return items;
}

// Both comparisons are strict, so the running build is not offered and the first of equal builds
// wins. With build 10 running and 9, 12, 12, 11 in the feed, the result is the first 12.
std::optional<FeedItem> newestUpdate(const std::vector<FeedItem>& items, std::int64_t runningBuild) {
    const FeedItem* best = nullptr;
    for (const FeedItem& item : items) {
        if (item.build > runningBuild && (best == nullptr || item.build > best->build))
            best = &item;
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

}  // namespace clipmoor::updater
