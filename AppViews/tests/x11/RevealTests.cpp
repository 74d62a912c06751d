/*
 * Checks the two ways DesktopRevealer shows a path: through the FileManager1 service on the
 * session bus, or through its fallback callback. The first test plays that service with a stub and
 * reads the address it received; the second registers none. Both wait on the Qt event loop, since
 * the outcome arrives after reveal() returns.
 */
#include "RevealTests.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include "AppViews/main/Reveal.h"
#include "AppViewsTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

TEST(DesktopRevealer, AsksTheFileManagerWithAnEncodedAddress) {
    testing::application();
    testing::TemporaryFolder folder;
    const auto root = folder.path() / "My Takes #1";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager-stub");
    testing::FileManagerStub stub;
    // The object goes up before the name, so whoever sees the name finds something to call.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &stub, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    std::vector<std::filesystem::path> fallbacks;
    DesktopRevealer revealer([&](const std::filesystem::path& path) { fallbacks.push_back(path); });
    revealer.reveal(root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stub.shown.isEmpty(); }, 5000));
    EXPECT_EQ(stub.shown.front(),
              QUrl::fromLocalFile(QString::fromStdString(root.string())).toString(QUrl::FullyEncoded));
    // The space becomes %20 and # becomes %23; a bare # would start a fragment and cut the path
    // short.
    EXPECT_TRUE(stub.shown.front().endsWith("My%20Takes%20%231"));
    EXPECT_TRUE(fallbacks.empty());
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager-stub");
}

TEST(DesktopRevealer, OpensTheFolderWhenNoFileManagerAnswers) {
    testing::application();
    std::vector<std::filesystem::path> fallbacks;
    DesktopRevealer revealer([&](const std::filesystem::path& path) { fallbacks.push_back(path); });
    revealer.reveal("/tmp/some folder/take-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fallbacks.empty(); }, 8000));
    // The fallback gets the parent folder, not take-1 itself.
    EXPECT_EQ(fallbacks.front(), "/tmp/some folder");
}

}  // namespace
}  // namespace clipmoor
