#pragma once
// A main window: the sidebar beside the library pane, the activity page or an open take. It owns its
// library model and the id of the take it has open (at most one), keeps the library fresh (when it
// shows, when the app or the window becomes active, when an agent finishes a take, when an editor
// saved a listed take's render settings), opens the welcome window while onboarding is not complete,
// and publishes its actions to the menu commands while focused.

#include <QMainWindow>
#include <QStackedWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppModels/commands/AppCommands.h"
#include "AppModels/library/LibraryModel.h"
#include "AppModels/library/RenderSaves.h"
#include "AppModels/library/ThumbnailCache.h"
#include "AppViews/library/LibraryStates.h"
#include "AppViews/main/Reveal.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

class LibraryGrid;
class Sidebar;

// What opens a take: the editor's view for a listed take, with the actions it offers the Take menu.
struct TakeEditor {
    QWidget* view = nullptr;
    std::optional<EditorActions> actions;
};
using TakeEditorFactory = std::function<TakeEditor(const LibraryItem& item, QWidget* parent)>;
// The activity page, given the way to open a take from it (reload, all takes, then the take).
using ActivityPageFactory =
    std::function<QWidget*(QWidget* parent, std::function<void(const std::string& takeId)> openTake)>;

// What every library window is given by the app.
struct LibraryWindowServices {
    std::filesystem::path root;
    // A library folder the user set that could not be used (so `root` is the default one), and
    // why; both empty when the setting gave `root` or is unset.
    std::string passedOverRoot;
    std::string passedOverReason;
    MainExecutor& main;
    Scheduler& scheduler;
    BlockingPool& pool;
    ActivityMonitor& activity;
    ThumbnailCache& thumbnails;
    FileRevealer& revealer;
    const SiteLinks& site;
    bool reduceMotion = false;
    TakeEditorFactory makeEditor;
    // The activity page (another window's view); a plain page when absent.
    ActivityPageFactory makeActivity;
    // The editors' saves of takes' render settings; the library is read again after each.
    RenderSaves* renderSaves = nullptr;
};

class MainWindow : public QMainWindow {
  public:
    struct Dependencies {
        LibraryWindowServices services;
        AppCommands& commands;
        const UserDefaults& defaults;
        std::function<void()> openWelcome;
    };

    explicit MainWindow(Dependencies dependencies, QWidget* parent = nullptr);
    ~MainWindow() override;

    LibraryModel& model() { return *model_; }
    LibraryGrid* grid() const { return grid_; }
    Sidebar* sidebar() const { return sidebar_; }
    const std::optional<std::string>& openTakeId() const { return path_; }
    // The detail now shown: "library", "activity", "editor" or "gone".
    QString detail() const;

    // Opens the take from the grid: the path becomes that one id.
    void open(const std::string& takeId);
    // Opens the take from the activity page: reload, all takes, then the take.
    void openFromActivity(const std::string& takeId);
    void back();
    // The actions this window publishes while focused.
    LibraryActions actions();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setPath(std::optional<std::string> path);
    void showDetail();
    void publish();

    Dependencies d_;
    std::unique_ptr<LibraryModel> model_;
    Sidebar* sidebar_;
    QStackedWidget* detail_;
    LibraryGrid* grid_;
    QWidget* activityPage_;
    QWidget* takePage_ = nullptr;
    std::optional<std::string> path_;
    // The take the current editor was made for; another id (or a take no longer listed) replaces it.
    std::optional<std::string> editorFor_;
    std::optional<EditorActions> editorActions_;
    LibraryModel::Scope shownScope_;
    std::optional<std::string> lastTakeId_;
    std::optional<std::string> lastImportId_;
    Observers::Subscription modelSubscription_;
    Observers::Subscription activitySubscription_;
    Observers::Subscription renderSavesSubscription_;
    QMetaObject::Connection appState_;
    Lifetime<MainWindow> lifetime_{this};
};

}  // namespace clipmoor
