/*
 * Shows a take as it was filmed: the raw movie on one side and its log as a tree on the other. The
 * constructor does nearly all the work, filling sections for the take, its issues and its events
 * once from the log. Colours are the exception: they are set on the rows again when the palette
 * changes. The dialog reports its end through QDialog's finished signal, and its owner disposes of
 * it.
 */
#include "AppViews/editor/RawTakeSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppModels/text/DurationText.h"
#include "AppViews/editor/EditorTexts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"

namespace clipmoor {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString tenths(double ms) {
    return text(durationText(ms, true));
}

// The item is created inside the list because spanning and expanding work only on an item that
// already belongs to a tree.
QTreeWidgetItem* addSection(QTreeWidget& list, const QString& title) {
    auto* section = new QTreeWidgetItem(&list, QStringList{title});
    section->setFirstColumnSpanned(true);
    QFont bold = list.font();
    bold.setBold(true);
    section->setFont(0, bold);
    // Enabled but not selectable, so a heading cannot be picked like a data row.
    section->setFlags(Qt::ItemIsEnabled);
    section->setExpanded(true);
    return section;
}

}  // namespace

// The player is built from the stored path, not from the parameter, which has been moved from by
// then. The widgets made here without a parent get one when the splitter and the layouts take them
// in.
RawTakeSheet::RawTakeSheet(Dependencies dependencies, const TakeLog& take, std::filesystem::path video,
                           QWidget* parent)
    : QDialog(parent),
      video_(std::move(video)),
      player_(new PlayerView(dependencies.player, video_)),
      list_(new QTreeWidget),
      reveal_(new QPushButton(QStringLiteral("Open Containing Folder"))),
      done_(new QPushButton(QStringLiteral("Done"))) {
    setWindowTitle(QStringLiteral("Raw Take"));
    setMinimumSize(860, 540);
    resize(980, 640);

    player_->setMinimumWidth(380);
    list_->setMinimumWidth(300);
    list_->setColumnCount(3);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(QStringLiteral("Take log"));
    // This sets the mode of all columns, so it has to come before the exception for column 2.
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The detail takes what is left and is cut at the edge rather than scrolled to.
    list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);

    // Every text below comes from the log (the agent's words among them); tree items show plain text.
    QTreeWidgetItem* takeSection = addSection(*list_, QStringLiteral("Take"));
    auto* id = new QTreeWidgetItem(takeSection, QStringList{QStringLiteral("Id"), text(take.takeId)});
    // Selectable but not editable, so the value can be picked for copying and stays as logged.
    id->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    id->setFirstColumnSpanned(false);
    new QTreeWidgetItem(takeSection, QStringList{QStringLiteral("Raw length"), tenths(take.durationMs)});
    // The estimate is kept in seconds while the formatter takes milliseconds: 12.5 becomes 12500.
    new QTreeWidgetItem(
        takeSection, QStringList{QStringLiteral("Rendered estimate"), tenths(take.renderedEstimateS * 1000)});
    std::vector<QTreeWidgetItem*> issueRows;
    // A take without issues gets no such section at all, so a lookup by that title then returns
    // null.
    if (!take.issues.empty()) {
        QTreeWidgetItem* issues = addSection(*list_, QStringLiteral("Issues"));
        for (const TakeIssue& issue : take.issues) {
            auto* row = new QTreeWidgetItem(issues, QStringList{text(issue.message)});
            row->setFirstColumnSpanned(true);
            // The rows are remembered because the palette handler below has to recolour them.
            issueRows.push_back(row);
        }
    }
    QTreeWidgetItem* events = addSection(*list_, QStringLiteral("Events"));
    QFont bold = list_->font();
    bold.setBold(true);
    for (const TakeEvent& event : take.events) {
        // A row has one line, so just the first line of the detail is used: "a\nb" shows "a". An
        // empty detail gives an empty cell.
        auto* row = new QTreeWidgetItem(
            events, QStringList{tenths(event.tMs), text(std::string(json::toString(event.kind))),
                                text(eventDetail(event)).split(QLatin1Char('\n')).value(0)});
        row->setFont(1, bold);
    }
    // The times are faded from the list's own text colour and the issues take the warning's
    // readable shade, again after each change of palette.
    kit::onPaletteChange(list_, [this, events, issueRows] {
        for (int i = 0; i < events->childCount(); ++i)
            events->child(i)->setForeground(0, kit::secondaryText(list_->palette()));
        for (QTreeWidgetItem* row : issueRows)
            row->setForeground(0, kit::warningText(list_->palette()));
    });
    list_->expandAll();
    // The Id row's value can be copied: select it, then Ctrl+C.
    auto* copy = new QShortcut(QKeySequence::Copy, list_);
    QObject::connect(copy, &QShortcut::activated, this, [this] {
        // Copies the second column of whichever row is current, so an event row yields its kind.
        // Headings and issue rows have a single column and are passed over, leaving the clipboard
        // as it was.
        if (QTreeWidgetItem* current = list_->currentItem(); current && current->columnCount() > 1)
            QApplication::clipboard()->setText(current->text(1));
    });

    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->addWidget(player_);
    split->addWidget(list_);
    // Extra width goes to the player when the dialog grows, as the list has no stretch factor.
    split->setStretchFactor(0, 1);
    split->setSizes({560, 420});

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    bottom->addWidget(reveal_);
    bottom->addStretch(1);
    bottom->addWidget(done_);
    done_->setDefault(true);
    // A refused movie name leaves nothing to show.
    reveal_->setEnabled(!video_.empty());
    auto* divider = new kit::Separator;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(split, 1);
    column->addWidget(divider);
    column->addLayout(bottom);

    // The revealer is captured by reference, so the object behind it has to outlive this sheet.
    QObject::connect(reveal_, &QPushButton::clicked, this,
                     [this, &revealer = dependencies.revealer] { revealer.reveal(video_); });
    QObject::connect(done_, &QPushButton::clicked, this, &QDialog::accept);
}

// Finds a heading by its exact title among the top-level items. Returns null when there is none.
QTreeWidgetItem* RawTakeSheet::section(const QString& title) const {
    for (int index = 0; index < list_->topLevelItemCount(); ++index)
        if (list_->topLevelItem(index)->text(0) == title)
            return list_->topLevelItem(index);
    return nullptr;
}

}  // namespace clipmoor
