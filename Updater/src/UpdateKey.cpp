/*
 * Looks up a bundle's update key; an absent entry becomes empty text, not an error.
 */
#include "Updater/UpdateKey.h"

#include "Identity/BundleVersion.h"

namespace clipmoor::updater {

std::string bundlePublicKey(const std::filesystem::path& bundle) {
    return BundleVersion::infoText(bundle, publicKeyInfoKey).value_or(std::string());
}

}  // namespace clipmoor::updater
