// Reading the identifier of a bundle from its information property list (XML or binary).

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "Identity/AppIdentity.h"

namespace clipmoor {

namespace {

namespace fs = std::filesystem;

// Info.plist files are a few kilobytes; anything far larger is not one worth reading.
constexpr std::uintmax_t maxInfoPlistBytes = 16 * 1024 * 1024;

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::error_code error;
    // A regular file only: a FIFO or device in its place would block or never end.
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > maxInfoPlistBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

PlistHandle parsePropertyList(const std::string& bytes) {
    plist_t root = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    return PlistHandle(root);
}

}  // namespace

std::optional<std::string> AppIdentity::bundleIdentifier(const fs::path& appBundle) {
    const std::optional<std::string> bytes = readSmallFile(appBundle / "Contents" / "Info.plist");
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const PlistHandle root = parsePropertyList(*bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        return std::nullopt;
    }
    plist_t value = plist_dict_get_item(root.get(), "CFBundleIdentifier");
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(value, &length);
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text, length);
}

}  // namespace clipmoor
