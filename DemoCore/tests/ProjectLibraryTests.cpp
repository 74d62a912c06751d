/*
 * Exercises the project library on disk: a folder per project, holding a project.json record,
 * takes with their logs, and flows. The fixture gives each test its own temporary root and writes
 * records and logs directly through DocumentCoding, so a test can plant states that the library's
 * own calls would not make. Tests then go through the library and compare the returned values, the
 * error codes or the files left on disk. Time zone and umask belong to the whole process, so tests
 * that change them put the old value back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/errors/ToolError.h"
#include "DocumentTestSupport.h"

namespace clipmoor {
namespace {

using namespace std::chrono;
using testing::writeText;

// 2025-01-31T10:15:00Z
const system_clock::time_point januaryMorning = system_clock::time_point(seconds(1738318500));

// Two targets built from the same bundle text compare equal, which the merge check in the
// openProject test relies on.
FlowTarget target(std::string bundle) {
    FlowTarget t;
    t.kind = TargetKind::ios;
    t.bundleId = std::move(bundle);
    return t;
}

// Sets TZ for one test and restores it afterwards.
class ZoneGuard {
  public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the variable is changed.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", zone, 1);
    }
    ~ZoneGuard() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            // A variable that was not set must be removed again, since an empty TZ is not the same
            // as none.
            unsetenv("TZ");
        }
    }

  private:
    std::optional<std::string> previous_;
};

// The order of the members matters: folder is built first because the library's root is made from
// its path, and it is destroyed last.
class ProjectLibraryTest : public ::testing::Test {
  protected:
    testing::TemporaryFolder folder;
    ProjectLibrary library{folder.path() / "library"};

    // Writes only events.json. Tests that search across projects call writeProject as well, while
    // takes() and takeEntries() are tested without a project record.
    void writeTake(const std::string& project, const std::string& take, const std::string& title = "t") {
        TakeLog log(take, project, title, "2025-01-31T09:15:00Z", "raw.mov", 1, target("a"));
        DocumentCoding::writeJSON(log, library.takeDirectory(project, take) / "events.json");
    }
    // An empty storedSlug stores the folder's name. Passing another value makes a record whose
    // slug disagrees with the folder it lies in.
    void writeProject(const std::string& folderName, const std::string& createdAt,
                      const std::string& storedSlug = "") {
        Project project{SchemaVersion::current(),
                        folderName,
                        storedSlug.empty() ? folderName : storedSlug,
                        createdAt,
                        {},
                        {}};
        DocumentCoding::writeProject(project, library.root() / folderName / "project.json");
    }
};

TEST(ProjectLibrarySlug, Cases) {
    struct Case {
        std::string name, slug;
    };
    // Characters outside ASCII act as separators, and separators at the start or end are trimmed:
    // "Café Olé" gives "caf-ol". The composed Ü vanishes whole, but the decomposed one keeps its
    // plain letter, hence "u-ni-code". Trimming comes before the cut at 60 characters: 59 letters
    // and a dash make exactly 60, so that dash stays at the end.
    for (const auto& c : {Case{"My App!", "my-app"}, Case{"Caf\u00e9 Ol\u00e9", "caf-ol"},
                          Case{"\u00dcn\u00efcode", "n-code"}, Case{"U\u0308ni\u0308code", "u-ni-code"},
                          Case{"", "untitled"}, Case{"?!.", "untitled"}, Case{"  A--b  ", "a-b"},
                          Case{std::string(59, 'a') + " bbbb", std::string(59, 'a') + "-"},
                          Case{std::string(100, 'x'), std::string(60, 'x')}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProjectLibrary::slug(c.name), c.slug);
    }
}

// Project and take ids go into the path as they are, while a flow's name is turned into a slug
// first: "Add a Task!" becomes add-a-task.yaml.
TEST_F(ProjectLibraryTest, PathsFollowTheLayout) {
    auto root = library.root();
    EXPECT_EQ(library.projectDirectory("app"), root / "app");
    EXPECT_EQ(library.takeDirectory("app", "take-1"), root / "app" / "takes" / "take-1");
    EXPECT_EQ(library.renderURL("app", "take-1"), root / "app" / "takes" / "take-1" / "render.json");
    EXPECT_EQ(library.exportsDirectory("app", "take-1"), root / "app" / "takes" / "take-1" / "exports");
    EXPECT_EQ(library.flowURL("app", "Add a Task!"), root / "app" / "flows" / "add-a-task.yaml");
}

// Every id that becomes a path must be one file name, so no outside text points a path elsewhere.
TEST_F(ProjectLibraryTest, IdsThatAreNotOneFileNameAreRefused) {
    // The explicit length keeps the zero byte inside the string; without it the literal would end
    // after "a". The 256 letters are one more than the 255 bytes common file systems allow in a
    // name.
    for (const std::string& bad : std::vector<std::string>{"..", ".", "", "a/b", "../../etc",
                                                           std::string("a\0b", 3), std::string(256, 'a')}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(library.projectDirectory(bad), ToolError);
        EXPECT_THROW(library.takeDirectory("app", bad), ToolError);
        EXPECT_THROW(library.renderURL(bad, "take-1"), ToolError);
        EXPECT_THROW(library.takes(bad), ToolError);
        EXPECT_THROW(library.newTakeId(bad, januaryMorning), ToolError);
        EXPECT_THROW(library.findTake(bad), ToolError);
    }
    try {
        library.takeDirectory("app", "../x");
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
    }
    // A leading dot alone is no reason to refuse an id; only the names "." and ".." are special.
    EXPECT_NO_THROW(library.takeDirectory("app", ".hidden-but-one-name"));
}

// "My App" and "my app" share the slug my-app, so all three calls open one record. The second call
// repeats a target and adds nothing; the third adds "b" but changes neither the name nor the
// creation time.
TEST_F(ProjectLibraryTest, OpeningAProjectAddsNewTargetsAndKeepsTheRecord) {
    Project first = library.openProject("My App", target("a"), januaryMorning);
    EXPECT_EQ(first.slug, "my-app");
    EXPECT_EQ(first.createdAt, "2025-01-31T10:15:00Z");
    library.openProject("My App", target("a"), januaryMorning + hours(1));
    Project again = library.openProject("my app", target("b"), januaryMorning + hours(2));
    EXPECT_EQ(again.name, "My App");
    EXPECT_EQ(again.createdAt, "2025-01-31T10:15:00Z");
    EXPECT_EQ(again.targets, (std::vector<FlowTarget>{target("a"), target("b")}));
    // The returned project must equal the stored one, so the merged targets have reached the disk
    // too.
    EXPECT_EQ(DocumentCoding::readProject(library.projectDirectory("my-app") / "project.json"), again);
}

// A damaged project.json is replaced by a fresh record, but its bytes are kept beside it.
TEST_F(ProjectLibraryTest, DamagedProjectFileIsMovedAsideNotLost) {
    std::filesystem::path file = library.projectDirectory("app") / "project.json";
    writeText(file, "{ damaged");
    // Listing skips a record it cannot read instead of throwing; the file is moved aside only when
    // the project is opened.
    EXPECT_TRUE(library.projects().empty());
    Project fresh = library.openProject("App", target("a"), januaryMorning);
    EXPECT_EQ(fresh.createdAt, "2025-01-31T10:15:00Z");
    EXPECT_EQ(fresh.targets.size(), 1u);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name != "project.json")
            aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    // Only the start of the name is checked, as what follows the prefix varies.
    EXPECT_EQ(aside[0].rfind("project.json.corrupt-", 0), 0u);
    EXPECT_EQ(readFileContents(file.parent_path() / aside[0]), "{ damaged");

    // This record is valid JSON but has no slug, creation time or targets. Opening the project
    // must still leave it listed exactly once.
    writeText(file, R"({"schema_version":4,"name":"App"})");
    library.openProject("App", target("a"), januaryMorning);
    EXPECT_EQ(library.projects().size(), 1u);
}

// A project.json of a newer Clipmoor must not be replaced by a fresh record.
TEST_F(ProjectLibraryTest, NewerProjectFileIsReportedAndLeftAlone) {
    std::filesystem::path file = library.projectDirectory("app") / "project.json";
    // The unknown field "future" would be lost if the record were read and written again, so the
    // bytes are compared afterwards.
    std::string newer = R"({"schema_version":5,"name":"App","future":true})";
    writeText(file, newer);
    try {
        library.openProject("App", target("a"), januaryMorning);
        FAIL() << "a newer project.json must be refused";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "unsupported_version");
    }
    EXPECT_EQ(readFileContents(file), newer);
}

TEST_F(ProjectLibraryTest, ProjectsAreListedNewestFirstFromReadableRecords) {
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ProjectLibrary(folder.path() / "nowhere").projects().empty());
    writeProject("old", "2024-01-01T00:00:00Z");
    writeProject("new", "2025-01-01T00:00:00Z");
    writeProject(".hidden", "2024-06-01T00:00:00Z");
    writeText(library.root() / "broken" / "project.json", "[]");
    writeText(library.root() / "newer" / "project.json", R"({"schema_version":9})");
    writeText(library.root() / "loose.txt", "x");
    std::vector<std::string> names;
    for (const auto& project : library.projects())
        names.push_back(project.name);
    // The order follows createdAt, not the folder name: .hidden is from mid-2024 and so falls
    // between the other two. A dot folder counts as a project, while the unreadable record, the
    // newer one and the loose file are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"new", ".hidden", "old"}));
}

TEST_F(ProjectLibraryTest, TakesAreListedByTakeIdDescendingAsStrings) {
    for (const char* take : {"take-20250131-101500", "take-20250131-101500-2", "take-20250131-101500-9",
                             "take-20250131-101500-10"}) {
        writeTake("app", take);
    }
    // An empty object is valid JSON but no usable log, so this take must be missing from the list
    // below.
    writeText(library.takeDirectory("app", "broken") / "events.json", "{}");
    std::vector<std::string> ids;
    for (const auto& log : library.takes("app"))
        ids.push_back(log.takeId);
    // Comparing text puts "-10" after "-2", because "1" sorts before "2", although take 10 was
    // numbered later. The id without a suffix is a prefix of the others and so comes last in
    // descending order.
    EXPECT_EQ(ids, (std::vector<std::string>{"take-20250131-101500-9", "take-20250131-101500-2",
                                             "take-20250131-101500-10", "take-20250131-101500"}));
    EXPECT_TRUE(library.takes("missing").empty());
}

TEST_F(ProjectLibraryTest, FlowNamesKeepOnlyLowerCaseYAMLFiles) {
    for (const char* file : {"demo.yaml", "notes.txt", "demo.YAML", "b.yaml", "a.yaml.bak"}) {
        writeText(library.projectDirectory("app") / "flows" / file, "x");
    }
    // Names come back sorted and without their extension; the ending must be exactly .yaml, so
    // a.yaml.bak does not count.
    EXPECT_EQ(library.flowNames("app"), (std::vector<std::string>{"b", "demo"}));
    EXPECT_TRUE(library.flowNames("none").empty());
}

// Both projects hold a take-1, so the title shows which log was read. The search goes on to the
// older project when the newer one lacks the id, as for take-2.
TEST_F(ProjectLibraryTest, FindTakePrefersTheNewestProject) {
    writeProject("older", "2024-01-01T00:00:00Z");
    writeProject("newer", "2025-01-01T00:00:00Z");
    writeTake("older", "take-1", "from older");
    writeTake("newer", "take-1", "from newer");
    writeTake("older", "take-2", "only older");
    auto found = library.findTake("take-1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->project, "newer");
    EXPECT_EQ(found->log.title, "from newer");
    EXPECT_EQ(library.findTake("take-2")->project, "older");
    EXPECT_FALSE(library.findTake("take-3"));
}

// Catches a log over the document cap reported as a missing take (the agent would look for
// another id), or one that hides a readable log under the same id in an older project.
TEST_F(ProjectLibraryTest, FindTakeReportsALogOverTheCap) {
    writeProject("older", "2024-01-01T00:00:00Z");
    writeProject("newer", "2025-01-01T00:00:00Z");
    const std::filesystem::path huge = library.takeDirectory("newer", "take-1") / "events.json";
    // 100 * 1024 * 1024 is the 104857600 bytes that the hint must state.
    testing::writeSparseFile(huge, 100 * 1024 * 1024);
    try {
        library.findTake("take-1");
        ADD_FAILURE() << "a log over the cap was not reported";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "document_too_large");
        EXPECT_EQ(error.hint.rfind(huge.string() + " is 104857600 bytes", 0), 0u) << error.hint;
    }
    // The list leaves such a log out silently, whereas a search for its id throws.
    EXPECT_TRUE(library.takes("newer").empty());

    // A readable log in an older project wins over the error. The search therefore cannot stop at
    // the first bad file; it may report that file only once no project has given a readable log.
    writeTake("older", "take-1", "readable");
    EXPECT_EQ(library.findTake("take-1")->log.title, "readable");
}

// Catches a damaged log reported as a missing take ("No take … in the library" while its folder is
// there), and one that hides a readable log under the same id in an older project.
TEST_F(ProjectLibraryTest, FindTakeReportsADamagedLogByItsFile) {
    writeProject("older", "2024-01-01T00:00:00Z");
    writeProject("newer", "2025-01-01T00:00:00Z");
    const std::filesystem::path damaged = library.takeDirectory("newer", "take-1") / "events.json";
    // JSON has no NaN, so reading this file fails in the parser, although the version before it is
    // a supported one.
    testing::writeText(damaged, R"({"schema_version":4,"duration_ms":NaN})");
    try {
        library.findTake("take-1");
        ADD_FAILURE() << "a damaged log was not reported";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "document_damaged");
        // Only the file and the fixed words are compared; the reason that follows them is left
        // open.
        EXPECT_EQ(error.hint.rfind(damaged.string() + " is damaged: ", 0), 0u) << error.hint;
    }
    EXPECT_TRUE(library.takes("newer").empty());

    writeTake("older", "take-1", "readable");
    EXPECT_EQ(library.findTake("take-1")->log.title, "readable");
}

// A slug stored inside project.json must never steer a path: the folder's own name is used.
TEST_F(ProjectLibraryTest, LookupsUseFolderNamesNotStoredSlugs) {
    // Were the stored slug used to build paths, the take and the flow written below would be
    // looked for outside the library.
    writeProject("real", "2025-01-01T00:00:00Z", "../../elsewhere");
    writeTake("real", "take-1");
    writeText(library.projectDirectory("real") / "flows" / "demo.yaml", "version: 1\n");
    auto take = library.findTake("take-1");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->project, "real");
    // Without a project the search covers the whole library, and the name is turned into a slug
    // first, so "Demo" finds demo.yaml.
    auto flow = library.findFlow("Demo", std::nullopt);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->project, "real");
    EXPECT_EQ(flow->path, library.root() / "real" / "flows" / "demo.yaml");
}

TEST_F(ProjectLibraryTest, FindFlowLooksOnlyInTheNamedProject) {
    writeProject("one", "2024-01-01T00:00:00Z");
    writeProject("two", "2025-01-01T00:00:00Z");
    writeText(library.projectDirectory("one") / "flows" / "demo.yaml", "version: 1\n");
    EXPECT_EQ(library.findFlow("demo", std::nullopt)->project, "one");
    // Naming a project rules out falling back to another: "Two" has no such flow, and the one in
    // "one" must not be returned. Project names are matched by slug as well, so "One" finds the
    // folder one.
    EXPECT_FALSE(library.findFlow("demo", std::string("Two")));
    EXPECT_EQ(library.findFlow("DEMO", std::string("One"))->path,
              library.root() / "one" / "flows" / "demo.yaml");
    EXPECT_FALSE(library.findFlow("other", std::nullopt));
}

// Two takes started in the same second must never share an id: the folder is reserved at once.
TEST_F(ProjectLibraryTest, NewTakeIdsReserveTheirFolders) {
    // Take ids are written in local time, so the zone is fixed to make 10:15 UTC read as 101500.
    ZoneGuard zone("UTC");
    std::string first = library.newTakeId("app", januaryMorning);
    std::string second = library.newTakeId("app", januaryMorning);
    EXPECT_EQ(first, "take-20250131-101500");
    EXPECT_EQ(second, "take-20250131-101500-2");
    EXPECT_TRUE(std::filesystem::is_directory(library.takeDirectory("app", second)));
    // The two calls above took the plain id and "-2"; these seven take "-3" to "-9", so the next
    // call shows that counting goes on with two digits.
    for (int i = 3; i <= 9; ++i)
        library.newTakeId("app", januaryMorning);
    EXPECT_EQ(library.newTakeId("app", januaryMorning), "take-20250131-101500-10");
    // A plain file under the wanted name also counts as taken, so the next id gets "-2" even
    // though no take folder has that name.
    writeText(library.takeDirectory("app", "take-20250131-101501"), "a file takes the name too");
    EXPECT_EQ(library.newTakeId("app", januaryMorning + seconds(1)), "take-20250131-101501-2");
}

// Uses lstat, so a link would show its own mode and not its target's. A path that cannot be read
// gives 0, which matches none of the modes expected below and so fails the check.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// Catches a library that another account can read (folders 0755, files 0644 under umask 022 or even
// 0), and a folder the user chose, or one above the library, taken from its owner.
TEST_F(ProjectLibraryTest, TheLibraryIsItsUsersAloneWhateverTheUmask) {
    ZoneGuard zone("UTC");
    for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(umask);
        // The umask holds for the whole process, so the old one is put back before the checks. The
        // loop variable hides the function's name, hence the leading colons.
        const mode_t previous = ::umask(umask);
        // Each pass needs a home of its own, as folders left by the first would keep their modes.
        // The mask is printed in decimal: 022 gives home-18.
        const std::filesystem::path home = folder / ("home-" + std::to_string(umask));
        ProjectLibrary made(home / "Videos" / "Clipmoor");
        const Project project = made.openProject("Demo", target("a"), januaryMorning);
        const std::string take = made.newTakeId(project.slug, januaryMorning);
        DocumentCoding::writeJSON(RenderDocument{}, made.renderURL(project.slug, take));
        DocumentCoding::writeFlow(Flow{}, made.flowURL(project.slug, "login"));
        ::umask(previous);

        // Folders above the root get the ordinary mode: 0777 without 022 is 0755, and with a mask
        // of 0 it stays 0777.
        EXPECT_EQ(modeOf(home / "Videos"), 0777u & ~umask) << "above the library: the user's own";
        for (const auto& inside :
             {made.root(), made.projectDirectory(project.slug), made.projectDirectory(project.slug) / "takes",
              made.takeDirectory(project.slug, take), made.projectDirectory(project.slug) / "flows"})
            EXPECT_EQ(modeOf(inside), 0700u) << inside;
        for (const auto& file : {made.projectDirectory(project.slug) / "project.json",
                                 made.renderURL(project.slug, take), made.flowURL(project.slug, "login")})
            EXPECT_EQ(modeOf(file), 0600u) << file;
    }

    // A library root the user chose keeps its mode; what the app makes in it is private.
    const std::filesystem::path chosen = folder / "Shared";
    std::filesystem::create_directory(chosen);
    // The mode is set separately because create_directory is subject to the umask, and the check
    // below needs exactly 0755.
    std::filesystem::permissions(chosen, std::filesystem::perms(0755));
    ProjectLibrary theirs(chosen);
    const Project project = theirs.openProject("Demo", target("a"), januaryMorning);
    theirs.newTakeId(project.slug, januaryMorning);
    EXPECT_EQ(modeOf(chosen), 0755u);
    EXPECT_EQ(modeOf(theirs.projectDirectory(project.slug)), 0700u);
}

// Catches a leftover of a killed export or document write that stays in the library for good, one
// nested too deep or too shallow to be found, and a sweep that follows a link out of the library.
TEST_F(ProjectLibraryTest, TheSweepAtStartClearsLeftoversInEveryLibraryFolder) {
    writeTake("app", "take-1");
    const std::filesystem::path take = library.takeDirectory("app", "take-1");
    const std::filesystem::path outside = folder / "elsewhere";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(take / "exports" / "screenshots");
    // The link lies inside exports but leads to a folder outside the library, where a file with a
    // leftover's name waits. A sweep that followed the link would delete that file and raise the
    // count.
    std::filesystem::create_directory_symlink(outside, take / "exports" / "linked");
    // One leftover for each depth: beside the project record, beside a take's documents, in
    // exports, and in a folder within exports.
    const std::vector<std::filesystem::path> leftovers = {
        library.root() / "app" / ".project.json.0123456789ab.part",
        take / ".render.json.0123456789ab.part",
        take / "exports" / ".take-1-x_16x9.mp4.0123456789ab.part",
        take / "exports" / "screenshots" / ".take-1-iphone-01.png.0123456789ab.part",
    };
    for (const auto& file : leftovers)
        writeText(file, "half");
    writeText(outside / ".mine.mp4.0123456789ab.part", "not the library's");
    writeText(take / "exports" / "kept.mp4", "a movie");

    // The count must be exactly four, so the finished movie and the file behind the link are not
    // among those removed.
    EXPECT_EQ(library.removeAbandonedPendingFiles(), leftovers.size());
    for (const auto& file : leftovers)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(outside / ".mine.mp4.0123456789ab.part"));
    EXPECT_TRUE(std::filesystem::exists(take / "exports" / "kept.mp4"));
    EXPECT_TRUE(std::filesystem::exists(take / "events.json"));
}

TEST_F(ProjectLibraryTest, TakeIdsUseTheLocalTimeZone) {
    // POSIX zones count the offset westwards, so "JST-9" is nine hours ahead of UTC and 10:15
    // becomes 19:15.
    ZoneGuard zone("JST-9");  // a POSIX zone: needs no time-zone database
    EXPECT_EQ(library.newTakeId("app", januaryMorning), "take-20250131-191500");
    // The 999 milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(iso8601String(januaryMorning + milliseconds(999)), "2025-01-31T10:15:00Z")
        << "UTC whatever TZ says";
}

// A log copied into another take's folder (or naming a path outside the library) would make every
// path built from its fields lead elsewhere: such a take is left out, the others stay listed.
TEST_F(ProjectLibraryTest, TakeEntriesLeaveOutLogsThatNameAnotherFolder) {
    writeTake("app", "take-20250131-091500");
    writeTake("app", "take-20250131-091600");
    // The first log's id would lead out of the takes folder; the second has a well-formed id, but
    // one that belongs to another take's folder. Both are left out because the id in the log
    // differs from the name of the folder holding it.
    TakeLog stray("../x", "app", "stray", "2025-01-31T09:15:00Z", "raw.mov", 1, target("a"));
    DocumentCoding::writeJSON(stray, library.takeDirectory("app", "take-20250131-091700") / "events.json");
    TakeLog other("take-20250131-091500", "app", "copy", "2025-01-31T09:15:00Z", "raw.mov", 1, target("a"));
    DocumentCoding::writeJSON(other, library.takeDirectory("app", "take-20250131-091800") / "events.json");

    const auto entries = library.takeEntries("app");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].log.takeId, "take-20250131-091600");
    EXPECT_EQ(entries[1].log.takeId, "take-20250131-091500");
    // The title tells the original from the copy, which claims the same id but is titled "copy".
    EXPECT_EQ(entries[1].log.title, "t");
    for (const auto& entry : entries)
        EXPECT_EQ(entry.project, "app");
    EXPECT_TRUE(library.takeEntries("missing").empty());
}

}  // namespace
}  // namespace clipmoor
