/*
 * Checks that a bundle signature covers the whole bundle and is tied to one key, and that the
 * base64 and Ed25519 functions beneath it are strict. The bundle tests build a small bundle, sign
 * it, disturb it or swap the key, and then ask isValidlySigned for a verdict. Keys are generated
 * while the tests run, so no key is stored with them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Updater/BundleSignature.h"
#include "Updater/UpdateFailure.h"
#include "Updater/UpdateSigning.h"
#include "UpdaterTestSupport.h"

namespace clipmoor::updater {
namespace {

namespace fs = std::filesystem;
using testing::makeBundle;
using testing::TempFolder;
using testing::writeFile;

// GoogleTest builds a new fixture for each test, so each has its own key pair and folder. The key
// must stay declared before publicKey, which is computed from it during construction.
class BundleSignatureTest : public ::testing::Test {
  protected:
    std::string key = generatePrivateKeyPEM();
    std::string publicKey = publicKeyOf(key);
    TempFolder temp;
};

// Catches a signature that ignores part of the bundle: every kind of change must break it.
TEST_F(BundleSignatureTest, AnyChangeAfterSigningBreaksTheSignature) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}},
        {"changed file", [](const fs::path& b) { writeFile(b / "Contents/Resources/build.txt", "99"); }},
        {"added file", [](const fs::path& b) { writeFile(b / "Contents/Resources/extra.txt", "x"); }},
        {"file added beside the signature",
         [](const fs::path& b) { writeFile(b / "Contents/_CodeSignature/extra", "x"); }},
        {"removed file", [](const fs::path& b) { fs::remove(b / "Contents/Resources/build.txt"); }},
        {"executable bit",
         [](const fs::path& b) {
             // The file's bytes stay the same here; only its mode differs.
             fs::permissions(b / "Contents/Resources/build.txt", fs::perms::owner_exec,
                             fs::perm_options::add);
         }},
        {"link retargeted",
         [](const fs::path& b) {
             // The path is still a link afterwards and only its target differs, so a signature
             // that noted just the presence of a link would miss it.
             fs::remove(b / "Contents/Frameworks/build-link");
             fs::create_symlink("../Info.plist", b / "Contents/Frameworks/build-link");
         }},
        {"file renamed",
         [](const fs::path& b) {
             fs::rename(b / "Contents/Resources/build.txt", b / "Contents/Resources/build2.txt");
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case gets its own folder and a newly signed bundle, so one change cannot cause the
        // next case's refusal.
        TempFolder folder;
        const fs::path bundle = makeBundle(folder.path(), "45");
        BundleSignature::sign(bundle, key);
        item.change(bundle);
        // The "nothing" case is the control: without it, a check that refused every bundle would
        // pass.
        EXPECT_EQ(BundleSignature::isValidlySigned(bundle, publicKey), std::string(item.name) == "nothing");
    }
}

// Catches accepting bundles that were never signed with the app's key, or any key at all.
TEST_F(BundleSignatureTest, UnsignedForeignKeyEmptyKeyAndNonBundlesAreRefused) {
    const fs::path bundle = makeBundle(temp.path(), "45");
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle, publicKey)) << "unsigned";

    BundleSignature::sign(bundle, generatePrivateKeyPEM());
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle, publicKey)) << "signed by another key";

    // The same bundle becomes valid once signed with the right key, which shows that the two
    // refusals above came from the signature and not from the contents.
    BundleSignature::sign(bundle, key);
    EXPECT_TRUE(BundleSignature::isValidlySigned(bundle, publicKey));
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle, "")) << "a build without a key accepts nothing";
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle, "not base64")) << "malformed key";
    EXPECT_FALSE(BundleSignature::isValidlySigned(temp.path() / "missing.app", publicKey));
    // This path exists but is a plain file inside a bundle, not a bundle folder.
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle / "Contents" / "Info.plist", publicKey));
}

// Catches a manifest that hides a FIFO (or any special file) from the signature.
TEST_F(BundleSignatureTest, SpecialFilesMakeTheBundleInvalid) {
    const fs::path bundle = makeBundle(temp.path(), "45");
    BundleSignature::sign(bundle, key);
    // Opening a FIFO for reading normally blocks until a writer appears, so a check that simply
    // opened each entry would hang here instead of answering.
    ASSERT_EQ(::mkfifo((bundle / "Contents" / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(BundleSignature::isValidlySigned(bundle, publicKey));
}

// Catches a lenient base64 reader that would let garbage pass as a key or a signature.
TEST(Base64Test, DecodesStrictly) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // "YWJ" fails on its length, "Y!Jj" on its alphabet, and "YQ=a" because its '=' is not at the
    // end. White space is accepted only around the text.
    const std::vector<Case> cases = {
        {"", std::string()},         {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")}, {" YWJj\n", std::string("abc")},
        {"YWJ", std::nullopt},       {"Y!Jj", std::nullopt},
        {"YQ=a", std::nullopt},      {"Y===", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(base64Decode(item.text), item.bytes);
    }
    EXPECT_EQ(base64Encode("abc"), "YWJj");
}

// Catches a verifier that accepts a signature for other bytes or under another key.
TEST(Ed25519Test, SignaturesBindTheMessageAndTheKey) {
    const std::string key = generatePrivateKeyPEM();
    const std::string signature = signMessage("archive bytes", key);
    EXPECT_TRUE(verifyMessage("archive bytes", signature, publicKeyOf(key)));
    // One letter differs, with the length and the key unchanged.
    EXPECT_FALSE(verifyMessage("archive bytez", signature, publicKeyOf(key)));
    EXPECT_FALSE(verifyMessage("archive bytes", signature, publicKeyOf(generatePrivateKeyPEM())));
    EXPECT_THROW(signMessage("x", "not a key"), UpdateFailure);
}

}  // namespace
}  // namespace clipmoor::updater
