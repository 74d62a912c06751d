#include "Identity/BundleVersion.h"

#include <plist/plist.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>

#include "Identity/AppIdentity.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Info.plist files are a few kilobytes; anything far larger is not one worth reading.
constexpr std::uintmax_t maxInfoPlistBytes = 16 * 1024 * 1024;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The top-level dictionary of the bundle's Info.plist; none when there is no such thing.
PlistHandle infoDictionary(const fs::path& bundle) {
    const fs::path file = bundle / "Contents" / "Info.plist";
    std::error_code error;
    // A regular file only: a FIFO or device in its place would block or never end.
    if (!fs::is_regular_file(file, error))
        return nullptr;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > maxInfoPlistBytes)
        return nullptr;
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof())
        return nullptr;
    plist_t root = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    PlistHandle handle(root);
    if (!handle || plist_get_node_type(handle.get()) != PLIST_DICT)
        return nullptr;
    return handle;
}

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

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
    PlistHandle info = infoDictionary(bundle);
    if (!info)
        return std::nullopt;
    std::optional<std::string> buildText = stringValue(info.get(), "CFBundleVersion");
    if (!buildText)
        return std::nullopt;
    std::optional<std::int64_t> build = decimalInteger(*buildText);
    if (!build)
        return std::nullopt;
    return BundleVersion{stringValue(info.get(), "CFBundleShortVersionString").value_or("0.0.0"), *build};
}

std::optional<std::string> BundleVersion::bundleIdentifier(const fs::path& bundle) {
    return AppIdentity::bundleIdentifier(bundle);
}

std::string BundleVersion::description() const {
    return version + " (" + std::to_string(build) + ")";
}

}  // namespace clipmoor
