/*
 * Decides which files may go with a report and writes sizes for people to read. The type comes
 * from the name's extension alone; the table gives its media type and its own size limit.
 * Validation checks the count, then each file in order, then the total, and returns the first
 * problem as a sentence, or nothing when all is in order.
 */
#include "Feedback/AttachmentPolicy.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::feedback::AttachmentPolicy {

namespace {

// Limits are in binary units (500, 25 and 10 MiB), while formatBytes counts in thousands, so the
// image limit is shown as "26.2 MB".
constexpr std::int64_t videoBytes = 524288000;
constexpr std::int64_t imageBytes = 26214400;
constexpr std::int64_t textBytes = 10485760;

constexpr std::array<std::pair<std::string_view, FileType>, 22> fileTypes{{
    {"mp4", {"video/mp4", videoBytes}},        {"mov", {"video/quicktime", videoBytes}},
    {"m4v", {"video/x-m4v", videoBytes}},      {"webm", {"video/webm", videoBytes}},
    {"png", {"image/png", imageBytes}},        {"jpg", {"image/jpeg", imageBytes}},
    {"jpeg", {"image/jpeg", imageBytes}},      {"gif", {"image/gif", imageBytes}},
    {"heic", {"image/heic", imageBytes}},      {"webp", {"image/webp", imageBytes}},
    {"txt", {"text/plain", textBytes}},        {"log", {"text/plain", textBytes}},
    {"ips", {"text/plain", textBytes}},        {"crash", {"text/plain", textBytes}},
    {"md", {"text/markdown", textBytes}},      {"json", {"application/json", textBytes}},
    {"yaml", {"application/yaml", textBytes}}, {"yml", {"application/yaml", textBytes}},
    {"csv", {"text/csv", textBytes}},          {"xml", {"application/xml", textBytes}},
    {"pdf", {"application/pdf", 52428800}},    {"zip", {"application/zip", 209715200}},
}};

// The number with at most `digits` fraction digits, trailing zeros dropped, "." as the separator.
std::string decimal(double value, int digits) {
    // The value is rounded once as a whole number of the smallest digit, then split, so a carry
    // reaches the whole part: 9.96 with one digit becomes 100 and reads "10".
    double scale = std::pow(10.0, digits);
    auto scaled = static_cast<std::int64_t>(std::llround(value * scale));
    std::string whole = std::to_string(scaled / static_cast<std::int64_t>(scale));
    std::string fraction = std::to_string(scaled % static_cast<std::int64_t>(scale));
    // Must come before the padding: with no digits the fraction is still "0", and the unsigned
    // subtraction below would wrap around.
    if (digits == 0)
        return whole;
    // Puts back zeros lost by the remainder: 1.05 with two digits is 105, remainder 5, padded to
    // "05".
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

}  // namespace

std::string fileExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // "README", ".png" and "clip." have no extension. The last dot decides: "logs.tar.gz" gives
    // "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return unicode::lowercased(name.substr(dot + 1));
}

std::optional<FileType> fileType(std::string_view name) {
    std::string extension = fileExtension(name);
    if (extension.empty())
        return std::nullopt;
    // The table's keys are lowercase and without a dot, the form fileExtension returns; a new key
    // must follow it.
    for (const auto& [key, type] : fileTypes)
        if (key == extension)
            return type;
    return std::nullopt;
}

std::optional<std::string> validate(const std::vector<FeedbackAttachment>& attachments) {
    if (attachments.size() > maxAttachments)
        return "At most " + std::to_string(maxAttachments) + " attachments per report.";
    std::int64_t total = 0;
    for (const FeedbackAttachment& attachment : attachments) {
        std::optional<FileType> type = fileType(attachment.name);
        if (!type)
            return attachment.name +
                   ": this file type can't be attached. Zip it, or use a video, image, text, log, JSON, "
                   "YAML, "
                   "PDF or ZIP file.";
        // Limits are inclusive: a file of exactly maxBytes passes.
        if (attachment.size > type->maxBytes)
            return attachment.name + " is " + formatBytes(attachment.size) + "; the limit for this type is " +
                   formatBytes(type->maxBytes) + ".";
        total += attachment.size;
    }
    if (total > maxTotalBytes)
        return "Attachments add up to " + formatBytes(total) + "; the limit is " +
               formatBytes(maxTotalBytes) + " per report.";
    return std::nullopt;
}

std::string formatBytes(std::int64_t bytes) {
    if (bytes == 0)
        return "Zero KB";
    std::int64_t magnitude = bytes < 0 ? -bytes : bytes;
    std::string sign = bytes < 0 ? "-" : "";
    if (magnitude == 1)
        return sign + "1 byte";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + " bytes";
    // Each unit with its number of fraction digits; larger units show more.
    static constexpr std::array<std::pair<std::string_view, int>, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    // Starts in KB and climbs while the rounded number would reach 1000. 1234567890 bytes go from
    // 1234567.89 KB through 1234.57 MB to "1.23 GB". The last unit has no next one, so the climb
    // stops there.
    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t unit = 0;
    // Rounding can carry a number up to the next unit (999.96 KB reads "1 MB").
    while (unit + 1 < units.size() &&
           std::llround(value * std::pow(10.0, units[unit].second)) >=
               static_cast<std::int64_t>(1000 * std::pow(10.0, units[unit].second))) {
        value /= 1000.0;
        ++unit;
    }
    return sign + decimal(value, units[unit].second) + " " + std::string(units[unit].first);
}

}  // namespace clipmoor::feedback::AttachmentPolicy
