/*
 * Shows a strip holding either a running export's progress or the finished export's results, with
 * a popover listing the results one by one. The model drives it: each notification runs refresh(),
 * which rebuilds the rows from exported() and exportedStills() and picks which of the two child
 * rows is visible. The Upload Guide and folder buttons read the model again when clicked. The
 * popover is made on first use, then refilled by showDetails() and, while it is open, by
 * refresh(). Hiding the strip sets a flag, which the next start or end of a run clears.
 */
#include "AppViews/export/ExportResultsBar.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "ExportLabels.h"
#include "ExportSymbols.h"

namespace clipmoor {
namespace {

constexpr int statusSize = 18;
constexpr int listWidth = 420;

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The symbol for one row of the popover. `fine` leaves the switch for the shared return at the
// end, so a value outside the enumerators also gets a pixmap.
QPixmap statusSymbol(ExportResultRow::Condition condition, const QPalette& palette) {
    switch (condition) {
        case ExportResultRow::Condition::failed:
            return exportui::symbol("xmark.octagon.fill", kit::recording(), statusSize);
        case ExportResultRow::Condition::needsLook:
            return exportui::symbol("exclamationmark.triangle.fill", kit::warning(), statusSize);
        case ExportResultRow::Condition::fine:
            break;
    }
    return exportui::symbol("checkmark.circle.fill", kit::brand(palette), statusSize);
}

}  // namespace

ExportResultsBar::ExportResultsBar(ReviewModel& model, FileRevealer& revealer, QWidget* parent,
                                   std::function<void(const std::filesystem::path&)> openFile)
    : QWidget(parent), model_(model), revealer_(revealer), openFile_(std::move(openFile)) {
    setAccessibleName("Export results");
    // Callers may pass their own opener; an empty function falls back to the desktop's handler for
    // the file, so openFile_ can be called without a check.
    if (!openFile_)
        openFile_ = [](const std::filesystem::path& file) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(pathText(file)));
        };
    auto* outer = new QVBoxLayout(this);
    // Outside the rounded panel: 16 left and right, 8 below; inside it: 14 and 8.
    outer->setContentsMargins(16 + 14, 8, 16 + 14, 8 + 8);

    progressRow_ = new QWidget(this);
    auto* exporting = new QHBoxLayout(progressRow_);
    exporting->setContentsMargins(0, 0, 0, 0);
    exporting->setSpacing(12);
    progress_ = new QProgressBar(progressRow_);
    progress_->setObjectName("exportProgress");
    // A thousand steps let the bar move in tenths of a percent: refresh() turns a fraction of
    // 0.425 into 425.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    exportingText_ = exportui::plainLabel({}, progressRow_, "callout");
    exportingText_->setObjectName("exportingText");
    exporting->addWidget(progress_);
    exporting->addWidget(exportingText_);
    exporting->addStretch(1);

    resultsRow_ = new QWidget(this);
    auto* results = new QHBoxLayout(resultsRow_);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(10);
    status_ = new QLabel(resultsRow_);
    status_->setObjectName("exportStatus");
    summary_ = exportui::plainLabel({}, resultsRow_, "callout", QFont::Medium);
    summary_->setObjectName("exportSummary");
    detailsButton_ = new QPushButton("Details", resultsRow_);
    detailsButton_->setObjectName("details");
    QObject::connect(detailsButton_, &QPushButton::clicked, this, [this] { showDetails(); });
    uploadGuide_ = new QPushButton("Upload Guide", resultsRow_);
    uploadGuide_->setObjectName("uploadGuide");
    uploadGuide_->setToolTip("What to upload where (README next to the files)");
    QObject::connect(uploadGuide_, &QPushButton::clicked, this, [this] {
        // Tested at the click as well as in refresh(), because dereferencing an empty optional is
        // undefined.
        if (model_.readme())
            openFile_(*model_.readme());
    });
    reveal_ = new QPushButton("Open Containing Folder", resultsRow_);
    reveal_->setObjectName("reveal");
    reveal_->setDefault(true);
    kit::setProminent(reveal_, true);
    // The folder is worked out from the results at the time of the click, not captured here, since
    // this connection outlives many runs.
    QObject::connect(reveal_, &QPushButton::clicked, this, [this] {
        if (const auto folder =
                exportRevealFolder(exportResultRows(model_.exported(), model_.exportedStills())))
            revealer_.reveal(*folder);
    });
    hide_ = new QToolButton(resultsRow_);
    hide_->setObjectName("hide");
    hide_->setAutoRaise(true);
    // The colour is baked into the pixmap, so the icon has to be drawn again for a new palette.
    kit::onPaletteChange(hide_, [this] {
        hide_->setIcon(QIcon(exportui::symbol("xmark", kit::secondaryText(hide_->palette()), 14)));
    });
    hide_->setToolTip("Hide");
    hide_->setAccessibleName("Hide export results");
    QObject::connect(hide_, &QToolButton::clicked, this, [this] {
        // Only the flag changes here; refresh() does the hiding, which keeps the choice of what is
        // visible in one place.
        dismissed_ = true;
        refresh();
    });
    results->addWidget(status_);
    results->addWidget(summary_);
    results->addStretch(1);
    results->addWidget(detailsButton_);
    results->addWidget(uploadGuide_);
    results->addWidget(reveal_);
    results->addWidget(hide_);

    outer->addWidget(progressRow_);
    outer->addWidget(resultsRow_);
    // Seeded before the first refresh(), so that only a later change of the exporting state counts
    // as a run starting or ending.
    lastExporting_ = model_.exporting();
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

