// clipmoor-fixture [--size W×H] [--animate] [--dialog] [--tray [--menu-only]]
//
// The app the desktop tests film and drive. --size sets the window's own area (also written
// "WxH"), --animate repaints it every 16 ms, --dialog opens its dialog at start, --tray adds a tray
// item whose activation shows the window, and --menu-only starts with no window, behind the tray
// item alone.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <cstdio>

#include "FixtureWindow.h"

namespace {

bool parseSize(const QString& text, QSize& size) {
    const auto match = QRegularExpression(QString::fromUtf8("^(\\d+)[x\u00d7](\\d+)$")).match(text);
    if (!match.hasMatch())
        return false;
    size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    return size.width() > 0 && size.height() > 0;
}

QIcon trayIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x00, 0xC8, 0x53));
    return QIcon(pixmap);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("clipmoor-fixture");
    QApplication::setQuitOnLastWindowClosed(false);

    QSize size(640, 480);
    bool animate = false;
    bool dialog = false;
    bool tray = false;
    bool menuOnly = false;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--size" && i + 1 < arguments.size() && parseSize(arguments[i + 1], size)) {
            ++i;
        } else if (argument == "--animate") {
            animate = true;
        } else if (argument == "--dialog") {
            dialog = true;
        } else if (argument == "--tray") {
            tray = true;
        } else if (argument == "--menu-only") {
            menuOnly = true;
        } else {
            std::fprintf(stderr, "clipmoor-fixture: unknown argument %s\n", qPrintable(argument));
            return 2;
        }
    }
    if (menuOnly && !tray) {
        std::fprintf(stderr, "clipmoor-fixture: --menu-only needs --tray\n");
        return 2;
    }

    FixtureWindow window(animate);
    window.resize(size);

    QSystemTrayIcon trayItem(trayIcon());
    QMenu trayMenu;
    if (tray) {
        trayItem.setToolTip("Clipmoor Fixture");
        trayMenu.addAction("Show Fixture", &window, [&window] {
            window.show();
            window.raise();
        });
        trayMenu.addAction("Quit", &app, &QApplication::quit);
        trayItem.setContextMenu(&trayMenu);
        QObject::connect(&trayItem, &QSystemTrayIcon::activated, &window, [&window](auto) {
            window.show();
            window.raise();
            window.activateWindow();
        });
        trayItem.show();
    }
    if (!menuOnly) {
        window.show();
        if (dialog)
            window.openDialog();
    }
    return QApplication::exec();
}
