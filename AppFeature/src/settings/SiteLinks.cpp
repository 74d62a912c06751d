/*
 * Derives the site's links from one base address, which must not end in a slash; the standard set
 * is built once, on first use.
 */
#include "AppFeature/settings/SiteLinks.h"

#include "BuildSettings/BuildSettings.h"

namespace clipmoor {

SiteLinks SiteLinks::of(std::string_view site) {
    const std::string base(site);
    return SiteLinks{base + "/privacy", base + "/docs", base + "/docs/mcp-setup", base + "/changelog",
                     base + "/agents.md"};
}

const SiteLinks& SiteLinks::standard() {
    static const SiteLinks links = of(build::siteURL);
    return links;
}

}  // namespace clipmoor
