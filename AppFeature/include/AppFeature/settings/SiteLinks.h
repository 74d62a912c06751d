#pragma once
// The fixed pages of the maker's web site that the windows link to and the agent set-up prompt
// names. The site is one build setting (checked to be https at configure); each page is its
// address followed by the page's path.

#include <string>
#include <string_view>

namespace clipmoor {

struct SiteLinks {
    std::string privacyPolicy;  // /privacy
    std::string docs;           // /docs
    std::string mcpSetupGuide;  // /docs/mcp-setup
    std::string changelog;      // /changelog
    std::string agentGuide;     // /agents.md, the guide an agent sets itself up from

    // The pages of the site at `site` (no trailing /).
    static SiteLinks of(std::string_view site);
    // The build's site, formed once.
    static const SiteLinks& standard();
};

}  // namespace clipmoor
