/*
 * Turns a tab value into that tab's widget by handing the model and the parent to the matching
 * factory; the sound tab alone also needs the services. A value outside the enumerators passes the
 * switch and gets the style tab.
 */
#include "AppViews/inspector/InspectorPane.h"

#include "InspectorForm.h"

namespace clipmoor {

QWidget* makeInspectorPane(InspectorTab tab, ReviewModel& model, InspectorServices& services,
                           QWidget* parent) {
    switch (tab) {
        case InspectorTab::style:
            return inspector::makeStyleInspector(model, parent);
        case InspectorTab::camera:
            return inspector::makeCameraInspector(model, parent);
        case InspectorTab::captions:
            return inspector::makeCaptionsInspector(model, parent);
        case InspectorTab::sound:
            return inspector::makeSoundInspector(model, services, parent);
        case InspectorTab::pacing:
            return inspector::makePacingInspector(model, parent);
    }
    return inspector::makeStyleInspector(model, parent);
}

}  // namespace clipmoor
