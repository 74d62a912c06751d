#include "AppViews/export/ExportSheetView.h"

namespace clipmoor {

ExportSheetView::ExportSheetView(ReviewModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle("Export");
    setAccessibleName("Export");
}

}  // namespace clipmoor
