#include "Updater/UpdateKey.h"

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace clipmoor::updater {

namespace {

// An Info.plist is a few kilobytes; a far larger file is none worth reading.
constexpr std::uintmax_t maximumInfoPlistBytes = 1 << 20;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

}  // namespace

std::string bundlePublicKey(const std::filesystem::path& bundle) {
    const std::filesystem::path file = bundle / "Contents" / "Info.plist";
    std::error_code error;
    // A regular file only: a FIFO in its place would block the start-up.
    if (!std::filesystem::is_regular_file(file, error))
        return {};
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > maximumInfoPlistBytes)
        return {};
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {};

    plist_t parsed = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length))
        plist_from_bin(bytes.data(), length, &parsed);
    else
        plist_from_xml(bytes.data(), length, &parsed);
    const std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return {};
    plist_t value = plist_dict_get_item(root.get(), publicKeyInfoKey);
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING)
        return {};
    std::uint64_t textLength = 0;
    const char* text = plist_get_string_ptr(value, &textLength);
    return text != nullptr ? std::string(text, textLength) : std::string();
}

}  // namespace clipmoor::updater
