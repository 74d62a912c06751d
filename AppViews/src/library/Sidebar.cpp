/*
 * Shows the library's scopes as a list, with counts and a live mark, above a footer with the
 * agent's status. Each selectable row carries its scope as a string key: a click turns the key
 * into a scope for the model, and the model's notice leads back through followModel to the
 * highlighted row. Rows are rebuilt only when the projects or the palette change; otherwise
 * showCounts, showActivity and select update them in place. rebuilding_ marks selection changes
 * made by the code, so that they don't reach the model as the user's choice.
 */
#include "AppViews/library/Sidebar.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "AppModels/library/LibraryTexts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

// Section titles and the hint get neither role, so their key reads as an empty string and matches
// no scope.
constexpr int scopeRole = Qt::UserRole + 1;
constexpr int badgeRole = Qt::UserRole + 2;

// "all", "activity" or "project:<slug>": a row's scope as item data.
QString scopeKey(const LibraryModel::Scope& scope) {
    if (std::holds_alternative<LibraryModel::ActivityPage>(scope))
        return QStringLiteral("activity");
    if (const auto* project = std::get_if<LibraryModel::OneProject>(&scope))
        return QStringLiteral("project:") + QString::fromStdString(project->slug);
    return QStringLiteral("all");
}

// The inverse of scopeKey. The 8 is the length of "project:", so "project:notes" gives the slug
// "notes". Any key it doesn't know, an empty one included, means all takes.
LibraryModel::Scope scopeOf(const QString& key) {
    if (key == QStringLiteral("activity"))
        return LibraryModel::ActivityPage{};
    if (key.startsWith(QStringLiteral("project:")))
        return LibraryModel::OneProject{key.mid(8).toStdString()};
    return LibraryModel::AllTakes{};
}

// Every row's content, the section titles included, starts this far in from the sidebar's edge; the
// selection highlight still spans the whole row.
constexpr int rowInset = 8;

// Draws the row inset, and its count (or "Live") at its right edge.
class BadgeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Measures the row at the narrower width it is painted in, so a wrapped text gets the height
    // it needs, then adds the inset back to the width. A rectangle 200 wide is measured at 192.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem inset = option;
        inset.rect.adjust(rowInset, 0, 0, 0);
        return QStyledItemDelegate::sizeHint(inset, index) + QSize(rowInset, 0);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem full = option;
        initStyleOption(&full, index);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // The row's background is drawn over the full rectangle first, because the base class
        // below paints only inside the inset one and would leave the left edge without highlight.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, option.widget);
        QStyleOptionViewItem inset = option;
        inset.rect.adjust(rowInset, 0, 0, 0);
        QStyledItemDelegate::paint(painter, inset, index);
        const QString badge = index.data(badgeRole).toString();
        if (badge.isEmpty())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses the same painter for the rows that follow, so the badge's pen must not
        // stay set.
        painter->save();
        // Live is tested first and so keeps the recording colour in a selected row too, while a
        // count switches to the highlighted text colour to stay readable.
        painter->setPen(badge == QStringLiteral("Live") ? kit::recording()
                        : selected                      ? option.palette.color(QPalette::HighlightedText)
                                                        : kit::secondaryText(option.palette));
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, badge);
        painter->restore();
    }
};

QListWidgetItem* header(const QString& text) {
    auto* item = new QListWidgetItem(text);
    // Enabled but not selectable, so neither a click nor the arrow keys can choose a section
    // title.
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    item->setFont(font);
    return item;
}

// Sets a row's count; an equal one is left alone, so nothing is redrawn or announced.
void setBadge(QListWidgetItem* row, std::int64_t count) {
    // Zero is stored as no value at all, which paint reads as an empty text: a project without
    // takes shows no badge instead of a 0.
    const QVariant badge = count > 0 ? QVariant(QString::number(count)) : QVariant();
    if (row->data(badgeRole) != badge)
        row->setData(badgeRole, badge);
}

}  // namespace

// The status depends on the clock as well as on the activity, so tick() runs on every notice and
// also every ten seconds. Without the timer a status that changes only with time would stay until
// the next notice. The direct call sets the first status.
AgentStatusFooter::AgentStatusFooter(ActivityMonitor& activity, Scheduler& scheduler,
                                     std::function<void()> openWelcome, QWidget* parent)
    : QAbstractButton(parent), activity_(activity), scheduler_(scheduler), ticks_(scheduler) {
    setObjectName(QStringLiteral("agentStatus"));
    setToolTip(QStringLiteral("Connect a coding agent to Clipmoor"));
    setCursor(Qt::PointingHandCursor);
    QObject::connect(this, &QAbstractButton::clicked, this,
                     [openWelcome = std::move(openWelcome)] { openWelcome(); });
    subscription_ = activity_.observe([this] { tick(); });
    tick();
    ticks_.start(std::chrono::seconds(10), [this] { tick(); });
}

