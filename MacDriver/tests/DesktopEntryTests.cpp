/*
 * Checks how the text of a desktop entry becomes a DesktopEntry, how its Exec text becomes an
 * argument list, and how entry files are found by id or path. The first two tests work on strings
 * in memory. The last two write small files into temporary folders and pass those folders in order
 * of precedence, so the machine's own entries play no part. The environment is passed as a map for
 * the same reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MacDriver/DesktopEntry.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using Args = std::vector<std::string>;

// The text is built from traps: an earlier group with its own Name, a header that ends in CRLF,
// spaces around an equals sign, a translated Name[de] before the plain Name, and a later group
// with its own Exec. A parser that takes the first or last match anywhere in the text fails one of
// the checks below.
TEST(DesktopEntry, ReadsTheMainGroupOnly) {
    const auto entry = DesktopEntry::parse(
        "# comment\n[Other]\nName=Wrong\n[Desktop Entry]\r\nType = "
        "Application\nName[de]=Spiel\nName=My\\sGame\n"
        "Exec=\"/opt/my app/run\" \"a \\\\\" b\" \\\\$HOME\nIcon=game\nHidden=true\n"
        "[Desktop Action New]\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    // The file holds a backslash and the letter s here, which is the escape for a space.
    EXPECT_EQ(entry->name, "My Game");
    EXPECT_EQ(entry->icon, "game");
    EXPECT_TRUE(entry->hidden);
    // The string escapes are undone first, then the quoting of the program line.
    EXPECT_EQ(entry->exec, R"("/opt/my app/run" "a \" b" \$HOME)");
    // Inside quotes a backslash and a quote give a plain quote, so the second argument is a " b.
    // Outside quotes the backslash stays, and $HOME is not replaced by a value.
    EXPECT_EQ(splitExec(entry->exec, *entry, "/x.desktop"), (Args{"/opt/my app/run", "a \" b", "\\$HOME"}));

    // Keys without a group header do not make an entry, and neither does empty text. Both give no
    // value instead of an entry with empty fields.
    EXPECT_FALSE(DesktopEntry::parse("Name=No group\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
}

TEST(DesktopEntry, SplitsProgramLinesWithoutAShell) {
    DesktopEntry entry;
    entry.name = "Fixture";
    entry.icon = "fixture";
    struct Case {
        const char* exec;
        // No value means the line must be refused as a whole, which differs from an empty argument
        // list.
        std::optional<Args> argv;
    };
    // File and URL codes such as %U vanish without leaving an empty argument, while a quoted empty
    // string stays as one. %i turns into two arguments, %c and %k are filled in from the entry's
    // name and file path, and %% is one percent sign. Refused are an open quote, a code inside
    // quotes, an unknown or cut off code, and a line whose program is missing or empty.
    const Case cases[] = {
        {"app", Args{"app"}},
        {"  /usr/bin/app   --size  1280x720 ", Args{"/usr/bin/app", "--size", "1280x720"}},
        {"app %U", Args{"app"}},
        {"app %f --x %F%u", Args{"app", "--x"}},
        {"app %i", Args{"app", "--icon", "fixture"}},
        {"app --name=%c %k", Args{"app", "--name=Fixture", "/apps/fixture.desktop"}},
        {"app 100%%", Args{"app", "100%"}},
        {"app \"\"", Args{"app", ""}},
        {"app \"$(rm -rf ~)\" ;|&", Args{"app", "$(rm -rf ~)", ";|&"}},  // no shell: plain text
        {"\"open", std::nullopt},
        {"app \"%U\"", std::nullopt},
        {"app %z", std::nullopt},
        {"app %", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
        {"\"\" app", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(splitExec(c.exec, entry, "/apps/fixture.desktop"), c.argv);
    }
}

TEST(DesktopEntry, FindsEntriesByIdInTheApplicationFolders) {
    testing::TemporaryFolder folder;
    const auto home = folder.path() / "home" / "applications";
    const auto system = folder.path() / "system" / "applications";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(system / "vendor");
    std::ofstream(system / "org.example.App.desktop") << "[Desktop Entry]\n";
    // The same id exists in both folders, so the lookups below show that the earlier folder in the
    // list wins.
    std::ofstream(home / "org.example.App.desktop") << "[Desktop Entry]\n";
    std::ofstream(system / "vendor" / "tool.desktop") << "[Desktop Entry]\n";

    const std::vector<std::filesystem::path> folders = {home, system};
    EXPECT_EQ(findDesktopEntry("org.example.App", folders), home / "org.example.App.desktop");
    EXPECT_EQ(findDesktopEntry("org.example.App.desktop", folders), home / "org.example.App.desktop");
    // A hyphen in an id can stand for a subfolder: vendor-tool is found as vendor/tool.desktop.
    EXPECT_EQ(findDesktopEntry("vendor-tool", folders), system / "vendor" / "tool.desktop");
    // The id vendor/tool finds nothing although system/vendor/tool.desktop exists, because an id
    // with a slash is not taken as a path.
    for (const char* id : {"missing", "../home/applications/org.example.App", "vendor/tool", "", ".."})
        EXPECT_FALSE(findDesktopEntry(id, folders)) << id;

    const auto defaults = applicationFolders({{"HOME", "/home/u"}});
    EXPECT_EQ(defaults, (std::vector<std::filesystem::path>{"/home/u/.local/share/applications",
                                                            "/usr/local/share/applications",
                                                            "/usr/share/applications"}));
    // Relative and empty parts of the list are dropped, so "/a:relative::/b" leaves /a and /b, in
    // that order after the user's folder.
    EXPECT_EQ(applicationFolders({{"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a:relative::/b"}}),
              (std::vector<std::filesystem::path>{"/d/applications", "/a/applications", "/b/applications"}));
}

TEST(DesktopEntry, ADesktopAppTargetFindsItsEntryByPathOrInstalledId) {
    testing::TemporaryFolder folder;
    const auto home = folder.path() / "home" / "applications";
    const auto system = folder.path() / "system" / "applications";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(system);
    std::ofstream(system / "org.example.App.desktop") << "[Desktop Entry]\nName=App\nIcon=example-app\n";
    std::ofstream(system / "org.example.Gone.desktop") << "[Desktop Entry]\nIcon=gone\n";
    std::ofstream(home / "org.example.Gone.desktop") << "[Desktop Entry]\nHidden=true\n";
    // This file lies outside both folders, so only its path can lead to it, not an id.
    const std::filesystem::path loose = folder.path() / "loose.desktop";
    std::ofstream(loose) << "[Desktop Entry]\nIcon=/opt/loose/icon.png\n";
    const std::vector<std::filesystem::path> folders = {home, system};

    auto target = [](TargetKind kind, std::optional<std::string> bundleId,
                     std::optional<std::string> appPath) {
        FlowTarget made;
        made.kind = kind;
        made.bundleId = std::move(bundleId);
        made.appPath = std::move(appPath);
        return made;
    };
    struct Case {
        FlowTarget target;
        // The icon tells which entry was found, as each visible file has a different one. No value
        // means that no entry was found.
        std::optional<std::string> icon;
    };
    // With both an id and a .desktop path the path wins, as the second case shows. A path to a
    // plain program gives no entry, and an iOS target gets none even when its id is installed.
    const Case cases[] = {
        {target(TargetKind::macos, "org.example.App", std::nullopt), "example-app"},
        {target(TargetKind::macos, "org.example.App", loose.string()), "/opt/loose/icon.png"},
        {target(TargetKind::macos, std::nullopt, "/usr/bin/app"), std::nullopt},
        {target(TargetKind::macos, "org.example.Gone", std::nullopt), std::nullopt},  // hidden masks it
        {target(TargetKind::macos, "missing", std::nullopt), std::nullopt},
        {target(TargetKind::macos, std::nullopt, (folder.path() / "none.desktop").string()), std::nullopt},
        {target(TargetKind::ios, "org.example.App", std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DesktopEntry> entry = desktopEntryOf(c.target, folders);
        EXPECT_EQ(entry ? std::optional(entry->icon) : std::nullopt, c.icon)
            << c.target.bundleId.value_or("-") << " " << c.target.appPath.value_or("-");
    }
    EXPECT_EQ(findInstalledEntry("org.example.App", folders), system / "org.example.App.desktop");
    EXPECT_EQ(findInstalledEntry("org.example.Gone", folders), std::nullopt);
    // These are the base folders without the applications part, filtered by the same rule for
    // relative paths.
    EXPECT_EQ(dataFolders({{"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a:relative"}}),
              (std::vector<std::filesystem::path>{"/d", "/a"}));
}

}  // namespace
}  // namespace clipmoor
