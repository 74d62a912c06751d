#pragma once
// The library pane: the scope's title with its count, the search field, the sort menu and "Open
// Containing Folder" over the take cards (a list view with a painted delegate), or the loading,
// empty or no-results view; the live banner on top while an agent films.

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppModels/library/LibraryModel.h"
#include "AppModels/library/ThumbnailCache.h"
#include "AppViews/library/CardHover.h"
#include "AppViews/library/LibraryStates.h"
#include "AppViews/main/Reveal.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class LiveBanner;
class TakeCardDelegate;
class TakeListModel;

class LibraryGrid : public QWidget {
  public:
    struct Dependencies {
        LibraryModel& model;
        ActivityMonitor& activity;
        ThumbnailCache& thumbnails;
        MainExecutor& main;
        Scheduler& scheduler;
        FileRevealer& revealer;
        const SiteLinks& links;
        bool reduceMotion = false;
        // Opens the take with this id in the editor.
        std::function<void(const std::string&)> open;
        std::function<void()> openWelcome;
    };

    explicit LibraryGrid(Dependencies dependencies, QWidget* parent = nullptr);
    ~LibraryGrid() override;

    QListView* cards() const { return cards_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* sortButton() const { return sort_; }
    QToolButton* revealButton() const { return reveal_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    LiveBanner* banner() const { return banner_; }
    // The view now shown: "loading", "cards", "noResults" or "empty".
    QString state() const;
    const CardHover& hover() const { return *hover_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The cards come on screen again: each asks for its frame again.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void updateBanner();
    void layOutCards();
    void showMenu(const QPoint& at);
    // Cards that came into view (scrolled back, or shown by another scope) try again a frame that
    // could not be made.
    void followScroll();

    Dependencies d_;
    QLabel* title_;
    QLabel* subtitle_;
    QLineEdit* search_;
    QToolButton* sort_;
    QToolButton* reveal_;
    QWidget* bannerSlot_;
    LiveBanner* banner_ = nullptr;
    QStackedWidget* stack_;
    LibraryLoadingView* loading_ = nullptr;
    QListView* cards_;
    NoResultsView* noResults_;
    EmptyLibraryView* empty_;
    TakeListModel* list_;
    TakeCardDelegate* delegate_;
    std::unique_ptr<CardHover> hover_;
    // The takes whose cards were in view after the last scroll or change of the list.
    std::set<std::string> inView_;
    // The scope whose cards the list shows.
    LibraryModel::Scope shownScope_;
    Observers::Subscription modelSubscription_;
    Observers::Subscription activitySubscription_;
};

}  // namespace clipmoor
