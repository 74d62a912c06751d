// Reading a bundle's information property list (XML or binary).

#include "Identity/InfoPlist.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"
#include "Identity/AppIdentity.h"
#include "Identity/BundleLayout.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace infoplist {
namespace {

// Info.plist files are a few kilobytes; anything far larger is not one worth reading.
constexpr std::uintmax_t maxInfoPlistBytes = 16 * 1024 * 1024;

// A regular file only: a FIFO or device in its place would block or never end.
std::optional<std::string> readSmallFile(const fs::path& file) {
    return readRegularFile(file, maxInfoPlistBytes);
}

// Frees the whole tree from its root. Nodes reached through the dictionary belong to that tree and
// must not be freed on their own.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

PlistHandle parsePropertyList(const std::string& bytes) {
    plist_t root = nullptr;
    // The cap of 16 MiB on the file keeps the size far below the 32-bit limit, so the cast loses
    // nothing.
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        // When parsing yields no tree, root stays null and the caller sees an empty handle.
        plist_from_xml(bytes.data(), length, &root);
    }
    return PlistHandle(root);
}

}  // namespace

std::optional<std::map<std::string, std::string>> readTextValues(const fs::path& bundle) {
    return readTextValuesOfFile(BundleLayout::infoPlist(bundle));
}

std::optional<std::map<std::string, std::string>> readTextValuesOfFile(const fs::path& file) {
    const std::optional<std::string> bytes = readSmallFile(file);
    // An empty file ends here, before the parser is called.
    if (!bytes || bytes->empty())
        return std::nullopt;
    const PlistHandle root = parsePropertyList(*bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    std::map<std::string, std::string> values;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root.get(), &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a fresh copy that the caller must free, while the value stays owned by root.
        // A null key marks the end of the dictionary.
        plist_dict_next_item(root.get(), iterator, &key, &value);
        if (key == nullptr)
            break;
        // The key is copied and freed before the type check, so skipping a value that is not text
        // leaks nothing.
        std::string name(key);
        std::free(key);
        if (value == nullptr || plist_get_node_type(value) != PLIST_STRING)
            continue;
        std::uint64_t length = 0;
        // The pointer leads into the node, so the text must be copied before root is destroyed on
        // return. Using the length keeps the copy independent of a terminating NUL.
        const char* text = plist_get_string_ptr(value, &length);
        if (text != nullptr)
            values.emplace(std::move(name), std::string(text, length));
    }
    // The iterator is a separate allocation that freeing the tree does not cover.
    std::free(iterator);
    return values;
}

}  // namespace infoplist

// An unreadable file, a missing key and a value that is not text all give none, which the
// AppIdentity constructor turns into the development identity.
std::optional<std::string> AppIdentity::bundleIdentifier(const fs::path& appBundle) {
    auto values = infoplist::readTextValues(appBundle);
    if (!values)
        return std::nullopt;
    auto found = values->find("CFBundleIdentifier");
    if (found == values->end())
        return std::nullopt;
    return found->second;
}

}  // namespace clipmoor
