#pragma once
// The inspector column: a bar of the five tabs over the chosen tab's view. The chosen tab belongs to
// the editor window: choosing a tab here reports it, and the window sets it back (also when a
// timeline pick switches it). Only the chosen tab's view exists; each switch builds it afresh.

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
