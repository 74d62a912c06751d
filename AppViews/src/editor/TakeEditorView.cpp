/*
 * Assembles the take editor: toolbar, issues banner, preview, transport, timeline and inspector,
 * arranged around one shared model. Changes travel in a circle: keys, buttons and menu actions
 * call the model, its observer calls refresh, and refresh brings the buttons, the inspector tab
 * and the export sheet into line. The raw take sheet is the view's own affair and bypasses the
 * model. While shown inside a window, the view also borrows that window's title and its View menu,
 * and gives both back when hidden.
 */
#include "AppViews/editor/TakeEditorView.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppViews/editor/EditorTexts.h"
#include "AppViews/editor/InspectorView.h"
#include "AppViews/editor/IssuesBanner.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/TransportBar.h"
#include "AppViews/export/ExportResultsBar.h"
#include "AppViews/export/ExportSheetView.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/timeline/TimelinePanel.h"

namespace clipmoor {
namespace {

// The part of the editor that takes the keyboard focus and the editor's keys.
class EditorBody final : public QWidget {
  public:
    explicit EditorBody(TakeEditorView& editor) : editor_(editor) {
        setObjectName(QStringLiteral("editorBody"));
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Editor"));
    }

  protected:
    // A key the editor does not handle goes to the base class, which ignores it so that it can
    // travel on to the parent widget.
    void keyPressEvent(QKeyEvent* event) override {
        if (editor_.handleKey(event->key(), event->modifiers(), event->isAutoRepeat()))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

  private:
    TakeEditorView& editor_;
};

// A title shown as the text it is: "[*]" is Qt's modified-mark placeholder unless doubled.
QString literalWindowTitle(const QString& title) {
    QString escaped = title;
    // Doubling turns "Demo [*]" into "Demo [*][*]", which Qt displays as "Demo [*]".
    return escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QToolButton* toolButton(QWidget* parent, QAction* action) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Clicking the button leaves the keyboard focus in the editor body, where Space and the arrow
    // keys are handled.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// The starting selection is read from model_, since the model in the parameter has been moved from
// by then. Taking it as already seen keeps the first refresh from switching tabs.
TakeEditorView::TakeEditorView(LibraryItem item, Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      model_(std::move(dependencies.model)),
      undoManager_(std::move(dependencies.undoManager)),
      inspectorServices_(dependencies.inspector),
      sheetDependencies_(dependencies.sheet),
      libraryRoot_(std::move(dependencies.libraryRoot)),
      lastSelection_(model_->selection()) {
    setObjectName(QStringLiteral("takeEditor"));
    setAccessibleName(QStringLiteral("Take editor"));

    rawTakeAction_ = new QAction(QStringLiteral("Raw Take"), this);
    rawTakeAction_->setToolTip(QStringLiteral("The recording as filmed, with its event log"));
    QObject::connect(rawTakeAction_, &QAction::triggered, this, [this] { setShowRaw(true); });
    inspectorAction_ = new QAction(QStringLiteral("Inspector"), this);
    inspectorAction_->setCheckable(true);
    inspectorAction_->setChecked(true);
    inspectorAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    inspectorAction_->setShortcutContext(Qt::WindowShortcut);
    inspectorAction_->setToolTip(QStringLiteral("Show or hide the inspector (Ctrl+Shift+I)"));
    QObject::connect(inspectorAction_, &QAction::toggled, this, [this](bool on) { setInspectorShown(on); });
    // Registers the action with the editor itself, so the shortcut works without depending on the
    // toolbar button or a menu.
    addAction(inspectorAction_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    // A clean take gets no banner at all; banner_ is not assigned in that case.
    if (!item_.log.clean) {
        banner_ = new IssuesBanner(item_.log.issues, this);
        column->addWidget(banner_);
    }

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    body_ = new EditorBody(*this);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    canvas_ = new PreviewCanvas(*model_, body_);
    bodyColumn->addWidget(canvas_, 1);
    transport_ = new TransportBar(*model_, undoManager_, body_);
    auto* transportRow = new QHBoxLayout;
    transportRow->setContentsMargins(0, 10, 0, 10);
    transportRow->addStretch(1);
    transportRow->addWidget(transport_);
    transportRow->addStretch(1);
    bodyColumn->addLayout(transportRow);
    bodyColumn->addWidget(new ExportResultsBar(*model_, sheetDependencies_.revealer, body_));
    bodyColumn->addWidget(new kit::Separator(Qt::Horizontal, body_));
    timeline_ = new TimelinePanel(
        *model_, TimelinePanel::Callbacks{.openSoundSettings = [this] { setTab(InspectorTab::sound); }},
        body_);
    bodyColumn->addWidget(timeline_);
    split->addWidget(body_);

    // A tab chosen in the inspector comes back through this callback into setTab, which calls the
    // inspector's own setTab. The repeat call is harmless, because the inspector returns early
    // when the tab is already shown.
    inspector_ = new InspectorView(
        *model_, inspectorServices_, tab_, [this](InspectorTab tab) { setTab(tab); }, split);
    inspector_->setMinimumWidth(300);
    inspector_->setMaximumWidth(440);
    split->addWidget(inspector_);
    // The body takes the extra width when the window grows; the inspector stays between 300 and
    // 440 pixels.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({900, 330});
    column->addWidget(split, 1);

    // Subscribing comes after all child views exist, because refresh reaches into the toolbar, the
    // inspector and the timeline. Loading comes last, so that whatever it reports finds the
    // observer in place.
    subscription_ = model_->observe([this] { refresh(); });
    refresh();
    model_->load();
}

// The order matters. The subscription goes first, so that pausing the player or tearing down a
// view cannot call refresh on an editor that is half gone.
TakeEditorView::~TakeEditorView() {
    subscription_.reset();
    model_->player().pause();
    // Every child view shows the model: they go first, the sheets among them.
    const QList<QWidget*> views = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* view : views)
        delete view;
}

QWidget* TakeEditorView::makeToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("editorToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    QToolButton* raw = toolButton(bar, rawTakeAction_);
    // The symbol is drawn in a palette colour, so it has to be made again when the palette
    // changes. It is set on the action, and the button shows the action's icon.
    kit::onPaletteChange(raw, [this, raw] {
        rawTakeAction_->setIcon(kit::symbolIcon("film.stack", kit::secondaryText(raw->palette())));
    });
    row->addWidget(raw);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // The agent named the take: its title is shown as the text it is.
    titleLabel_ = new QLabel(title(), bar);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(kit::styledFont(font(), "headline", QFont::DemiBold));
    // Left empty here: the first refresh sees the empty text and fills it.
    subtitleLabel_ = new QLabel(bar);
    subtitleLabel_->setTextFormat(Qt::PlainText);
    kit::secondaryTint(subtitleLabel_);
    titles->addWidget(titleLabel_);
    titles->addWidget(subtitleLabel_);
    row->addLayout(titles, 1);

    exportButton_ = new QToolButton(bar);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    kit::makeProminent(exportButton_);
    kit::showSymbolIcon(exportButton_, "square.and.arrow.up", kit::roleColor(QPalette::ButtonText));
    exportButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportButton_->setToolTip(QStringLiteral("Export videos and screenshots (Ctrl+E)"));
    exportButton_->setFocusPolicy(Qt::NoFocus);
    // The click only raises a flag in the model. followExportSheet opens the sheet when the flag
    // is seen, so the button and the menu action share one route.
    QObject::connect(exportButton_, &QToolButton::clicked, this,
                     [this] { model_->setShowingExportSheet(true); });
    row->addWidget(exportButton_);
    row->addWidget(toolButton(bar, inspectorAction_));
    return bar;
}

QString TakeEditorView::title() const {
    return QString::fromStdString(item_.log.title);
}

// Until there is a plan the rendered length is left out, and the subtitle gives the project and
// the step count.
QString TakeEditorView::subtitle() const {
    const std::optional<double> rendered =
        model_->plan() ? std::optional(model_->plan()->durationMs()) : std::nullopt;
    return QString::fromStdString(editorSubtitle(item_.projectName, rendered, item_.log.steps.size()));
}

// Empty when the movie name in the log is refused; the raw take sheet then disables its folder
// button.
std::filesystem::path TakeEditorView::rawMovie() const {
    return rawMoviePath(item_.takeDirectory(ProjectLibrary(libraryRoot_)), item_.log.video);
}

EditorActions TakeEditorView::actions() {
    // The menus may hold the actions a moment longer than the editor lives.
    QPointer<TakeEditorView> self(this);
    return EditorActions{
        .exportTake =
            [self] {
                // The menu action does not follow the export button's enabled state, so a take
                // that cannot be edited is turned away here.
                if (self && self->model_->editable())
                    self->model_->setShowingExportSheet(true);
            },
        .toggleInspector =
            [self] {
                if (self)
                    self->setInspectorShown(!self->showInspector_);
            },
        .togglePlay =
            [self] {
                if (self)
                    self->model_->togglePlay();
            },
        .undoManager = undoManager_,
    };
}

// The one place where the editor changes tabs, whether a click, a new selection or the timeline
// asks for it, so tab_ and the inspector stay in agreement.
void TakeEditorView::setTab(InspectorTab tab) {
    tab_ = tab;
    inspector_->setTab(tab);
}

void TakeEditorView::setInspectorShown(bool shown) {
    showInspector_ = shown;
    inspector_->setVisible(shown);
    // Checking the action emits toggled, which calls this method again. The comparison ends that
    // loop: the second call finds the action already in the wanted state.
    if (inspectorAction_->isChecked() != shown)
        inspectorAction_->setChecked(shown);
}

void TakeEditorView::setShowRaw(bool show) {
    if (show && !rawSheet_) {
        rawSheet_ = new RawTakeSheet(sheetDependencies_, item_.log, rawMovie(), this);
        rawSheet_->setWindowModality(Qt::WindowModal);
        // Handles the end of the dialog however it comes, by the Done button, Escape or a call to
        // setShowRaw(false). Clearing the pointer lets the next request build a new sheet, and
        // deletion is deferred because the dialog is still emitting this signal.
        QObject::connect(rawSheet_, &QDialog::finished, this, [this] {
            if (!rawSheet_)
                return;
            rawSheet_->deleteLater();
            rawSheet_ = nullptr;
        });
        rawSheet_->show();
    } else if (!show && rawSheet_) {
        rawSheet_->reject();
    }
}

// The result tells the caller whether the key was used up; a false lets it travel on to other
// widgets.
bool TakeEditorView::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    switch (key) {
        case Qt::Key_Space:
            model_->togglePlay();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // A held arrow key moves one step only. The repeats still count as handled, so they do
            // not travel on to the parent.
            if (autoRepeat)
                return true;
            const double step = modifiers.testFlag(Qt::ShiftModifier) ? secondStepMs : frameStepMs;
            // Playback stops before the seek, so the picture rests on the position stepped to.
            // From 5000 ms, Right goes to 5000 plus the step and Left to 5000 minus it; Shift
            // swaps the frame step for the second step. No range is applied here.
            model_->player().pause();
            model_->seekToMs(model_->playheadMs() + (key == Qt::Key_Left ? -step : step));
            return true;
        }
        default:
            return false;
    }
}

void TakeEditorView::refresh() {
    // Told on every playhead tick: the subtitle changes only with the plan.
    if (model_->plan() != subtitledPlan_ || subtitleLabel_->text().isEmpty()) {
        subtitledPlan_ = model_->plan();
        subtitleLabel_->setText(subtitle());
    }
    exportButton_->setText(model_->exporting() ? QStringLiteral("Exporting\u2026")
                                               : QStringLiteral("Export\u2026"));
    // A take that did not load (a damaged document) is shown read-only: no edit may look applied.
    const bool editable = model_->editable();
    // Export also needs a plan, so the button stays off while the first one is still missing.
    exportButton_->setEnabled(editable && model_->plan() != nullptr);
    inspector_->setEnabled(editable);
    timeline_->setEnabled(editable);
    followSelection();
    followExportSheet();
}

// Acts on a change of selection, not on the selection itself. A tab the user picks while a zoom is
// selected therefore stays, and clearing the selection leaves the current tab alone.
void TakeEditorView::followSelection() {
    if (model_->selection() == lastSelection_)
        return;
    lastSelection_ = model_->selection();
    if (const std::optional<InspectorTab> tab = inspectorTabFor(lastSelection_))
        setTab(*tab);
}

// Brings the dialog into line with the model's flag: opens it when the flag is set and none
// exists, closes it when the flag is gone. In the other cases nothing happens, so calling it on
// each refresh is harmless.
void TakeEditorView::followExportSheet() {
    if (model_->showingExportSheet() && !exportSheet_) {
        exportSheet_ = new ExportSheetView(*model_, this);
        exportSheet_->setWindowModality(Qt::WindowModal);
        QObject::connect(exportSheet_, &QDialog::finished, this, [this] {
            if (!exportSheet_)
                return;
            exportSheet_->deleteLater();
            // Cleared before the flag is lowered. If the model notifies its observers at that
            // point, refresh comes back here and finds no sheet left to reject.
            exportSheet_ = nullptr;
            model_->setShowingExportSheet(false);
        });
        exportSheet_->show();
    } else if (!model_->showingExportSheet() && exportSheet_) {
        exportSheet_->reject();
    }
}

void TakeEditorView::showWindowTitle() {
    QWidget* top = window();
    const QString wanted = literalWindowTitle(title());
    // Returns before storing anything when the title is already this one. Otherwise a second show
    // would remember the editor's own title as the one to put back.
    if (top->windowTitle() == wanted)
        return;
    replacedTitle_ = top->windowTitle();
    top->setWindowTitle(wanted);
}

void TakeEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showWindowTitle();
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        // The menu is found by its exact text. The contains check keeps the action from being
        // added again when the editor is shown repeatedly.
        for (QAction* menu : main->menuBar()->actions())
            if (menu->menu() && menu->text() == QStringLiteral("View") &&
                !menu->menu()->actions().contains(inspectorAction_))
                menu->menu()->addAction(inspectorAction_);
    }
    // The body gets the focus on the first show only, so Space and the arrows work at once; later
    // shows leave the focus where it is.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        body_->setFocus(Qt::OtherFocusReason);
    }
}

void TakeEditorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised. The editor
    // is still the current page then, so the title and the menu entry stay.
    if (event->spontaneous())
        return;
    QWidget* top = window();
    // The old title returns only if the window still carries this editor's title, so one set by
    // someone else in the meantime is kept. An editor that is its own window has nothing to give
    // back.
    if (top != this && top->windowTitle() == literalWindowTitle(title()))
        top->setWindowTitle(replacedTitle_);
    // Removing an action from a menu that does not hold it does nothing, so there is no need to
    // look for the View menu again.
    if (auto* main = qobject_cast<QMainWindow*>(top))
        for (QAction* menu : main->menuBar()->actions())
            if (menu->menu())
                menu->menu()->removeAction(inspectorAction_);
}

}  // namespace clipmoor
