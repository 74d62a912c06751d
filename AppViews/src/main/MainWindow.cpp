/*
 * Builds the main window: a sidebar beside a stack that shows the library grid, the activity page,
 * or a take page made on demand. The optional path decides between them: with none, the model's
 * scope picks grid or activity; with a take id, an editor or a "gone" page appears. Model changes,
 * saved renders, new takes and window activation lead back to a model reload or a redraw of the
 * stack. After a change the window publishes its actions, so that the shared menus act on the
 * window in use.
 */
#include "AppViews/main/MainWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/library/LibraryGrid.h"
#include "AppViews/library/Sidebar.h"

namespace clipmoor {
namespace {

// The main window that was active last (main thread only): a window taking over from another main
// window of the app re-reads the library, one coming back from another app does not (the app's
// activation already re-reads every window).
QPointer<MainWindow> lastActive;

QWidget* takeGone(QWidget* parent) {
    auto* page = new QWidget(parent);
    // detail() tells this page from an editor by this object name, so both strings must stay
    // equal.
    page->setObjectName(QStringLiteral("takeGone"));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* symbol = new QLabel(page);
    kit::showSymbol(symbol, "film.stack", kit::secondaryText, 44);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("This take is gone"), page);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(kit::styledFont(page->font(), "title2", QFont::DemiBold));
    column->addWidget(title);
    auto* description = new QLabel(QStringLiteral("It was moved or deleted outside Clipmoor."), page);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    column->addStretch();
    return page;
}

}  // namespace

// The parameter is moved into d_ first, so everything after it reads the services from d_. The
// sidebar and the grid take the model by reference and need it constructed before them. Without a
// makeActivity factory an empty widget stands in, so the stack has its second page either way.
MainWindow::MainWindow(Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent),
      d_(std::move(dependencies)),
      model_(std::make_unique<LibraryModel>(ProjectLibrary(d_.services.root), d_.services.main,
                                            d_.services.pool)),
      sidebar_(new Sidebar(*model_, d_.services.activity, d_.services.scheduler, d_.openWelcome)),
      detail_(new QStackedWidget),
      grid_(new LibraryGrid(LibraryGrid::Dependencies{.model = *model_,
                                                      .activity = d_.services.activity,
                                                      .thumbnails = d_.services.thumbnails,
                                                      .main = d_.services.main,
                                                      .scheduler = d_.services.scheduler,
                                                      .revealer = d_.services.revealer,
                                                      .links = d_.services.site,
                                                      .reduceMotion = d_.services.reduceMotion,
                                                      .open = [this](const std::string& id) { open(id); },
                                                      .openWelcome = d_.openWelcome})),
      activityPage_(
          d_.services.makeActivity
              ? d_.services.makeActivity(nullptr, [this](const std::string& id) { openFromActivity(id); })
              : new QWidget),
      shownScope_(model_->scope()) {
    setObjectName(QStringLiteral("library"));
    setMinimumSize(960, 600);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    sidebar_->setMinimumWidth(190);
    sidebar_->setMaximumWidth(300);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    // Only the detail side gets a stretch factor, so extra window width goes there and not to the
    // sidebar.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 1000});
    detail_->addWidget(grid_);
    activityPage_->setObjectName(QStringLiteral("activityPage"));
    detail_->addWidget(activityPage_);
    setCentralWidget(split);
    // The starting ids are recorded before the activity is observed, so the first notification
    // reloads the library only if a take or an import has really been added since.
    lastTakeId_ =
        d_.services.activity.lastTake() ? std::optional(d_.services.activity.lastTake()->id) : std::nullopt;

    modelSubscription_ = model_->observe([this] {
        // Another scope closes an open take (choosing the same row changes nothing).
        if (!(model_->scope() == shownScope_)) {
            shownScope_ = model_->scope();
            setPath(std::nullopt);
        }
        // Needed even when the scope is unchanged: after a reload the open take may have
        // disappeared, or come back, and its page must follow.
        showDetail();
    });
    lastImportId_ = d_.services.activity.lastImport();
    // A take the agent finished or imported is listed without the user asking for a reload.
    activitySubscription_ = d_.services.activity.observe([this] {
        const auto last = d_.services.activity.lastTake();
        const std::optional<std::string> id = last ? std::optional(last->id) : std::nullopt;
        const std::optional<std::string>& imported = d_.services.activity.lastImport();
        // Notifications that change neither id are ignored. If the last take goes from none to
        // "a", the ids differ once, the library reloads, and further notifications with "a" do
        // nothing.
        if (id != lastTakeId_ || imported != lastImportId_) {
            lastTakeId_ = id;
            lastImportId_ = imported;
            model_->reload();
        }
    });
    // An editor changed a take's look (its background): its card follows when the user goes back.
    if (RenderSaves* saves = d_.services.renderSaves)
        renderSavesSubscription_ = saves->observe([this, saves] {
            // A save for a take this model does not list needs no reload here.
            if (model_->item(saves->lastTakeId()))
                model_->reload();
        });
    appState_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) {
                                     if (state == Qt::ApplicationActive)
                                         model_->reload();
                                 });
    showDetail();
}

