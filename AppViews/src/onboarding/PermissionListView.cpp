/*
 * A card listing the permissions the app needs, one row each, with either an "Allowed" badge or a
 * button that opens the settings. The rows come from a PermissionList, which the card owns and
 * which gets its services, telemetry callback and docs address through an environment built here.
 * Each notification leads to draw(), which rebuilds the rows only if they changed. Show and hide
 * events are passed on to the list, and a click goes back to it with the row's permission.
 */
#include "AppViews/onboarding/PermissionListView.h"

#include <QHBoxLayout>

#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"

namespace clipmoor {
namespace {

using panels::LabelStyle;

// The callback captures the telemetry object itself, not the services parameter. That object must
// outlive the list, since the callback holds it by reference.
PermissionList::Environment listEnvironment(WindowServices& services, std::string from, std::string docs) {
    Telemetry& telemetry = services.telemetry;
    return PermissionList::Environment{
        .permissions = services.permissions,
        .pool = services.pool,
        .main = services.main,
        .scheduler = services.scheduler,
        .trackRequest =
            [&telemetry](Permission permission, std::string_view origin) {
                // Both values are copied into strings for the event, so the origin view needs to
                // be valid only during the call.
                telemetry.track(TelemetryEvent::permissionRequested(std::string(json::toString(permission)),
                                                                    std::string(origin)));
            },
        .openURL = services.openURL,
        .from = std::move(from),
        .docsURL = std::move(docs),
    };
}

// This text becomes part of the object names of rows and buttons, so openSettingsButton() finds a
// button only if both sides build the name through here.
QString nameOf(Permission permission) {
    return panels::text(json::toString(permission));
}

}  // namespace

// Any value other than accessibility is treated as screen recording, here as in explanation() and
// in the choice of the row's symbol.
QString PermissionListView::title(Permission permission) {
    return permission == Permission::accessibility ? QStringLiteral("Accessibility")
                                                   : QStringLiteral("Screen Recording");
}

QString PermissionListView::explanation(Permission permission) {
    return permission == Permission::accessibility
               ? QStringLiteral(
                     "Lets Clipmoor click, type and read your desktop app's buttons for the agent.")
               : QStringLiteral("Lets Clipmoor film your desktop app's window.");
}

PermissionListView::PermissionListView(WindowServices& services, std::string from, QWidget* parent)
    : panels::Card(10, parent),
      list_(listEnvironment(services, std::move(from), services.site.docs)),
      rows_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("permissionList"));
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    subscription_ = list_.observe([this] { draw(); });
    // The list may have no rows yet, in which case this first draw shows the "Checking" line.
    draw();
}

// Returns null while the permission is granted or the rows are not known yet, because the button
// exists only in a row that lacks its permission.
QPushButton* PermissionListView::openSettingsButton(Permission permission) const {
    return findChild<QPushButton*>(QStringLiteral("openSettings-") + nameOf(permission));
}

void PermissionListView::draw() {
    const std::vector<PermissionRow>& rows = list_.rows();
    // Skipping equal rows keeps the existing buttons, and with them the keyboard focus, when a
    // check brings no news. The test for empty lets the very first draw through: there both lists
    // are empty and equal, yet the "Checking" line must still be made.
    if (!drawn_.empty() && rows == drawn_)
        return;
    drawn_ = rows;
    // takeAt hands over the layout item but leaves the widget with its parent, so both need
    // deleting; otherwise old rows would stay visible under the new ones. Dividers and the
    // "Checking" label go the same way.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (rows.empty()) {
        auto* checking = panels::label(QStringLiteral("Checking\u2026"), this, LabelStyle{.secondary = true});
        checking->setContentsMargins(14, 14, 14, 14);
        rows_->addWidget(checking);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PermissionRow& row = rows[i];
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("permission-") + nameOf(row.permission));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(14);
        auto* symbol = new QLabel(line);
        symbol->setFixedWidth(26);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        kit::showSymbol(
            symbol,
            row.permission == Permission::accessibility ? "accessibility" : "rectangle.dashed.badge.record",
            kit::roleColor(QPalette::Highlight), 22);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(panels::label(title(row.permission), line, LabelStyle{.style = "headline"}));
        text->addWidget(panels::label(explanation(row.permission), line,
                                      LabelStyle{.style = "callout", .secondary = true, .wrap = true}));
        // The text column takes the spare width, which pushes the badge or button to the right
        // edge.
        layout->addLayout(text, 1);
        QString state;
        if (row.granted) {
            auto* badge = new kit::StatusBadge(
                TakeBadge{"Allowed", "checkmark.circle.fill", TakeBadge::Tone::positive, ""}, line);
            badge->setObjectName(QStringLiteral("allowed"));
            layout->addWidget(badge);
            state = QStringLiteral("Allowed");
        } else {
            auto* open = new QPushButton(QStringLiteral("Open Settings\u2026"), line);
            open->setObjectName(QStringLiteral("openSettings-") + nameOf(row.permission));
            open->setAccessibleName(QStringLiteral("Open Settings for ") + title(row.permission));
            // What is missing, not a settings pane: the desktop has no such pane.
            open->setToolTip(QString::fromStdString(row.missing));
            // A copy, since the row is a reference into the list's own rows, which may have
            // changed by the time of the click.
            const Permission permission = row.permission;
            QObject::connect(open, &QPushButton::clicked, this,
                             [this, permission] { list_.openSettings(permission); });
            layout->addWidget(open);
            state = QStringLiteral("Missing. ") + QString::fromStdString(row.missing);
        }
        // Gives a screen reader the whole row in one phrase, such as "Screen Recording: Allowed",
        // or "Missing." followed by what is lacking.
        line->setAccessibleName(title(row.permission) + QStringLiteral(": ") + state);
        rows_->addWidget(line);
        // Dividers go only between rows: two rows get one, a single row none.
        if (i + 1 < rows.size())
            rows_->addWidget(panels::divider(this, 52));
    }
}

// The base class handles the event first, then the list learns that its rows are on screen;
// hideEvent reports the opposite.
void PermissionListView::showEvent(QShowEvent* event) {
    panels::Card::showEvent(event);
    list_.shown();
}

void PermissionListView::hideEvent(QHideEvent* event) {
    panels::Card::hideEvent(event);
    list_.hidden();
}

}  // namespace clipmoor
