#pragma once
// Builds the view of one inspector tab over the open take's editor model. The inspector calls it
// each time a tab is chosen and drops the view of the tab it leaves.

#include <QWidget>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/editor/InspectorTab.h"
#include "AppViews/inspector/InspectorServices.h"

namespace clipmoor {

QWidget* makeInspectorPane(InspectorTab tab, ReviewModel& model, InspectorServices& services,
                           QWidget* parent);

}  // namespace clipmoor