MainWindow::~MainWindow() {
    // The menus must not call into a closed window.
    d_.commands.withdraw(this);
}

// The grid and the activity page are recognised by pointer, the missing-take page by its object
// name; whatever else is current counts as the editor.
QString MainWindow::detail() const {
    QWidget* shown = detail_->currentWidget();
    if (shown == grid_)
        return QStringLiteral("library");
    if (shown == activityPage_)
        return QStringLiteral("activity");
    return shown && shown->objectName() == QStringLiteral("takeGone") ? QStringLiteral("gone")
                                                                      : QStringLiteral("editor");
}

void MainWindow::open(const std::string& takeId) {
    setPath(takeId);
}

// The reload comes first so that a take finished a moment ago can be found by its id. Leaving
// another scope makes the model observer clear the path, so the new path is posted to the main
// executor rather than set here, where that clearing could undo it.
void MainWindow::openFromActivity(const std::string& takeId) {
    model_->reload();
    if (!std::holds_alternative<LibraryModel::AllTakes>(model_->scope()))
        model_->setScope(LibraryModel::AllTakes{});
    // After the scope change has emptied the path.
    d_.services.main.post(lifetime_.guard([takeId](MainWindow& window) { window.setPath(takeId); }));
}

void MainWindow::back() {
    setPath(std::nullopt);
}

// The back action is filled in only while a take is open; otherwise it stays empty.
LibraryActions MainWindow::actions() {
    LibraryActions actions{[this] { model_->reload(); }, {}};
    if (path_)
        actions.back = [this] { back(); };
    return actions;
}

void MainWindow::setPath(std::optional<std::string> path) {
    // Opening the take that is already open changes nothing. An empty path is let through even
    // when the path was empty before, so the page is still refreshed.
    if (path_ == path && path)
        return;
    path_ = std::move(path);
    showDetail();
    publish();
}

void MainWindow::showDetail() {
    if (!path_) {
        editorFor_.reset();
        editorActions_.reset();
        detail_->setCurrentWidget(std::holds_alternative<LibraryModel::ActivityPage>(model_->scope())
                                      ? activityPage_
                                      : static_cast<QWidget*>(grid_));
    } else {
        const LibraryItem* item = model_->item(*path_);
        // The page is kept if it is the editor of this very take, or if the take is missing and
        // the gone page is already up. With an editor for "a" open, a reload that still lists "a"
        // keeps the editor and its state; once "a" vanishes, editorFor_ is still set and the page
        // is replaced. If "a" returns, editorFor_ is empty and a new editor is made.
        const bool keep = takePage_ && ((item && editorFor_ == *path_) || (!item && !editorFor_));
        if (!keep) {
            if (takePage_) {
                detail_->removeWidget(takePage_);
                // Taking a widget out of the stack does not delete it. The deletion waits for the
                // event loop, because a signal from the page itself may have led here.
                takePage_->deleteLater();
            }
            editorActions_.reset();
            if (item && d_.services.makeEditor) {
                TakeEditor editor = d_.services.makeEditor(*item, detail_);
                takePage_ = editor.view;
                editorActions_ = std::move(editor.actions);
                editorFor_ = *path_;
            } else {
                takePage_ = takeGone(detail_);
                // An empty editorFor_ marks the page as the gone page, which the keep test above
                // relies on.
                editorFor_.reset();
            }
            detail_->addWidget(takePage_);
        }
        detail_->setCurrentWidget(takePage_);
    }
    // By now the grid or the activity page is current, so removing the take page does not make the
    // stack pick another page by itself.
    if (path_ == std::nullopt && takePage_) {
        detail_->removeWidget(takePage_);
        takePage_->deleteLater();
        takePage_ = nullptr;
    }
    publish();
}

// A window in the background must not take the menus from the active one. It publishes only if it
// is active, or if it is visible while no window of the app has the focus.
void MainWindow::publish() {
    if (isActiveWindow() || (isVisible() && !QGuiApplication::focusWindow()))
        d_.commands.publish(this, actions(), editorActions_);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; the steps below are for a show requested by the program.
    if (event->spontaneous())
        return;
    model_->reload();
    if (!d_.defaults.boolean("OnboardingCompleted").value_or(false) && d_.openWelcome)
        d_.openWelcome();
    // Published without the activity test of publish(), since a window being shown may not be
    // active yet.
    d_.commands.publish(this, actions(), editorActions_);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // This event arrives on losing activation as well as on gaining it; only the gain counts here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        d_.commands.publish(this, actions(), editorActions_);
        // Another main window of the app may have changed a take meanwhile (an edit, an export),
        // which no change of the app's own activity tells.
        if (lastActive && lastActive != this)
            model_->reload();
        // The QPointer turns null when that window is destroyed, so a window activated after that
        // skips the reload.
        lastActive = this;
    }
}

}  // namespace clipmoor
