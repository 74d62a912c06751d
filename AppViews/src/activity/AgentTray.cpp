/*
 * Shows the agent's state as a tray icon with a menu. A single rebuild sets the icon, tooltip and
 * all menu items from the activity monitor. It runs at construction, after a change in the monitor
 * through the event loop, and each time the menu is about to open. The tray object owns both menu
 * and icon, and the icon goes first.
 */
#include "AppViews/activity/AgentTray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPainter>
#include <QPixmap>

#include "AppViews/activity/PanelParts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"

namespace clipmoor {
namespace {

// Four corner brackets around a dot: the idle icon, in the panel's text grey.
QIcon viewfinderIcon() {
    QIcon icon;
    // Draws each size on its own, so lines stay crisp where a scaled picture would blur.
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The line is a twelfth of the size but at least 1.5: size 16 would give 1.33 and gets
        // 1.5, size 48 gets 4.
        QPen pen(QColor(0x9a, 0x9a, 0xa0), std::max(1.5, size / 12.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Inset, arm length and far edge scale with the size. At 48 they are 6.72, 12.48 and
        // 41.28, so the first bracket runs from (6.72, 19.2) through the corner to (19.2, 6.72).
        const qreal m = size * 0.14;
        const qreal arm = size * 0.26;
        const qreal far = size - m;
        painter.drawPolyline(QPolygonF{{m, m + arm}, {m, m}, {m + arm, m}});
        painter.drawPolyline(QPolygonF{{far - arm, m}, {far, m}, {far, m + arm}});
        painter.drawPolyline(QPolygonF{{m, far - arm}, {m, far}, {m + arm, far}});
        painter.drawPolyline(QPolygonF{{far - arm, far}, {far, far}, {far, far - arm}});
        // Without a pen the dot keeps its exact radius, with no outline added.
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.color());
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.09, size * 0.09);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon recordingIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(kit::symbolPixmap("record.circle.fill", kit::recording(), size));
    return icon;
}

// A disabled action serves as a line of status text that can't be chosen.
void addLine(QMenu& menu, const QString& text) {
    QAction* line = menu.addAction(panels::menuText(text));
    line->setEnabled(false);
}

}  // namespace

const QString AgentTray::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool AgentTray::watcherRunning() {
    // There is no interface without a session bus, which counts as no watcher.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(watcherService);
}

AgentTray::AgentTray(ActivityMonitor& activity, Clock& clock, QString displayName, Actions actions)
    : activity_(activity),
      clock_(clock),
      displayName_(std::move(displayName)),
      actions_(std::move(actions)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setContextMenu(menu_.get());
    // Rebuilds on opening because the connection status ages with the clock, without any change
    // being reported.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuild(); });
    // Later, not inside the change: the change may come from one of the menu's own actions (Stop
    // Take), which clearing the menu would delete while it runs.
    subscription_ = activity_.observe([this] {
        if (rebuildPending_)
            return;
        rebuildPending_ = true;
        // The menu is the receiver, so Qt drops a call still queued when the menu is destroyed.
        QMetaObject::invokeMethod(
            menu_.get(), [this] { rebuild(); }, Qt::QueuedConnection);
    });
    rebuild();
    icon_->show();
}

// QSystemTrayIcon doesn't own its context menu, so the icon is removed while the menu still
// exists.
AgentTray::~AgentTray() {
    icon_->hide();
    icon_.reset();
}

QString AgentTray::label() const {
    return activity_.takeTitle() ? displayName_ + QStringLiteral(", recording") : displayName_;
}

void AgentTray::rebuild() {
    rebuildPending_ = false;
    const bool recording = activity_.takeTitle().has_value();
    icon_->setIcon(recording ? recordingIcon() : viewfinderIcon());
    icon_->setToolTip(label());

    QMenu& menu = *menu_;
    // Deletes the menu's former actions, so no pointer to one may be kept across a rebuild.
    menu.clear();
    if (recording) {
        addLine(menu, QStringLiteral("Recording \u201C") + panels::text(*activity_.takeTitle()) +
                          QStringLiteral("\u201D"));
        const auto& steps = activity_.steps();
        // Names the latest step with the count as its number; before the first step there is no
        // such line.
        if (!steps.empty())
            addLine(menu, QStringLiteral("Step %1: ").arg(steps.size()) + panels::text(steps.back()));
        QAction* stop = menu.addAction(QStringLiteral("Stop Take"), [this] { activity_.stop(); });
        stop->setObjectName(QStringLiteral("stopTake"));
        stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
        stop->setEnabled(!activity_.stopping());
    } else {
        addLine(menu, isAgentConnected(activity_.lastCallAt(), clock_.now())
                          ? QStringLiteral("Agent connected")
                          : QStringLiteral("No agent connected"));
        if (activity_.lastTake())
            addLine(menu, QStringLiteral("Last take: ") + panels::text(activity_.lastTake()->title));
    }
    menu.addSeparator();
    // Each item holds its own copy of the callback, and an empty one makes the item do nothing.
    // The action is returned so that a shortcut can be added.
    const auto add = [&menu](const QString& text, const std::function<void()>& action) {
        return menu.addAction(text, [action] {
            if (action)
                action();
        });
    };
    add(QStringLiteral("Open Clipmoor"), actions_.openLibrary);
    add(QStringLiteral("Set Up an Agent\u2026"), actions_.setUp);
    add(QStringLiteral("Send Feedback\u2026"), actions_.sendFeedback);
    menu.addSeparator();
    add(QStringLiteral("Settings\u2026"), actions_.openSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add(QStringLiteral("Quit Clipmoor"), actions_.quit)->setShortcut(QKeySequence::Quit);
}

}  // namespace clipmoor
