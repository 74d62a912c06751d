/*
 * Checks the doctor rows for the operating system, disk space and connection, along with the
 * default functions that measure free space and run commands. The row tests get an
 * EnvironmentChecks from checksFor, which scripts the version and the free bytes per path, and
 * then change its fields, such as host or serviceHost, before asking for a row. They compare the
 * whole DoctorCheck or its parts, so wording counts as behaviour. The last two tests and the
 * HostSystem::current lines use the real machine instead of scripted values.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DoctorTestSupport.h"

namespace clipmoor {
namespace {

using Status = DoctorCheck::Status;
using doctortest::DoctorFolder;

// Each key of free is a path to measure and an empty value stands for a volume that can't be read.
// The map sorts its keys, so the paths reach the checks in alphabetical order, whatever order a
// test lists them in.
EnvironmentChecks checksFor(OSVersion version, std::map<std::string, std::optional<std::int64_t>> free = {}) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : free)
        paths.push_back(path);
    // The command runner records a failure when called, which proves that these rows need no
    // subprocess. The free-space function holds its own copy of the map, because it is called
    // after this helper has returned; at() throws for a path that was not listed.
    EnvironmentChecks checks(
        [](const std::string&, const std::vector<std::string>&, double) -> std::optional<Shell::Result> {
            ADD_FAILURE() << "no command should run";
            return std::nullopt;
        },
        version, {}, paths, [free](const std::string& path) { return free.at(path); }, std::nullopt);
    // Set explicitly so that the macOS rule applies whatever system runs the tests.
    checks.host = HostSystem::macOS(version);
    return checks;
}

// Catches a minimum compared on the wrong part, or a wrong hint, detail or details.
TEST(EnvironmentChecksTests, MacOSRowAppliesTheMinimumOnMacOS) {
    // The minor and patch numbers are high on purpose: only the major number 25 is below the
    // minimum of 26.
    DoctorCheck old = checksFor({25, 9, 9}).macOSCheck();
    ToolError expected("macos_too_old", "macOS 25.9.9 is too old: Clipmoor needs macOS 26 or later.",
                       JSONValue::object({{"version", "25.9.9"}}));
    EXPECT_EQ(old, DoctorCheck::failing("macos", "macOS version", expected, false));
    EXPECT_EQ(checksFor({26, 0, 0}).macOSCheck(),
              (DoctorCheck{"macos", "macOS version", Status::ok, "macOS 26.0.0.", std::nullopt}));
    EXPECT_EQ(checksFor({27, 1, 0}).macOSCheck().status, Status::ok);
}

// Catches the macOS rule applied to a Linux version number (Debian 12 would "fail" as too old) and a
// Linux host reported as ok or as a failure.
TEST(EnvironmentChecksTests, HostRowOnLinuxNamesTheSystemAndSkips) {
    EnvironmentChecks checks = checksFor({12, 0, 0});
    // The version 12 would fail the macOS minimum, so the row has to look at the kind of host
    // before it compares numbers.
    checks.host = HostSystem::fromOSRelease(
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", "Linux", "6.1.0-18-amd64");
    EXPECT_EQ(
        checks.macOSCheck(),
        (DoctorCheck{"macos", "macOS version", Status::skip,
                     "Not macOS: Debian GNU/Linux 12 (bookworm), kernel Linux 6.1.0-18-amd64; the macOS 26 "
                     "minimum does not apply.",
                     std::nullopt}));
}

// Catches os-release values read with their quotes or escapes, and a missing fallback.
TEST(EnvironmentChecksTests, HostSystemReadsOSRelease) {
    struct Case {
        std::string osRelease;
        std::string name;
        OSVersion version;
    };
    // The second case has no PRETTY_NAME, so the name is NAME joined with VERSION, while the
    // numbers come from VERSION_ID: 40.1 gives {40, 1, 0}. The third has no VERSION_ID and gets
    // zeros. The empty text falls back to the kernel name and release as the system's name.
    for (const Case& c : std::vector<Case>{
             {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
              "(bookworm)\"\n",
              "Debian GNU/Linux 12 (bookworm)",
              {12, 0, 0}},
             {"# comment\nNAME=Fedora\nVERSION='40 (Workstation)'\nVERSION_ID=40.1\n",
              "Fedora 40 (Workstation)",
              {40, 1, 0}},
             {"PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "Say \"hi\" OS", {0, 0, 0}},
             {"", "Linux 6.1.0", {0, 0, 0}},
         }) {
        SCOPED_TRACE(c.osRelease);
        HostSystem host = HostSystem::fromOSRelease(c.osRelease, "Linux", "6.1.0");
        EXPECT_EQ(host.kind, HostSystem::Kind::other);
        EXPECT_EQ(host.name, c.name);
        EXPECT_EQ(host.version, c.version);
        EXPECT_EQ(host.kernel, "Linux 6.1.0");
    }
    EXPECT_EQ(OSVersion::parse("26.0.1"), (OSVersion{26, 0, 1}));
    // Parsing stops at the text after the numbers, and the missing third part counts as 0.
    EXPECT_EQ(OSVersion::parse("26.1 beta"), (OSVersion{26, 1, 0}));
    // Reads the machine the test runs on, so the kernel expectation holds on a Linux host only.
    HostSystem here = HostSystem::current();
    EXPECT_FALSE(here.name.empty());
    EXPECT_NE(here.kernel.find("Linux"), std::string::npos);
}

// Catches the wrong volume chosen, off-by-one thresholds, a wrong size format and a failure where
// nothing could be measured.
TEST(EnvironmentChecksTests, DiskRowTakesTheFullestVolume) {
    // The shift is done in 64 bits because the larger amounts, such as 12 * gib, do not fit in 32.
    const std::int64_t gib = std::int64_t{1} << 30;
    struct Case {
        std::string name;
        std::map<std::string, std::optional<std::int64_t>> free;
        Status status;
        std::string detail;
        // The volume the row must blame; empty where the row must carry no error.
        std::optional<std::string> path;
    };
    // Below 3 GiB the row fails, from 3 GiB up to just under 10 GiB it warns, and at 10 GiB it is
    // ok. One byte under 3 GiB still prints as 3.0 but fails, so the decision must use the bytes
    // and not the rounded text. An unreadable volume is passed over rather than counted as zero.
    std::vector<Case> cases{
        {"12 and 5 GiB",
         {{"/a", 12 * gib}, {"/b", 5 * gib}},
         Status::warn,
         "5.0 GB free on the volume of /b; 10 GB or more is safer for builds, simulators and exports.",
         "/b"},
        {"exactly 3 GiB",
         {{"/a", 3 * gib}},
         Status::warn,
         "3.0 GB free on the volume of /a; 10 GB or more is safer for builds, simulators and exports.",
         "/a"},
        {"just under 3 GiB",
         {{"/a", 3 * gib - 1}},
         Status::fail,
         "Only 3.0 GB free on the volume of /a; builds and simulator clones need 10 GB or more.",
         "/a"},
        {"exactly 10 GiB", {{"/a", 10 * gib}}, Status::ok, "10.0 GB free.", std::nullopt},
        {"one unreadable",
         {{"/a", std::nullopt}, {"/b", 1 * gib}},
         Status::fail,
         "Only 1.0 GB free on the volume of /b; builds and simulator clones need 10 GB or more.",
         "/b"},
        {"equal counts: the earlier wins",
         {{"/a", 4 * gib}, {"/b", 4 * gib}},
         Status::warn,
         "4.0 GB free on the volume of /a; 10 GB or more is safer for builds, simulators and exports.",
         "/a"},
        {"nothing readable",
         {{"/a", std::nullopt}},
         Status::skip,
         "Could not read free space.",
         std::nullopt},
        {"no paths", {}, Status::skip, "Could not read free space.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoctorCheck disk = checksFor({26, 0, 0}, c.free).diskCheck();
        EXPECT_EQ(disk.id, "disk");
        EXPECT_EQ(disk.title, "Disk space");
        EXPECT_EQ(disk.status, c.status);
        EXPECT_EQ(disk.detail, c.detail);
        // Both a warning and a failure carry the disk_low error. Its details hold the exact byte
        // count, which the rounded text loses. A case names a path only where that volume is
        // readable, so the dereference below has a value.
        if (c.path) {
            ASSERT_TRUE(disk.error);
            EXPECT_EQ(disk.error->code, "disk_low");
            EXPECT_EQ(disk.error->hint, c.detail);
            EXPECT_EQ(disk.error->details,
                      JSONValue::object({{"free_bytes", *c.free.at(*c.path)}, {"path", *c.path}}));
        } else {
            EXPECT_EQ(disk.error, std::nullopt);
        }
    }
}

// Catches a connection failure that fails the report instead of warning.
TEST(EnvironmentChecksTests, ConnectionRowWarnsAtWorst) {
    // Whether the host answered is passed in as an argument, so no network is needed. The title
    // names serviceDomain, while the detail names serviceHost.
    EnvironmentChecks checks = checksFor({26, 0, 0});
    checks.serviceHost = "api.example.test";
    checks.serviceDomain = "example.test";
    EXPECT_EQ(checks.connectionCheck(true), (DoctorCheck{"network", "Connection to example.test", Status::ok,
                                                         "api.example.test answers.", std::nullopt}));
    DoctorCheck down = checks.connectionCheck(false);
    EXPECT_EQ(down,
              DoctorCheck::failing("network", "Connection to example.test",
                                   ToolError("network_unreachable",
                                             "api.example.test did not answer within 4 s. Filming works "
                                             "offline."),
                                   true));
}

// Catches a folder that does not exist yet measured as "no answer" instead of on its volume.
TEST(EnvironmentChecksTests, DefaultFreeBytesMeasuresTheNearestExistingFolder) {
    DoctorFolder folder;
    std::optional<std::int64_t> here = EnvironmentChecks::defaultFreeBytes(folder.str());
    ASSERT_TRUE(here);
    EXPECT_GT(*here, 0);
    // None of the three nested folders exists, so the measurement has to climb to the temporary
    // folder.
    std::optional<std::int64_t> later = EnvironmentChecks::defaultFreeBytes(folder.str() + "/not/yet/made");
    ASSERT_TRUE(later);
    // Other processes may write between the two measurements, so the counts may differ by up to 64
    // MiB.
    EXPECT_NEAR(static_cast<double>(*later), static_cast<double>(*here), 64.0 * 1024 * 1024);
    EXPECT_EQ(EnvironmentChecks::defaultFreeBytes("relative-name-that-does-not-exist"), std::nullopt);
}

// Catches a non-zero exit taken for "no result", and a time-out or a missing program that escapes as
// an exception instead of giving no result.
TEST(EnvironmentChecksTests, DefaultRunGivesNoResultOnlyWhenNothingFinished) {
    // A command that ran to its end gives a result whatever its exit status; here both the status
    // and the output must come through.
    std::optional<Shell::Result> failed =
        EnvironmentChecks::defaultRun("/bin/sh", {"-c", "echo out; exit 3"}, 5);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 3);
    EXPECT_EQ(failed->stdout, "out\n");
    // With exec the shell becomes the sleep itself, so the time-out of 0.2 s acts on the sleeping
    // process and leaves no child of the shell behind.
    EXPECT_EQ(EnvironmentChecks::defaultRun("/bin/sh", {"-c", "exec sleep 30"}, 0.2), std::nullopt);
    EXPECT_EQ(EnvironmentChecks::defaultRun("/nonexistent/xcrun", {"simctl"}, 5), std::nullopt);
}

}  // namespace
}  // namespace clipmoor