void AgentStatusFooter::tick() {
    AgentStatus status = agentStatus(activity_, scheduler_.now());
    // Every agent call ticks: only a change is announced to assistive technology and drawn.
    if (status.state == status_.state && status.title == status_.title && status.subtitle == status_.subtitle)
        return;
    status_ = std::move(status);
    const QString name = QString::fromStdString(status_.title);
    const QString description = QString::fromStdString(status_.subtitle);
    if (accessibleName() != name)
        setAccessibleName(name);
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    update();
}

// The case for no connection leaves the switch and shares the grey below with any value the switch
// doesn't name.
QColor AgentStatusFooter::dotColor() const {
    switch (status_.state) {
        case AgentStatus::State::filming:
            return kit::recording();
        case AgentStatus::State::connected:
            return kit::brand(palette());
        case AgentStatus::State::notConnected:
            break;
    }
    return QColor(142, 142, 147);
}

QSize AgentStatusFooter::sizeHint() const {
    const QFontMetrics title(kit::styledFont(font(), "callout", QFont::Medium));
    const QFontMetrics subtitle(kit::styledFont(font(), "caption"));
    return {200, 10 + title.height() + 1 + subtitle.height() + 10};
}

void AgentStatusFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(14, 10, -14, -10);
    // The dot is 8 wide and centred on both lines together. The text starts 16 in from the same
    // edge, which leaves a gap of 8.
    kit::paintStatusDot(painter, QRectF(area.left(), area.center().y() - 4, 8, 8), dotColor());
    const QFont titleFont = kit::styledFont(font(), "callout", QFont::Medium);
    const QFont subtitleFont = kit::styledFont(font(), "caption");
    const QFontMetricsF titleMetrics(titleFont);
    const qreal left = area.left() + 16;
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(left, area.top(), area.right() - left, titleMetrics.height()), Qt::AlignLeft,
                     QString::fromStdString(status_.title));
    painter.setFont(subtitleFont);
    painter.setPen(kit::secondaryText(palette()));
    painter.drawText(QRectF(left, area.top() + titleMetrics.height() + 1, area.right() - left, area.height()),
                     Qt::AlignLeft, QString::fromStdString(status_.subtitle));
}

Sidebar::Sidebar(LibraryModel& model, ActivityMonitor& activity, Scheduler& scheduler,
                 std::function<void()> openWelcome, QWidget* parent)
    : QWidget(parent),
      model_(model),
      activity_(activity),
      list_(new QListWidget(this)),
      footer_(new AgentStatusFooter(activity, scheduler, std::move(openWelcome), this)) {
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setAccessibleName(QStringLiteral("Sidebar"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(16, 16));
    list_->setItemDelegate(new BadgeDelegate(list_));
    list_->setTextElideMode(Qt::ElideRight);
    // The empty library's hint wraps; nothing scrolls sideways.
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_, 1);
    column->addWidget(footer_);
    // Only the user's own choice reaches the model. Selection changes made by rebuild() and
    // select() raise the same signal and are stopped by the flag.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (rebuilding_)
            return;
        const auto chosen = list_->selectedItems();
        // A selection that becomes empty leaves the scope alone (and its row highlighted).
        if (chosen.isEmpty()) {
            // Puts the highlight back on the model's scope; the flag set inside select() keeps
            // this from calling the handler's body again.
            select();
            return;
        }
        model_.setScope(scopeOf(chosen.front()->data(scopeRole).toString()));
    });
    // The rows are made again only when the projects they show change; an agent call, a count or a
    // scope changes the rows concerned in place, so the list announces no rows to assistive technology
    // that did not change.
    modelSubscription_ = model_.observe([this] { followModel(); });
    activitySubscription_ = activity_.observe([this] { showActivity(); });
    // The rows' symbols and the hint are drawn in the palette's colours: a new palette draws them again.
    kit::onPaletteChange(this, [this] { rebuild(); });
}

// Collects just what a project's row displays. followModel compares these values, so a change to
// anything else in a project doesn't rebuild the list.
std::vector<Sidebar::ProjectRow> Sidebar::projectRows() const {
    std::vector<ProjectRow> rows;
    rows.reserve(model_.projects().size());
    for (const auto& project : model_.projects()) {
        // The first target alone decides the symbol; a project without targets gets the phone.
        const bool mac = !project.targets.empty() && project.targets.front().kind == TargetKind::macos;
        rows.push_back({project.slug, project.name, mac});
    }
    return rows;
}

void Sidebar::followModel() {
    // The test for an empty list covers the first call: with no projects yet, both sets of rows
    // are empty and equal, and the fixed rows would never be made.
    if (std::vector<ProjectRow> rows = projectRows(); rows != shownProjects_ || list_->count() == 0) {
        rebuild();
        return;
    }
    showCounts();
    select();
}

