/*
 * Lets the user tick video and still presets in grouped tiles and start an export of them. The
 * selection lives in the model: tiles and buttons write to it, and refresh(), run on each model
 * notification, copies it back into the tiles, the style box and the Export button. It also
 * rebuilds a group's tiles when the stills on offer change. The model is told when the sheet opens
 * and closes, and previews are requested on opening. startExport() sets awaitingRun_, and the
 * sheet accepts itself once the model is no longer exporting.
 */
#include "AppViews/export/ExportSheetView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "AppModels/editor/ExportSheet.h"
#include "AppViews/kit/BitmapImage.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "ExportLabels.h"

namespace clipmoor {
namespace {

constexpr int gridSpacing = 12;
// The order here is the order of the panels down the sheet, and of groups_.
constexpr std::array<std::pair<ScreenshotPreset::Group, const char*>, 3> groupTitles{
    {{ScreenshotPreset::Group::appStore, "App Store"},
     {ScreenshotPreset::Group::launch, "Launch sites"},
     {ScreenshotPreset::Group::social, "Social"}}};

QFrame* groupDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The rounded panel behind each group's tiles.
class GroupPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // A faint wash of the text colour rather than a fixed grey, so the panel stands out from both
    // light and dark backgrounds.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

ExportSheetView::ExportSheetView(ReviewModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle("Export");
    setAccessibleName("Export");
    setWindowModality(Qt::WindowModal);
    setMinimumSize(760, 560);
    resize(860, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(groupDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("exportGroups");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Showing the bar at all times keeps the width left for the grids the same whether or not the
    // content overflows, so the number of columns does not hinge on it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The grids take as many columns as fit and wrap their rows: the scroll area sizes them by
    // their height at its width, so they are laid out before the sheet first paints.
    auto* scrolled = new QWidget(scroll);
    auto* sections = new QVBoxLayout(scrolled);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(18);
    for (const auto& [group, title] : groupTitles) {
        auto* heading = new QLabel(title, scrolled);
        heading->setFont(kit::styledFont(font(), "headline", QFont::DemiBold));
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        section->addWidget(heading);
        auto* panel = new GroupPanel(scrolled);
        panel->setObjectName(QString("group:") + title);
        auto* grid = new kit::AdaptiveGridLayout(tileColumnWidth, gridSpacing, panel);
        grid->setContentsMargins(12, 12, 12, 12);
        section->addWidget(panel);
        sections->addLayout(section);
        // The id and tile lists start empty and are filled by rebuildTiles() once all the panels
        // exist.
        groups_.push_back(Group{group, grid, {}, {}});
    }
    sections->addStretch(1);
    scroll->setWidget(scrolled);
    layout->addWidget(scroll, 1);
    layout->addWidget(groupDivider(this));
    layout->addWidget(makeFooter());

    // This first build cannot be left to refresh(), which rebuilds only when the stills differ: a
    // group offering no stills would match its empty list and never get its video tiles.
    for (Group& group : groups_)
        rebuildTiles(group);
    // Comes after the header and footer are made, because refresh() uses clear_, export_ and
    // stillStyle_ without checking them.
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

QWidget* ExportSheetView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel("Export", header);
    title->setFont(kit::styledFont(font(), "title2", QFont::DemiBold));
    auto* hint = exportui::dimmedLabel(
        "Tick what you need, or start from a set. Files are saved next to the take.", header, nullptr);
    texts->addWidget(title);
    texts->addWidget(hint);
    row->addLayout(texts);
    row->addStretch(1);
    auto button = [&](const char* name, const char* text, auto action) {
        auto* made = new QPushButton(text, header);
        made->setObjectName(name);
        // Otherwise a focused button would take over as the dialog's default, and Enter would no
        // longer go to Export.
        made->setAutoDefault(false);
        QObject::connect(made, &QPushButton::clicked, this, action);
        row->addWidget(made, 0, Qt::AlignTop);
        return made;
    };
    button("appStoreSet", "App Store Set", [this] { model_.selectSet(ExportSet::appStore); });
    button("launchKit", "Launch Kit", [this] { model_.selectSet(ExportSet::launchKit); });
    clear_ = button("clear", "Clear", [this] { model_.clearExportSelection(); });
    return header;
}

QWidget* ExportSheetView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    auto* label = new QLabel("App Store screenshots", footer);
    stillStyle_ = new QComboBox(footer);
    stillStyle_->setObjectName("stillStyle");
    stillStyle_->setAccessibleName("App Store screenshots");
    label->setBuddy(stillStyle_);
    // Each item carries its style as an int, which the handler below casts back and refresh()
    // searches for. The text is built with an explicit length because a string view need not end
    // in a null.
    for (const auto& [style, text] : stillStyleOptions)
        stillStyle_->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                             static_cast<int>(style));
    // `activated` also for the style already shown: choosing it again renders the previews afresh.
    QObject::connect(stillStyle_, &QComboBox::activated, this, [this](int index) {
        model_.setStillStyle(static_cast<StillComposer::Style>(stillStyle_->itemData(index).toInt()));
    });
    row->addWidget(label);
    row->addWidget(stillStyle_);
    row->addStretch(1);
    auto* cancel = new QPushButton("Cancel", footer);
    cancel->setObjectName("cancel");
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    export_ = new QPushButton(footer);
    export_->setObjectName("export");
    export_->setDefault(true);
    kit::setProminent(export_, true);
    QObject::connect(export_, &QPushButton::clicked, this, [this] { startExport(); });
    row->addWidget(cancel);
    row->addWidget(export_);
    return footer;
}

// Makes a group's tiles afresh, videos first and then stills, and records the still ids they were
// made from. Pointers got earlier from tile() for this group dangle afterwards.
void ExportSheetView::rebuildTiles(Group& group) {
    for (ExportPresetTile* tile : group.tiles)
        delete tile;
    group.tiles.clear();
    // New tiles start without an image, so refresh() must not take their previews as already
    // shown. This clears the record for the other groups too, which merely get their images set
    // once more.
    shownPreviews_.clear();
    QWidget* panel = group.grid->parentWidget();
    auto add = [&](ExportTile tile) {
        // Both are copied out before the tile is moved into the widget; the callback needs them
        // for as long as the widget lives.
        const std::string id = tile.id;
        const bool video = tile.video;
        auto* made = new ExportPresetTile(
            std::move(tile),
            [this, id, video](bool on) { video ? model_.setPreset(id, on) : model_.setStill(id, on); },
            panel);
        group.tiles.push_back(made);
    };
    for (const ExportPreset& preset : videoPresetsOf(group.group))
        add(ExportTile::of(preset));
    group.stillIds.clear();
    for (const ScreenshotPreset& preset : stillPresetsOf(model_.stillPresets(), group.group)) {
        // Kept in the order offered. refresh() compares the lists element by element, so a mere
        // change of order also causes a rebuild.
        group.stillIds.push_back(preset.id);
        add(ExportTile::of(preset));
    }
    for (ExportPresetTile* tile : group.tiles)
        group.grid->addWidget(tile);
}

// Qt also sends show events when a minimised window is restored, so both calls can be made more
// than once during one opening.
void ExportSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    model_.setShowingExportSheet(true);
    model_.loadStillPreviews();
}

// accept(), reject(), Escape and closing the window all pass through here, which makes it the one
// place to tell the model that the sheet is gone.
void ExportSheetView::done(int result) {
    QDialog::done(result);
    model_.setShowingExportSheet(false);
}

// Searches the groups in order and returns the first match, or null when no tile has the id. The
// sheet keeps ownership of the tile.
ExportPresetTile* ExportSheetView::tile(const std::string& presetId) const {
    for (const Group& group : groups_)
        for (ExportPresetTile* tile : group.tiles)
            if (tile->tile().id == presetId)
                return tile;
    return nullptr;
}

void ExportSheetView::refresh() {
    // The offered stills follow the take (its target); it may load after the sheet was made.
    for (Group& group : groups_) {
        std::vector<std::string> offered;
        for (const ScreenshotPreset& preset : stillPresetsOf(model_.stillPresets(), group.group))
            offered.push_back(preset.id);
        if (offered != group.stillIds)
            rebuildTiles(group);
    }
    const auto& previews = model_.stillPreviews();
    for (const Group& group : groups_) {
        for (ExportPresetTile* tile : group.tiles) {
            const ExportTile& shown = tile->tile();
            // Videos and stills have separate selections in the model, so the tile's kind decides
            // which one is asked.
            tile->setOn(shown.video ? model_.selectedPresets().contains(shown.id)
                                    : model_.selectedStills().contains(shown.id));
            if (shown.video || !shown.previewable)
                continue;
            const auto found = previews.find(shown.id);
            const Bitmap* bitmap = found == previews.end() ? nullptr : &found->second;
            const auto kept = shownPreviews_.find(shown.id);
            // Copying an image at every notification would be wasteful, so the address of the last
            // bitmap is remembered. A still without a preview is recorded as null and skipped on
            // the next pass; when its bitmap arrives the address differs and the image is set.
            if (kept != shownPreviews_.end() && kept->second == bitmap)
                continue;
            shownPreviews_[shown.id] = bitmap;
            tile->setPreview(bitmap && !bitmap->empty() ? kit::imageCopy(*bitmap) : QImage());
        }
    }

    // Two presets and three stills make 5 items. With none ticked, both Clear and Export are
    // disabled.
    const std::size_t items = model_.selectedPresets().size() + model_.selectedStills().size();
    clear_->setEnabled(items > 0);
    export_->setText(QString::fromStdString(exportButtonText(model_.exporting(), items)));
    export_->setEnabled(!model_.exporting() && items > 0);
    const int style = stillStyle_->findData(static_cast<int>(model_.stillStyle()));
    // Setting the index from code does not emit `activated`, so following the model here does not
    // call setStillStyle() back. A style missing from the box gives -1, which shows no choice.
    if (stillStyle_->currentIndex() != style)
        stillStyle_->setCurrentIndex(style);

    if (awaitingRun_ && !model_.exporting()) {
        // Cleared before accept(), which notifies the model through done(); a refresh caused by
        // that must not accept a second time.
        awaitingRun_ = false;
        // The sheet may have been cancelled while the run went on, and then there is nothing left
        // to close.
        if (isVisible())
            accept();
    }
}

void ExportSheetView::startExport() {
    if (model_.exporting())
        return;
    // Set before the run starts, so that a refresh() arriving from within runExport() already
    // knows to close the sheet at the end.
    awaitingRun_ = true;
    model_.runExport();
    // A run that did not start (nothing known ticked) has ended already.
    if (awaitingRun_ && !model_.exporting()) {
        // Reached only if no refresh() has dealt with the end of the run, as that would have
        // cleared the flag.
        awaitingRun_ = false;
        accept();
    }
}

}  // namespace clipmoor
