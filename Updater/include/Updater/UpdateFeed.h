#pragma once
// The update feed: an RSS document whose channel lists one item per release.
//
//   <rss version="2.0" xmlns:clipmoor="https://clipmoor.app/xmlns/update">
//     <channel>
//       <item>
//         <title>Clipmoor 2.1.0</title>
//         <clipmoor:displayVersion>2.1.0</clipmoor:displayVersion>
//         <clipmoor:build>45</clipmoor:build>
//         <enclosure url="https://…/Clipmoor-2.1.0.tar.gz" length="123456"
//                    type="application/gzip" clipmoor:edSignature="<base64 Ed25519 of the archive>"/>
//       </item>
//     </channel>
//   </rss>
//
// Elements the reader does not know (title, description, dates) are ignored; a known one that is
// missing, repeated or malformed refuses the whole feed, so a broken feed never half-applies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Updater/SoftwareUpdater.h"

namespace clipmoor::updater {

inline constexpr const char* feedNamespace = "https://clipmoor.app/xmlns/update";

struct FeedItem {
    std::string displayVersion;
    std::int64_t build = 0;
    std::string archiveURL;
    std::uint64_t length = 0;
    std::string signature;  // base64 of 64 bytes

    UpdateItem updateItem() const { return {displayVersion, std::to_string(build)}; }
    friend bool operator==(const FeedItem&, const FeedItem&) = default;
};

// Feeds above this size are refused before they are read.
inline constexpr std::size_t maximumFeedBytes = 1 << 20;

// Reads a feed with the network and entity expansion off; a document with a DOCTYPE is refused.
// Throws UpdateFailure (feedFailed) for anything malformed.
std::vector<FeedItem> parseFeed(std::string_view xml);

// The item with the highest build above the running build (the first of equals); none when no
// item is newer.
std::optional<FeedItem> newestUpdate(const std::vector<FeedItem>& items, std::int64_t runningBuild);

}  // namespace clipmoor::updater
