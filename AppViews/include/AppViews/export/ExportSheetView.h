#pragma once
// The export sheet: the presets and stills to export for the open take and the Export button.
// A window-modal dialog over the editor that keeps nothing of its own: the ticks, the still style,
// the previews and the run live in the review model, so closing and reopening shows the same
// selection. Export starts the model's run and the sheet closes itself when the run ends (Cancel
// closes it at once; the run goes on).

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <map>
#include <string>
#include <vector>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/export/ExportPresetTile.h"
#include "AppViews/kit/AdaptiveGridLayout.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class ExportSheetView : public QDialog {
  public:
    ExportSheetView(ReviewModel& model, QWidget* parent = nullptr);

    // The tile of a preset or still, or null when the sheet shows none.
    ExportPresetTile* tile(const std::string& presetId) const;
    QPushButton* exportButton() const { return export_; }
    // Closing tells the model the sheet is gone (its `showingExportSheet`); nothing here is used after.
    void done(int result) override;

    // Minimum adaptive column width of the tile grids.
    static constexpr int tileColumnWidth = 170;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Group {
        ScreenshotPreset::Group group;
        kit::AdaptiveGridLayout* grid = nullptr;
        std::vector<ExportPresetTile*> tiles;
        std::vector<std::string> stillIds;  // the offered stills the tiles were made for
    };

    QWidget* makeHeader();
    QWidget* makeFooter();
    void rebuildTiles(Group& group);
    void refresh();
    void startExport();

    ReviewModel& model_;
    QPushButton* clear_ = nullptr;
    QPushButton* export_ = nullptr;
    QComboBox* stillStyle_ = nullptr;
    std::vector<Group> groups_;
    // Export was pressed here and the run has not ended yet.
    bool awaitingRun_ = false;
    std::map<std::string, const Bitmap*> shownPreviews_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
