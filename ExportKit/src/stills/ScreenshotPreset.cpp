/*
 * Holds the table of screenshot sizes for the App Store, launch sites and social posts, and
 * answers questions about it. Rows are built by appStoreRow and otherRow, grouped into three lists
 * and joined by all(), which find and named search by id. The lists and the four shared presets
 * are function-local statics, built on first use and unchanged afterwards. Per preset,
 * acceptedSizes feeds validation, size picks the orientation to render, and fits and primary match
 * presets to a flow's target.
 */
#include "ExportKit/stills/ScreenshotPreset.h"

#include <algorithm>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/EnumTexts.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

namespace ImageFormats {

std::string_view rawValue(ImageFormat format) {
    return json::toString(format);
}
// JPEG files end in "jpg", unlike the "jpeg" that ImageInfo::json reports as the format, so the
// two texts are not interchangeable.
std::string_view fileExtension(ImageFormat format) {
    return format == ImageFormat::png ? "png" : "jpg";
}
// Apple's uniform type identifiers. ImageValidator compares them with ImageInfo::type and
// ImageInfo::json tests for "public.png", so a change here must be made there too.
std::string_view typeIdentifier(ImageFormat format) {
    return format == ImageFormat::png ? "public.png" : "public.jpeg";
}
std::optional<ImageFormat> fromRawValue(std::string_view text) {
    return json::enumFromString<ImageFormat>(text);
}

}  // namespace ImageFormats

