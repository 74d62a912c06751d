#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BundleFixtures.h"
#include "Identity/BundleVersion.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// An app bundle whose Info.plist the test writes.
class BundleFolder {
  public:
    fs::path bundle() const { return folder_.path() / "Clipmoor.app"; }

    // Writes a dictionary of text values, as XML or binary.
    void write(const std::map<std::string, std::string>& values, bool binary = false) const {
        plist_t dictionary = plist_new_dict();
        for (const auto& [key, value] : values)
            plist_dict_set_item(dictionary, key.c_str(), plist_new_string(value.c_str()));
        if (binary) {
            writeRaw(testing::binaryPlist(dictionary));
            return;
        }
        char* bytes = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(dictionary, &bytes, &length);
        writeRaw(std::string(bytes, length));
        plist_to_xml_free(bytes);
        plist_free(dictionary);
    }
    void writeRaw(const std::string& bytes) const {
        testing::writeFile(bundle() / "Contents" / "Info.plist", bytes);
    }

  private:
    testing::TempFolder folder_;
};

// Catches builds parsed leniently (blanks, fractions, overflow) or strictly refused (+212, -3), and
// a missing marketing version failing the whole read.
TEST(BundleVersionTests, ReadsTheBuildAsADecimalInteger) {
    struct Case {
        std::string build;
        std::optional<std::int64_t> expected;
    };
    BundleFolder folder;
    for (const Case& c : std::vector<Case>{{"212", 212},
                                           {"+212", 212},
                                           {"-3", -3},
                                           {"9223372036854775807", 9223372036854775807},
                                           {"9223372036854775808", std::nullopt},
                                           {"1.2", std::nullopt},
                                           {"", std::nullopt},
                                           {" 212", std::nullopt},
                                           {"212 ", std::nullopt},
                                           {"+", std::nullopt},
                                           {"+-3", std::nullopt},
                                           {"٣", std::nullopt}}) {
        SCOPED_TRACE(c.build);
        folder.write({{"CFBundleVersion", c.build}});
        std::optional<BundleVersion> read = BundleVersion::read(folder.bundle());
        if (c.expected) {
            EXPECT_EQ(read, (BundleVersion{"0.0.0", *c.expected}));
        } else {
            EXPECT_EQ(read, std::nullopt);
        }
    }
}

// Catches one property-list format unsupported, and the identifier read from the wrong key.
TEST(BundleVersionTests, ReadsXMLAndBinaryPropertyLists) {
    BundleFolder folder;
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        folder.write({{"CFBundleShortVersionString", "1.4.0"},
                      {"CFBundleVersion", "212"},
                      {"CFBundleIdentifier", "app.clipmoor.Clipmoor"}},
                     binary);
        EXPECT_EQ(BundleVersion::read(folder.bundle()), (BundleVersion{"1.4.0", 212}));
        EXPECT_EQ(BundleVersion::bundleIdentifier(folder.bundle()), "app.clipmoor.Clipmoor");
    }
    EXPECT_EQ(BundleVersion::read(folder.bundle())->description(), "1.4.0 (212)");
}

// Catches a reader that throws, or reads something, for files that are not a bundle's dictionary.
TEST(BundleVersionTests, GivesNoValueForUnreadableBundles) {
    BundleFolder folder;
    EXPECT_EQ(BundleVersion::read(folder.bundle()), std::nullopt);  // no bundle at all
    EXPECT_EQ(BundleVersion::bundleIdentifier(folder.bundle()), std::nullopt);
    for (const std::string& text :
         {std::string("not a property list"),
          std::string(
              R"(<?xml version="1.0"?><plist version="1.0"><array><string>212</string></array></plist>)"),
          std::string(
              R"(<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleVersion</key>)"
              R"(<integer>212</integer><key>CFBundleIdentifier</key><integer>1</integer></dict></plist>)")}) {
        SCOPED_TRACE(text);
        folder.writeRaw(text);
        EXPECT_EQ(BundleVersion::read(folder.bundle()), std::nullopt);
        EXPECT_EQ(BundleVersion::bundleIdentifier(folder.bundle()), std::nullopt);
    }
}

// Catches a record whose JSON form drops or renames a key.
TEST(BundleVersionTests, JSONFormHasBothKeys) {
    EXPECT_EQ(json::encodeText(BundleVersion{"1.4.0", 212}), R"({"build":212,"version":"1.4.0"})");
    EXPECT_THROW(json::decodeText<BundleVersion>(R"({"version":"1.4.0"})"), JSONDecodingError);
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// Catches a version text that gives up on both keys when one is missing or odd ("0.0.0 (0)" for a
// bundle with version 1.4.2 and no build), and one that reads a non-text value as text.
TEST(BundleVersionText, EachKeyFallsBackOnItsOwn) {
    struct Case {
        std::string name;
        std::optional<std::string> plist;  // none: no Info.plist at all
        std::string text;
    };
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    const std::string tail = "</dict></plist>";
    auto entry = [](const std::string& key, const std::string& value) {
        return "<key>" + key + "</key>" + value;
    };
    const std::string version = entry("CFBundleShortVersionString", "<string>1.4.2</string>");
    const std::vector<Case> cases{
        {"both keys", head + version + entry("CFBundleVersion", "<string>212</string>") + tail,
         "1.4.2 (212)"},
        {"no build", head + version + tail, "1.4.2 (0)"},
        {"build that is no integer",
         head + version + entry("CFBundleVersion", "<string>212b</string>") + tail, "1.4.2 (212b)"},
        {"build stored as a number",
         head + version + entry("CFBundleVersion", "<integer>212</integer>") + tail, "1.4.2 (0)"},
        {"no version", head + entry("CFBundleVersion", "<string>212</string>") + tail, "0.0.0 (212)"},
        {"version stored as a number",
         head + entry("CFBundleShortVersionString", "<real>1.4</real>") +
             entry("CFBundleVersion", "<string>7</string>") + tail,
         "0.0.0 (7)"},
        {"empty dictionary", head + tail, "0.0.0 (0)"},
        {"damaged file", std::string("<plist><dict><key>"), "0.0.0 (0)"},
        {"no Info.plist", std::nullopt, "0.0.0 (0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleFolder folder;
        if (c.plist)
            folder.writeRaw(*c.plist);
        EXPECT_EQ(BundleVersion::text(folder.bundle()), c.text);
    }
}

}  // namespace
}  // namespace clipmoor