void Sidebar::rebuild() {
    // Stays set until the end, because clearing the list and choosing a row again both change the
    // selection, and neither may change the model's scope.
    rebuilding_ = true;
    list_->clear();
    shownProjects_ = projectRows();
    // The new Activity row starts without icon and badge. Forgetting the last state makes
    // showActivity() set them even if filming hasn't changed.
    shownFilming_.reset();
    const QColor symbolColor = palette().color(QPalette::Highlight);
    const QColor selectedColor = palette().color(QPalette::HighlightedText);
    list_->addItem(header(QStringLiteral("Library")));
    auto* all = new QListWidgetItem(kit::symbolIcon("square.grid.2x2", symbolColor, selectedColor),
                                    QStringLiteral("All Takes"));
    all->setData(scopeRole, scopeKey(LibraryModel::AllTakes{}));
    list_->addItem(all);
    auto* activity = new QListWidgetItem(QStringLiteral("Activity"));
    activity->setData(scopeRole, scopeKey(LibraryModel::ActivityPage{}));
    list_->addItem(activity);
    list_->addItem(header(QStringLiteral("Projects")));
    if (shownProjects_.empty()) {
        auto* hint = new QListWidgetItem(QStringLiteral("Each app your agent films gets a project here."));
        // Without flags the hint can't be selected or become the current row, so it needs no
        // scope.
        hint->setFlags(Qt::NoItemFlags);
        hint->setForeground(kit::secondaryText(palette()));
        list_->addItem(hint);
    }
    for (const ProjectRow& project : shownProjects_) {
        auto* row = new QListWidgetItem(
            kit::symbolIcon(project.mac ? "macwindow" : "iphone", symbolColor, selectedColor),
            QString::fromStdString(project.name));
        row->setData(scopeRole, scopeKey(LibraryModel::OneProject{project.slug}));
        list_->addItem(row);
    }
    // These look the rows up by key, so they can run only now that all rows exist.
    showCounts();
    showActivity();
    select();
    rebuilding_ = false;
}

// Counts the takes per project in one pass, then sets the badges. Two takes in notes and one in
// maps give 3 for All Takes, 2 and 1. A take whose project has no row counts only towards All
// Takes.
void Sidebar::showCounts() {
    std::map<std::string, std::int64_t, std::less<>> counts;
    for (const auto& item : model_.items())
        ++counts[item.log.project];
    const QString projectPrefix = QStringLiteral("project:");
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* row = list_->item(index);
        const QString key = row->data(scopeRole).toString();
        if (key == scopeKey(LibraryModel::AllTakes{})) {
            setBadge(row, static_cast<std::int64_t>(model_.items().size()));
        } else if (key.startsWith(projectPrefix)) {
            const auto found = counts.find(key.mid(projectPrefix.size()).toStdString());
            // A project missing from the map has no takes; the 0 also removes a badge left from
            // before.
            setBadge(row, found == counts.end() ? 0 : found->second);
        }
    }
}

void Sidebar::showActivity() {
    const bool filming = activity_.takeTitle().has_value();
    QListWidgetItem* row = rowFor(LibraryModel::ActivityPage{});
    // An empty shownFilming_ equals neither true nor false, so the first call after a rebuild
    // always goes through. Later notices with the same state stop here and leave the row alone.
    if (!row || shownFilming_ == filming)
        return;
    shownFilming_ = filming;
    const QColor selectedColor = palette().color(QPalette::HighlightedText);
    row->setIcon(
        filming ? kit::symbolIcon("record.circle.fill", kit::recording(), selectedColor)
                : kit::symbolIcon("waveform.path.ecg", palette().color(QPalette::Highlight), selectedColor));
    // The badge is the text that BadgeDelegate looks for when it picks the recording colour, so
    // both must be changed together.
    row->setData(badgeRole, filming ? QVariant(QStringLiteral("Live")) : QVariant());
}

// Moves the highlight to the model's scope without reporting it as a choice. The flag's old value
// is put back rather than false, because rebuild() calls this with the flag already set and still
// needs it.
void Sidebar::select() {
    const bool was = rebuilding_;
    rebuilding_ = true;
    // The current row (where keys move from) is the selected one, never a section header.
    if (QListWidgetItem* row = rowFor(model_.scope())) {
        // Both are checked, since a row can be current without being selected, as after a click
        // that cleared the selection. When both already fit, nothing is touched.
        if (list_->currentItem() != row || !row->isSelected())
            list_->setCurrentItem(row);
    } else if (!list_->selectedItems().isEmpty()) {
        // The scope has no row here, for example a project that is no longer listed, so no other
        // row may look chosen.
        list_->clearSelection();
    }
    rebuilding_ = was;
}

// Finds a scope's row by its key. scopeKey never gives an empty text, so section titles and the
// hint can't match. The result is null if the scope has no row, as in a list not built yet, and
// callers must check for it.
QListWidgetItem* Sidebar::rowFor(const LibraryModel::Scope& scope) const {
    const QString key = scopeKey(scope);
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(scopeRole).toString() == key)
            return list_->item(row);
    return nullptr;
}

}  // namespace clipmoor
