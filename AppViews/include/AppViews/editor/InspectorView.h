#pragma once
// The inspector column: a bar of the five tabs over the chosen tab's view. The editor window keeps
// the chosen tab: a click here reports it, and the window sets it back (as it does when a timeline
// pick switches tabs). Views of other tabs are dropped, so a tab comes back in its first state.

#include <QWidget>
#include <functional>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/editor/InspectorTab.h"
#include "AppViews/inspector/InspectorServices.h"

class QScrollArea;
class QTabBar;

namespace clipmoor {

class InspectorView final : public QWidget {
  public:
    InspectorView(ReviewModel& model, InspectorServices& services, InspectorTab tab,
                  std::function<void(InspectorTab)> chose, QWidget* parent = nullptr);

    InspectorTab tab() const { return tab_; }
    // Moves the bar and replaces the content; the same tab again changes nothing.
    void setTab(InspectorTab tab);
    QTabBar* tabBar() const { return bar_; }
    QWidget* pane() const { return pane_; }

  private:
    void showPane();

    ReviewModel& model_;
    InspectorServices& services_;
    std::function<void(InspectorTab)> chose_;
    InspectorTab tab_;
    QTabBar* bar_;
    QScrollArea* content_;
    QWidget* pane_ = nullptr;
};

}  // namespace clipmoor
