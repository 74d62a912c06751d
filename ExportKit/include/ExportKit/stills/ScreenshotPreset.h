#pragma once
// The fixed table of stills a take can be turned into: App Store screenshot sizes for iPhone, iPad
// and Mac, launch-site images and social cards. A preset fixes the pixel size (and whether it may
// turn), the further sizes its destination accepts, the formats, the byte and count limits, and
// where the image goes. Built once on first use (thread-safe), never changed; every call returns
// copies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

enum class ImageFormat { png, jpeg };

namespace ImageFormats {
inline constexpr ImageFormat all[] = {ImageFormat::png, ImageFormat::jpeg};
std::string_view rawValue(ImageFormat format);        // "png", "jpeg" (also the name in messages)
std::string_view fileExtension(ImageFormat format);   // "png", "jpg"
std::string_view typeIdentifier(ImageFormat format);  // "public.png", "public.jpeg"
// Exact, case-sensitive: "jpg" and "JPEG" give no value.
std::optional<ImageFormat> fromRawValue(std::string_view text);
}  // namespace ImageFormats

struct ScreenshotPreset {
    enum class Group { appStore, launch, social };
    enum class Platform { iphone, ipad, mac, any };
    enum class Layout { screen, card, icon };

    struct PixelSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::string text() const;  // "1206x2622"
        bool operator==(const PixelSize&) const = default;
    };

    std::string id;
    std::string name;
    Group group = Group::appStore;
    Platform platform = Platform::any;
    Layout layout = Layout::screen;
    std::int64_t width = 0;  // portrait for phones and tablets
    std::int64_t height = 0;
    bool rotates = false;
    std::vector<PixelSize> alternates;
    std::vector<ImageFormat> formats;  // the first is the default
    std::optional<std::int64_t> maxBytes;
    std::optional<std::int64_t> maxCount;
    bool required = false;
    std::optional<std::string> displayType;  // App Store Connect display type
    std::string usage;
    std::string source;  // help page(s) the preset follows; two are separated by "; "

    bool operator==(const ScreenshotPreset&) const = default;

    static const std::vector<ScreenshotPreset>& all();
    static std::vector<ScreenshotPreset> appStore();
    static std::vector<ScreenshotPreset> launch();
    static std::vector<ScreenshotPreset> social();
    static const ScreenshotPreset& iphone63();
    static const ScreenshotPreset& iphone69();
    static const ScreenshotPreset& ipad13();
    static const ScreenshotPreset& mac2880();
    // The four ids made for the App Store bundle unless every size is asked for.
    static const std::vector<std::string>& requiredIDs();
    static bool isRequiredID(std::string_view id);

    // The row with exactly this id, or null.
    static const ScreenshotPreset* find(std::string_view id);
    // Throws ToolError "bad_request" `Unknown screenshot preset "<id>"; use one of <ids>.`.
    static ScreenshotPreset named(std::string_view id);
    // The App Store preset made for a target by default.
    static ScreenshotPreset primary(const FlowTarget& target);

    bool fits(const FlowTarget& target) const;
    // The size and the alternates, then (when the preset rotates) each of them turned.
    std::vector<PixelSize> acceptedSizes() const;
    // The still's size for content of this size: turned for wider-than-tall content when the
    // preset rotates.
    PixelSize size(double contentWidth, double contentHeight) const;
};

namespace ScreenshotPresets {
std::string_view title(ScreenshotPreset::Group group);  // "App Store", "Launch sites", "Social"
// Whether a target's device name contains "iPad" in any letter case.
bool isIPad(const FlowTarget& target);
}  // namespace ScreenshotPresets

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct EnumStrings<ImageFormat> {
    static constexpr std::array<std::pair<ImageFormat, std::string_view>, 2> values{
        {{ImageFormat::png, "png"}, {ImageFormat::jpeg, "jpeg"}}};
};
template <>
struct EnumStrings<ScreenshotPreset::Group> {
    static constexpr std::array<std::pair<ScreenshotPreset::Group, std::string_view>, 3> values{
        {{ScreenshotPreset::Group::appStore, "app_store"},
         {ScreenshotPreset::Group::launch, "launch"},
         {ScreenshotPreset::Group::social, "social"}}};
};
template <>
struct EnumStrings<ScreenshotPreset::Platform> {
    static constexpr std::array<std::pair<ScreenshotPreset::Platform, std::string_view>, 4> values{
        {{ScreenshotPreset::Platform::iphone, "iphone"},
         {ScreenshotPreset::Platform::ipad, "ipad"},
         {ScreenshotPreset::Platform::mac, "mac"},
         {ScreenshotPreset::Platform::any, "any"}}};
};
template <>
struct EnumStrings<ScreenshotPreset::Layout> {
    static constexpr std::array<std::pair<ScreenshotPreset::Layout, std::string_view>, 3> values{
        {{ScreenshotPreset::Layout::screen, "screen"},
         {ScreenshotPreset::Layout::card, "card"},
         {ScreenshotPreset::Layout::icon, "icon"}}};
};

}  // namespace clipmoor::json
