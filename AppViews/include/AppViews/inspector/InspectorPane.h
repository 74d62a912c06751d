#pragma once
// The view of one inspector tab over the open take's editor model. Only the chosen tab's view
// exists: the inspector builds it afresh each time its tab is chosen.

#include <QWidget>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/editor/InspectorTab.h"
#include "AppViews/inspector/InspectorServices.h"

namespace clipmoor {

QWidget* makeInspectorPane(InspectorTab tab, ReviewModel& model, InspectorServices& services,
                           QWidget* parent);

}  // namespace clipmoor
