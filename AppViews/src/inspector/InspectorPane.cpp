#include "AppViews/inspector/InspectorPane.h"

#include <QLabel>

namespace clipmoor {

QWidget* makeInspectorPane(InspectorTab tab, ReviewModel&, InspectorServices&, QWidget* parent) {
    auto* pane = new QLabel(QString::fromStdString(inspectorTabTitle(tab)), parent);
    pane->setAccessibleName(pane->text());
    return pane;
}

}  // namespace clipmoor