void ExportResultsBar::refresh() {
    // A run starting or ending shows its results again, even after earlier ones were hidden.
    if (model_.exporting() != lastExporting_) {
        lastExporting_ = model_.exporting();
        dismissed_ = false;
    }
    // Built even while exporting, when the strip itself does not use them, because an open popover
    // is refilled from them at the end.
    const std::vector<ExportResultRow> rows = exportResultRows(model_.exported(), model_.exportedStills());
    if (model_.exporting()) {
        // Progress is computed against the video presets alone, while the text counts stills too:
        // 2 presets and 3 stills pass 2 to exportProgressValue() and 5 to exportingText().
        const std::size_t presets = model_.selectedPresets().size();
        progress_->setValue(static_cast<int>(exportProgressValue(model_.exportProgress(), presets) * 1000));
        exportingText_->setText(
            QString::fromStdString(exportingText(presets + model_.selectedStills().size())));
        // The outgoing row is hidden before the other is shown, so the layout never has to make
        // room for both.
        resultsRow_->hide();
        progressRow_->show();
        show();
    } else if (rows.empty() || dismissed_) {
        hide();
    } else {
        // The strip's symbol has two states only, and a failure shows the warning triangle here,
        // whereas a failed row in the popover gets the octagon from statusSymbol().
        const std::size_t failed = failedCount(rows);
        const QPixmap status =
            failed > 0 ? exportui::symbol("exclamationmark.triangle.fill", kit::warning(), statusSize)
                       : exportui::symbol("checkmark.circle.fill", kit::brand(palette()), statusSize);
        // Told on every playhead tick: a pixmap set lays the row out again, so only a new one is set.
        if (status_->pixmap().cacheKey() != status.cacheKey())
            status_->setPixmap(status);
        summary_->setText(QString::fromStdString(exportSummary(rows)));
        uploadGuide_->setVisible(model_.readme().has_value());
        reveal_->setVisible(exportRevealFolder(rows).has_value());
        progressRow_->hide();
        resultsRow_->show();
        show();
    }
    // A closed popover is left stale on purpose of cost: showDetails() fills it again before it is
    // next seen.
    if (details_ && details_->isVisible())
        fillDetails(rows);
}

