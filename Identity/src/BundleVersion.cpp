#include "Identity/BundleVersion.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "Identity/AppIdentity.h"
#include "InfoPlist.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// An optional sign, then ASCII digits and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a minus sign but no plus sign.
    std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<BundleVersion> BundleVersion::read(const fs::path& bundle) {
    auto info = infoplist::readTextValues(bundle);
    if (!info) return std::nullopt;
    auto buildText = info->find("CFBundleVersion");
    if (buildText == info->end()) return std::nullopt;
    std::optional<std::int64_t> build = decimalInteger(buildText->second);
    if (!build) return std::nullopt;
    auto version = info->find("CFBundleShortVersionString");
    return BundleVersion{version == info->end() ? "0.0.0" : version->second, *build};
}

std::optional<std::string> BundleVersion::bundleIdentifier(const fs::path& bundle) {
    return AppIdentity::bundleIdentifier(bundle);
}

std::string BundleVersion::description() const {
    return version + " (" + std::to_string(build) + ")";
}

}  // namespace clipmoor
