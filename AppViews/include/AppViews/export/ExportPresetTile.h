#pragma once
// One tile of the export sheet: the preset's preview box (its still preview, else a symbol), a check
// box named for the preset with the title and size beside it. A click anywhere on the tile flips the
// tick; the tick itself lives in the review model, the tile only shows it.

#include <QCheckBox>
#include <QImage>
#include <QWidget>
#include <functional>

#include "AppModels/editor/ExportSheet.h"

namespace clipmoor {

class ExportPresetTile : public QWidget {
  public:
    ExportPresetTile(ExportTile tile, std::function<void(bool)> toggled, QWidget* parent = nullptr);

    const ExportTile& tile() const { return tile_; }
    QCheckBox* checkBox() const { return checkBox_; }
    bool isOn() const { return checkBox_->isChecked(); }
    void setOn(bool on);
    // A null image shows the symbol again.
    void setPreview(const QImage& preview);
    bool hasPreview() const { return !preview_.isNull(); }
    // The preview box as drawn: the preset's shape fitted into the box's row.
    QRectF previewRect() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    ExportTile tile_;
    std::function<void(bool)> toggled_;
    QCheckBox* checkBox_;
    QImage preview_;
};

}  // namespace clipmoor