// Builds the popover's shell once and keeps it; the content is replaced at each opening. Being a
// Qt::Popup, it closes when the user clicks outside it.
void ExportResultsBar::showDetails() {
    if (!details_) {
        details_ = new QFrame(this, Qt::Popup);
        details_->setObjectName("exportDetails");
        details_->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(details_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(details_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(scroll);
    }
    // Must come before the placement, which reads the popover's height: fillDetails() fixes that
    // size. The x offset then lines up the right edges, so an 80 wide button gives 80 - 420 = -340
    // from its left edge.
    fillDetails(exportResultRows(model_.exported(), model_.exportedStills()));
    // Under the button, or above it when the screen ends first (the strip sits low in the editor).
    QPoint at =
        detailsButton_->mapToGlobal(QPoint(detailsButton_->width() - listWidth, detailsButton_->height()));
    if (const QScreen* screen = detailsButton_->screen()) {
        const QRect area = screen->availableGeometry();
        // With the screen ending at 1079, a button spanning y 970 to 1000 and a popover 200 high,
        // 1000 + 200 passes the end, so the popover starts at 970 - 200 = 770.
        if (at.y() + details_->height() > area.bottom())
            at.setY(detailsButton_->mapToGlobal(QPoint(0, 0)).y() - details_->height());
        // Keeps the whole width on the screen: an area from 0 to 1919 allows x from 0 to 1499. The
        // inner max matters on a screen narrower than the list, where the upper bound would fall
        // below the lower one and std::clamp would be undefined.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - listWidth)));
    }
    details_->move(at);
    details_->show();
}

// Replaces the whole list and fixes the popover's size to suit it. details_ must exist already,
// with its scroll area inside. An empty `rows` gives a list holding only the stretch.
void ExportResultsBar::fillDetails(const std::vector<ExportResultRow>& rows) {
    auto* scroll = details_->findChild<QScrollArea*>();
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Marks where dividers stop. Rows are told apart by id, so this relies on ids being distinct
    // within one list.
    const std::string lastId = rows.empty() ? std::string() : rows.back().id();
    for (const ExportResultRow& row : rows) {
        auto* line = new QWidget(list);
        line->setObjectName(QString::fromStdString("row:" + row.title));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(14, 8, 14, 8);
        auto* symbol = new QLabel(line);
        symbol->setPixmap(statusSymbol(row.condition(), palette()));
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = exportui::plainLabel(QString::fromStdString(row.name()), line, "callout");
        name->setObjectName("name");
        texts->addWidget(name);
        auto* detail = exportui::dimmedLabel(QString::fromStdString(row.detail), line);
        detail->setObjectName("detail");
        texts->addWidget(detail);
        for (const std::string& failure : row.failures) {
            auto* message = exportui::plainLabel(QString::fromStdString(failure), line, "caption",
                                                 QFont::Normal, kit::recording());
            message->setObjectName("failure");
            // Wrapping makes a row's height depend on its width, which is why the sizing below
            // asks for the height at a given width.
            message->setWordWrap(true);
            texts->addWidget(message);
        }
        layout->addLayout(texts, 1);
        if (row.url) {
            auto* show = new QPushButton("Show", line);
            show->setObjectName("show");
            show->setFont(kit::styledFont(font(), "caption"));
            // The lambda takes its own copy of the url, as `rows` may be a local of the caller
            // that is gone by the time of a click.
            QObject::connect(show, &QPushButton::clicked, this,
                             [this, url = *row.url] { revealer_.reveal(url); });
            layout->addWidget(show, 0, Qt::AlignTop);
        }
        column->addWidget(line);
        if (row.id() != lastId) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setForegroundRole(QPalette::Mid);
            column->addWidget(divider);
        }
    }
    column->addStretch(1);
    scroll->setWidget(list);  // the previous list goes with it
    // The list fits inside the frame's edges, and a scroll bar shows only when it is taller than the
    // popover may be; then the rows make room for it.
    const int frame = details_->frameWidth();
    // Serves as the list's width and also as the limit on its height: a frame 1 wide gives 418 for
    // both, so the popover is never larger than 420 by 420.
    const int inside = listWidth - 2 * frame;
    const auto heightAt = [column](int width) {
        return column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                           : column->totalSizeHint().height();
    };
    int width = inside;
    // Measured first without a scroll bar. A list 600 high exceeds 418, so a bar 16 wide would
    // leave 402 for the rows.
    const bool scrolls = heightAt(width) > inside;
    if (scrolls)
        width -= scroll->verticalScrollBar()->sizeHint().width();
    // The policy is set outright so that the bar's presence agrees with the width just computed.
    scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    list->setFixedWidth(width);
    list->adjustSize();
    // The height is measured again, since text wrapped at the narrower width can take more lines.
    // A list 300 high gives 302 with a frame of 1; one 600 high is cut to 418 and gives 420.
    details_->setFixedSize(listWidth, std::min(inside, heightAt(width)) + 2 * frame);
}

// The insets repeat the outer part of the layout margins set in the constructor, so the two must
// change together. A strip of 600 by 60 gets a panel of 568 by 52, with its contents 14 in from
// the panel's sides.
void ExportResultsBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.85f);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    kit::paintPanel(painter, QRectF(rect()).adjusted(16, 0, -16, -8), 12, fill, line);
}

}  // namespace clipmoor
