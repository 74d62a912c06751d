/*
 * Checks which attachment lists are accepted, the exact text of the first problem, and how byte
 * counts are written. Sizes are handed in as numbers, so limits of hundreds of megabytes are
 * tested without files of that size. The refusal texts contain formatted sizes, so a change to
 * formatBytes also shows in the validation table.
 */
#include <gtest/gtest.h>

#include "Feedback/AttachmentPolicy.h"

using namespace clipmoor::feedback;

namespace {
FeedbackAttachment named(const std::string& name, std::int64_t size) {
    return FeedbackAttachment::withSize("/tmp/" + name, name, size, AttachmentOrigin::file);
}
}  // namespace

// Fault: a type or size let through, or the first problem hidden behind a later one.
TEST(AttachmentPolicy, FirstProblemOfTheList) {
    const std::string typeText =
        ": this file type can't be attached. Zip it, or use a video, image, text, log, JSON, YAML, PDF or "
        "ZIP file.";
    struct Case {
        const char* name;
        std::vector<FeedbackAttachment> attachments;
        std::optional<std::string> expected;
    };
    // One list at the count limit and one just past it; the files themselves are valid, so only
    // their number can be refused.
    std::vector<FeedbackAttachment> twenty(20, named("a.png", 1));
    std::vector<FeedbackAttachment> twentyOne(21, named("a.png", 1));
    // Limits are inclusive, and each is tried at its last accepted byte and one beyond. The total
    // is 524288000 + 524288000 + 25165824 = 1073741824 bytes. One byte more disappears in
    // rounding, which is why a refusal can show the same figure for the size and the limit. Files
    // are checked in list order, so the oversized big.mp4 is reported before the type of x.exe.
    std::vector<Case> cases = {
        {"empty", {}, std::nullopt},
        {"twenty", twenty, std::nullopt},
        {"twenty-one", twentyOne, "At most 20 attachments per report."},
        {"upper-case extensions", {named("a.MOV", 1), named("b.JPG", 1), named("c.PDF", 1)}, std::nullopt},
        {"no extension", {named("README", 1)}, "README" + typeText},
        {"only an extension", {named(".zip", 1)}, ".zip" + typeText},
        {"ends with a dot", {named("a.", 1)}, "a." + typeText},
        {"text at its limit", {named("a.log", 10485760)}, std::nullopt},
        {"text a byte over",
         {named("a.log", 10485761)},
         "a.log is 10.5 MB; the limit for this type is 10.5 MB."},
        {"size before a later type",
         {named("big.mp4", 600000000), named("x.exe", 1)},
         "big.mp4 is 600 MB; the limit for this type is 524.3 MB."},
        {"total at the limit",
         {named("a.mp4", 524288000), named("b.mp4", 524288000), named("c.zip", 25165824)},
         std::nullopt},
        {"total a byte over",
         {named("a.mp4", 524288000), named("b.mp4", 524288000), named("c.zip", 25165825)},
         "Attachments add up to 1.07 GB; the limit is 1.07 GB per report."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttachmentPolicy::validate(c.attachments), c.expected);
    }
}

TEST(AttachmentPolicy, ByteCountsAreDecimalAndLocaleFree) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000. KB are whole numbers, MB keep one decimal and GB two, with trailing
    // zeros dropped. Rounding can move a value up a unit: 999999 bytes would be 1000 KB and is
    // written as 1 MB.
    for (const Case& c : std::vector<Case>{{0, "Zero KB"},
                                           {1, "1 byte"},
                                           {999, "999 bytes"},
                                           {1000, "1 KB"},
                                           {1499, "1 KB"},
                                           {999999, "1 MB"},
                                           {26214400, "26.2 MB"},
                                           {524288000, "524.3 MB"},
                                           {209715200, "209.7 MB"},
                                           {1000000000, "1 GB"},
                                           {1073741824, "1.07 GB"},
                                           {1500000000000, "1.5 TB"}}) {
        EXPECT_EQ(AttachmentPolicy::formatBytes(c.bytes), c.text) << c.bytes;
    }
    // Only the part after the last dot counts, so a .tar.gz is judged as gz.
    EXPECT_EQ(AttachmentPolicy::fileExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(AttachmentPolicy::fileType("clip.MOV")->contentType, "video/quicktime");
}