namespace {

using Group = ScreenshotPreset::Group;
using Platform = ScreenshotPreset::Platform;
using Layout = ScreenshotPreset::Layout;
using PixelSize = ScreenshotPreset::PixelSize;

// Limits are counted in binary megabytes: 5 * mebibyte is 5242880 bytes. ImageValidator divides by
// the same 1048576 when it prints a limit.
constexpr std::int64_t mebibyte = 1024 * 1024;

const char* const appStoreSpecs =
    "https://developer.apple.com/help/app-store-connect/reference/screenshot-specifications";
const char* const productHuntHelp =
    "https://help.producthunt.com/en/articles/479557-how-to-build-your-product-page";
const char* const betaListHelp = "https://betalist.com/help";
const char* const linkedInHelp = "https://www.linkedin.com/help/linkedin/answer/a563309";
const char* const openGraphHelp = "https://ogp.me/";
const char* const xHelp = "https://help.x.com/en/using-x/posting-gifs-and-pictures";
const char* const instagramHelp = "https://help.instagram.com/";

// Builds a row with what the App Store entries share: group, screen layout, both formats, at most
// 10 pictures and the source page. No maxBytes is set here, as the function takes none.
ScreenshotPreset appStoreRow(std::string id, std::string name, Platform platform, std::int64_t width,
                             std::int64_t height, bool rotates, std::vector<PixelSize> alternates,
                             bool required, std::string displayType, std::string usage) {
    ScreenshotPreset p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.group = Group::appStore;
    p.platform = platform;
    p.layout = Layout::screen;
    p.width = width;
    p.height = height;
    p.rotates = rotates;
    p.alternates = std::move(alternates);
    // Order matters: ImageWriter::write takes the first format when the caller names none, so PNG
    // is the default and JPEG the fallback.
    p.formats = {ImageFormat::png, ImageFormat::jpeg};
    p.maxCount = 10;
    p.required = required;
    p.displayType = std::move(displayType);
    p.usage = std::move(usage);
    p.source = appStoreSpecs;
    return p;
}

// Builds a row for launch sites and social posts, which fit any platform. rotates, alternates,
// required and displayType are not set and keep the defaults of the struct.
ScreenshotPreset otherRow(std::string id, std::string name, Group group, Layout layout, std::int64_t width,
                          std::int64_t height, std::optional<std::int64_t> maxBytes,
                          std::optional<std::int64_t> maxCount, std::string usage, std::string source) {
    ScreenshotPreset p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.group = group;
    p.platform = Platform::any;
    p.layout = layout;
    p.width = width;
    p.height = height;
    p.formats = {ImageFormat::png, ImageFormat::jpeg};
    p.maxBytes = maxBytes;
    p.maxCount = maxCount;
    p.usage = std::move(usage);
    p.source = std::move(source);
    return p;
}

// The sizes are portrait; with rotates true, acceptedSizes adds the landscape versions.
// displayType is a separate identifier whose number need not match the id: this 6.3 inch row
// carries APP_IPHONE_61.
ScreenshotPreset makeIphone63() {
    return appStoreRow(
        "appstore_screenshot_iphone_63", "App Store — iPhone 6.3\" (required)", Platform::iphone, 1206, 2622,
        true, {{1179, 2556}}, true, "APP_IPHONE_61",
        "App Store Connect → your version → iPhone, Dynamic Island (medium display): the one iPhone "
        "size Apple requires.");
}
// The main size, 1320x2868, is the one size() renders to; the alternates are only accepted on
// validation. primary() picks this preset for targets that are neither macOS nor iPad.
ScreenshotPreset makeIphone69() {
    return appStoreRow(
        "appstore_screenshot_iphone_69", "App Store — iPhone 6.9\"", Platform::iphone, 1320, 2868, true,
        {{1290, 2796}, {1260, 2736}}, false, "APP_IPHONE_67",
        "App Store Connect → iPhone, Dynamic Island (large display): native art for the big phones "
        "(else scaled from the 6.5\" set).");
}
ScreenshotPreset makeIpad13() {
    return appStoreRow("appstore_screenshot_ipad_13", "App Store — iPad 13\" (required)", Platform::ipad,
                       2064, 2752, true, {{2048, 2732}}, true, "APP_IPAD_PRO_3GEN_129",
                       "App Store Connect → iPad 13\" Display (required for apps that run on iPad).");
}
// The alternates share the 16:10 shape: 2880/1800 and 1280/800 are both 1.6. Rotation is off, so a
// portrait 1800x2880 image is refused.
ScreenshotPreset makeMac2880() {
    return appStoreRow("appstore_screenshot_mac", "App Store — Mac 2880×1800", Platform::mac, 2880, 1800,
                       false, {{2560, 1600}, {1440, 900}, {1280, 800}}, true, "APP_DESKTOP",
                       "App Store Connect → your macOS version → Mac screenshots (16:10).");
}

// Lists the App Store rows in the order that all() and the error text of named() show them. The
// shared presets are copied in from their accessors, so their values are written once. This runs
// while the list's static is being initialised, so it must not call all() or find(): re-entering
// that initialisation is undefined behaviour.
std::vector<ScreenshotPreset> makeAppStore() {
    return {
        ScreenshotPreset::iphone63(),
        ScreenshotPreset::iphone69(),
        appStoreRow("appstore_screenshot_iphone_65", "App Store — iPhone 6.5\"", Platform::iphone, 1284, 2778,
                    true, {{1242, 2688}}, false, "APP_IPHONE_65",
                    "iPhone, Face ID (large display): needed when you give no 6.9\" set."),
        appStoreRow("appstore_screenshot_iphone_61", "App Store — iPhone 6.1\"", Platform::iphone, 1170, 2532,
                    true, {{1125, 2436}, {1080, 2340}}, false, "APP_IPHONE_58",
                    "iPhone, Face ID (medium display), optional (scaled from 6.3\" otherwise)."),
        appStoreRow("appstore_screenshot_iphone_55", "App Store — iPhone 5.5\"", Platform::iphone, 1242, 2208,
                    true, {}, false, "APP_IPHONE_55", "iPhone, Home Button (large display), optional."),
        appStoreRow("appstore_screenshot_iphone_47", "App Store — iPhone 4.7\"", Platform::iphone, 750, 1334,
                    true, {}, false, "APP_IPHONE_47", "iPhone, Home Button (medium display), optional."),
        appStoreRow("appstore_screenshot_iphone_duo_outer", "App Store — iPhone Duo outer", Platform::iphone,
                    1398, 2034, true, {}, false, "APP_IPHONE_DUO",
                    "App Store Connect → iPhone Duo, outer display (adds the made-for-Duo badge)."),
        appStoreRow("appstore_screenshot_iphone_duo_inner", "App Store — iPhone Duo inner", Platform::iphone,
                    2007, 2853, true, {}, false, "APP_IPHONE_DUO",
                    "App Store Connect → iPhone Duo, inner display."),
        ScreenshotPreset::ipad13(),
        appStoreRow("appstore_screenshot_ipad_11", "App Store — iPad 11\"", Platform::ipad, 1668, 2420, true,
                    {{1668, 2388}, {1640, 2360}, {1512, 2316}, {1488, 2266}}, false, "APP_IPAD_PRO_3GEN_11",
                    "iPad 11\" Display (optional; scaled from 13\")."),
        appStoreRow("appstore_screenshot_ipad_105", "App Store — iPad 10.5\"", Platform::ipad, 1668, 2224,
                    true, {}, false, "APP_IPAD_105", "iPad 10.5\" Display (optional)."),
        appStoreRow("appstore_screenshot_ipad_97", "App Store — iPad 9.7\"", Platform::ipad, 1536, 2048, true,
                    {{1536, 2008}, {768, 1024}, {768, 1004}}, false, "APP_IPAD_97",
                    "iPad 9.7\" Display (optional)."),
        ScreenshotPreset::mac2880(),
        appStoreRow("appstore_screenshot_mac_2560", "App Store — Mac 2560×1600", Platform::mac, 2560, 1600,
                    false, {}, false, "APP_DESKTOP", "Mac screenshots, 2560×1600 variant."),
        appStoreRow("appstore_screenshot_mac_1440", "App Store — Mac 1440×900", Platform::mac, 1440, 900,
                    false, {}, false, "APP_DESKTOP", "Mac screenshots, 1440×900 variant."),
        appStoreRow("appstore_screenshot_mac_1280", "App Store — Mac 1280×800", Platform::mac, 1280, 800,
                    false, {}, false, "APP_DESKTOP", "Mac screenshots, 1280×800 variant."),
    };
}

// Lists the rows for launch sites. A std::nullopt in the first optional place means no byte limit,
// in the second no limit on the number of pictures; the gallery row has neither, so
// ImageWriter::write never swaps its PNG for a JPEG on size grounds.
std::vector<ScreenshotPreset> makeLaunch() {
    return {
        otherRow("producthunt_gallery", "Product Hunt gallery", Group::launch, Layout::card, 1270, 760,
                 std::nullopt, std::nullopt,
                 "Product Hunt launch form → Images (at least 1, 3+ suggested). Also Peerlist cover images "
                 "(up to 4), "
                 "DevHunt and Uneed screenshots.",
                 productHuntHelp),
        otherRow("producthunt_thumbnail", "Product Hunt thumbnail", Group::launch, Layout::icon, 240, 240,
                 2 * mebibyte, 1, "Product Hunt launch form → Thumbnail (your app icon).", productHuntHelp),
        otherRow("betalist_screenshot", "BetaList screenshot 4:3", Group::launch, Layout::card, 1600, 1200,
                 3 * mebibyte, 5, "BetaList submission → screenshots (up to 5, about 4:3, 3 MB each).",
                 betaListHelp),
        otherRow(
            "og_image", "Open Graph / link preview", Group::launch, Layout::card, 1200, 630, 5 * mebibyte, 1,
            "Your site's og:image and twitter:image: the picture every shared link shows (Hacker News, X, "
            "LinkedIn, Slack, iMessage).",
            std::string(openGraphHelp) + "; " + linkedInHelp),
    };
}

// Lists the rows for social posts. Each has a 5 MB limit, so a PNG above 5242880 bytes makes
// ImageWriter::write fall back to JPEG.
std::vector<ScreenshotPreset> makeSocial() {
    return {
        otherRow("x_card", "X image post 16:9", Group::social, Layout::card, 1600, 900, 5 * mebibyte, 4,
                 "X post image (up to 4 per post, 5 MB each).", xHelp),
        otherRow("linkedin_card", "LinkedIn image 1.91:1", Group::social, Layout::card, 1200, 627,
                 5 * mebibyte, 1, "LinkedIn post image or link preview (1200×627, 5 MB).", linkedInHelp),
        otherRow("square_card", "Square post 1:1", Group::social, Layout::card, 1080, 1080, 5 * mebibyte,
                 std::nullopt, "Instagram, LinkedIn or X square image.", instagramHelp),
    };
}

// Built on the first call and kept for the life of the program. C++ makes the initialisation of
// such a static thread-safe, and no other file's start-up order matters.
const std::vector<ScreenshotPreset>& appStoreList() {
    static const std::vector<ScreenshotPreset> list = makeAppStore();
    return list;
}
const std::vector<ScreenshotPreset>& launchList() {
    static const std::vector<ScreenshotPreset> list = makeLaunch();
    return list;
}
const std::vector<ScreenshotPreset>& socialList() {
    static const std::vector<ScreenshotPreset> list = makeSocial();
    return list;
}

// Matches in any letter case and anywhere in the text, so "iPad Pro 13-inch" counts. A target
// without a device counts as not an iPad.
bool containsIPad(const std::optional<std::string>& device) {
    return device && unicode::lowercased(*device).find("ipad") != std::string::npos;
}

}  // namespace

