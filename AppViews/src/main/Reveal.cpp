/*
 * Shows a file in the desktop's file manager by asking the FileManager1 service over the session
 * bus. If that call fails, a fallback opens the containing folder instead, by default through
 * xdg-open.
 */
#include "AppViews/main/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <cstdio>

#include "DemoCore/process/DetachedSpawn.h"
#include "DemoCore/process/Shell.h"

namespace clipmoor {
namespace {

// Exceptions end here in a message on stderr, because this runs inside a Qt signal handler, which
// they must not leave. If xdg-open is not found, nothing opens.
void openWithXdgOpen(const std::filesystem::path& folder) {
    try {
        const auto program = Shell::find("xdg-open", {"/usr/bin/xdg-open"});
        if (program)
            spawnDetached(*program, {folder.string()});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Clipmoor: could not open %s: %s\n", folder.c_str(), error.what());
    }
}

}  // namespace

DesktopRevealer::DesktopRevealer(std::function<void(const std::filesystem::path&)> openFolder)
    : openFolder_(openFolder ? std::move(openFolder) : openWithXdgOpen) {}

void DesktopRevealer::reveal(const std::filesystem::path& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string()))
                            .toString(QUrl::FullyEncoded)}
         << QString();
    // The call does not block the interface; no answer within 5000 ms also ends as an error and
    // leads to the fallback.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : path;
    // The handler copies the function and the folder, so it does not depend on this object when
    // the reply comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [openFolder = openFolder_, folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder(folder);
                         finished->deleteLater();
                     });
}

}  // namespace clipmoor
