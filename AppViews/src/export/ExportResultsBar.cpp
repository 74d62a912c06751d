#include "AppViews/export/ExportResultsBar.h"

namespace clipmoor {

ExportResultsBar::ExportResultsBar(ReviewModel& model, FileRevealer& revealer, QWidget* parent)
    : QWidget(parent), model_(model), revealer_(revealer) {
    setAccessibleName("Export results");
    hide();
}

}  // namespace clipmoor