// Gives the form "1206x2622" with a plain letter x, as used in the validator's list of accepted
// sizes.
std::string ScreenshotPreset::PixelSize::text() const {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Joins copies of the three group lists, App Store first, then launch, then social. Because the
// joined list is never changed after it is built, references and pointers into it stay valid while
// the program runs.
const std::vector<ScreenshotPreset>& ScreenshotPreset::all() {
    static const std::vector<ScreenshotPreset> list = [] {
        std::vector<ScreenshotPreset> out = appStoreList();
        out.insert(out.end(), launchList().begin(), launchList().end());
        out.insert(out.end(), socialList().begin(), socialList().end());
        return out;
    }();
    return list;
}

// Returns a copy, so a caller may filter or sort it without touching the shared list.
std::vector<ScreenshotPreset> ScreenshotPreset::appStore() {
    return appStoreList();
}
std::vector<ScreenshotPreset> ScreenshotPreset::launch() {
    return launchList();
}
std::vector<ScreenshotPreset> ScreenshotPreset::social() {
    return socialList();
}

// Kept apart from the list so that code can name this preset without a search by id. It is a
// separate object from the copy inside all(), so compare presets by id and not by address.
const ScreenshotPreset& ScreenshotPreset::iphone63() {
    static const ScreenshotPreset preset = makeIphone63();
    return preset;
}
const ScreenshotPreset& ScreenshotPreset::iphone69() {
    static const ScreenshotPreset preset = makeIphone69();
    return preset;
}
const ScreenshotPreset& ScreenshotPreset::ipad13() {
    static const ScreenshotPreset preset = makeIpad13();
    return preset;
}
const ScreenshotPreset& ScreenshotPreset::mac2880() {
    static const ScreenshotPreset preset = makeMac2880();
    return preset;
}

// A fixed list, not derived from the required field of the rows. The texts have to match the ids
// in the make functions, so renaming a preset means changing both places.
const std::vector<std::string>& ScreenshotPreset::requiredIDs() {
    static const std::vector<std::string> ids{"appstore_screenshot_iphone_63",
                                              "appstore_screenshot_iphone_69", "appstore_screenshot_ipad_13",
                                              "appstore_screenshot_mac"};
    return ids;
}

bool ScreenshotPreset::isRequiredID(std::string_view id) {
    const auto& ids = requiredIDs();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Compares ids exactly, including case. The pointer refers into the static list, so the caller
// does not own it; an unknown id gives nullptr.
const ScreenshotPreset* ScreenshotPreset::find(std::string_view id) {
    for (const auto& preset : all()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}

// For ids that come from a user: returns a copy of the preset, or throws a bad request that lists
// each known id so the caller can correct the text.
ScreenshotPreset ScreenshotPreset::named(std::string_view id) {
    if (const ScreenshotPreset* preset = find(id))
        return *preset;
    std::string ids;
    for (const auto& preset : all())
        ids += (ids.empty() ? "" : ", ") + preset.id;
    throw ToolError(std::string(codes::badRequest),
                    "Unknown screenshot preset \"" + std::string(id) + "\"; use one of " + ids + ".");
}

// Picks the one preset to use when a target is all that is known. macOS is decided before the
// device is looked at; a target with no device gets the 6.9 inch iPhone.
ScreenshotPreset ScreenshotPreset::primary(const FlowTarget& target) {
    if (target.kind == TargetKind::macos)
        return mac2880();
    return containsIPad(target.device) ? ipad13() : iphone69();
}

bool ScreenshotPreset::fits(const FlowTarget& target) const {
    switch (platform) {
        case Platform::iphone:
            // An iOS target that names no device fits the iPhone rows, since containsIPad is false
            // for it.
            return target.kind == TargetKind::ios && !containsIPad(target.device);
        case Platform::ipad:
            return target.kind == TargetKind::ios && containsIPad(target.device);
        case Platform::mac:
            return target.kind == TargetKind::macos;
        case Platform::any:
            return true;
    }
    // Reached only if platform holds a value outside the enumerators handled above.
    return false;
}

// Lists the main size first, then the alternates, then the same sizes with their sides swapped if
// the preset rotates. For the 6.3 inch iPhone that is 1206x2622, 1179x2556, 2622x1206 and
// 2556x1179.
std::vector<ScreenshotPreset::PixelSize> ScreenshotPreset::acceptedSizes() const {
    std::vector<PixelSize> sizes{{width, height}};
    sizes.insert(sizes.end(), alternates.begin(), alternates.end());
    if (rotates) {
        // The count is taken before the loop because push_back grows the vector; testing against
        // sizes.size() would never end.
        const std::size_t count = sizes.size();
        for (std::size_t i = 0; i < count; ++i)
            sizes.push_back({sizes[i].height, sizes[i].width});
    }
    return sizes;
}

// Chooses the orientation from the shape of the content alone. On the 6.9 inch iPhone, content of
// 2000 by 1000 gives 2868x1320; square content keeps 1320x2868, and a preset that does not rotate
// keeps its own orientation.
ScreenshotPreset::PixelSize ScreenshotPreset::size(double contentWidth, double contentHeight) const {
    if (contentWidth > contentHeight && rotates)
        return {height, width};
    return {width, height};
}

namespace ScreenshotPresets {

// The groups' headings for people, beside their coded names (app_store, launch, social).
constexpr json::EnumTexts<ScreenshotPreset::Group, 3> groupTitles{{
    {ScreenshotPreset::Group::appStore, "App Store"},
    {ScreenshotPreset::Group::launch, "Launch sites"},
    {ScreenshotPreset::Group::social, "Social"},
}};

std::string_view title(ScreenshotPreset::Group group) {
    return json::textOf(groupTitles, group);
}

// Looks at the device text only and ignores the target's kind, unlike fits(), which checks both.
bool isIPad(const FlowTarget& target) {
    return containsIPad(target.device);
}

}  // namespace ScreenshotPresets

}  // namespace clipmoor
