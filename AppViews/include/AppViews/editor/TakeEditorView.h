#pragma once
// The editor of one recorded take, shown by a main window in place of the library. It owns the
// take's editor model for as long as it is shown, starts its load, and arranges the issues banner,
// the preview, the transport bar, the export results, the timeline and the inspector column. It
// handles the editor's keys (Space plays or pauses, the arrows step a frame or, with Shift, a second),
// sets its window's title, and offers its actions to the window's Take menu. It holds presentation
// state only: the inspector's visibility and tab, and whether the raw take sheet is open.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "AppModels/commands/EditorActions.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/library/LibraryItem.h"
#include "AppModels/undo/UndoManager.h"
#include "AppViews/editor/InspectorTab.h"
#include "AppViews/editor/RawTakeSheet.h"
#include "AppViews/inspector/InspectorServices.h"

class QAction;
class QLabel;
class QToolButton;

namespace clipmoor {

class ExportSheetView;
class InspectorView;
class IssuesBanner;
class PreviewCanvas;
class TimelinePanel;
class TransportBar;

class TakeEditorView final : public QWidget {
  public:
    struct Dependencies {
        // Made with `undoManager` as its undo manager; the view owns it from here on.
        std::unique_ptr<ReviewModel> model;
        std::shared_ptr<UndoManager> undoManager;
        InspectorServices& inspector;
        // The raw take sheet's player and the window's file-manager door.
        RawTakeSheet::Dependencies sheet;
        // The library the item was listed from: the raw movie is found in its take folder.
        std::filesystem::path libraryRoot;
    };

    // Starts the model's load.
    TakeEditorView(LibraryItem item, Dependencies dependencies, QWidget* parent = nullptr);
    // Pauses the player; the views go before the model they show.
    ~TakeEditorView() override;

    // What the window's Take menu calls while this editor is shown.
    EditorActions actions();
    ReviewModel& model() { return *model_; }
    const LibraryItem& item() const { return item_; }
    const std::shared_ptr<UndoManager>& undoManager() const { return undoManager_; }

    InspectorTab tab() const { return tab_; }
    void setTab(InspectorTab tab);
    bool inspectorShown() const { return showInspector_; }
    void setInspectorShown(bool shown);
    bool showingRaw() const { return rawSheet_ != nullptr; }
    void setShowRaw(bool show);

    QString title() const;
    QString subtitle() const;
    // The editor body that takes the keys.
    QWidget* body() const { return body_; }
    PreviewCanvas* canvas() const { return canvas_; }
    TransportBar* transport() const { return transport_; }
    // None for a take filmed clean.
    IssuesBanner* banner() const { return banner_; }
    InspectorView* inspector() const { return inspector_; }
    TimelinePanel* timeline() const { return timeline_; }
    RawTakeSheet* rawSheet() const { return rawSheet_; }
    ExportSheetView* exportSheet() const { return exportSheet_; }
    QToolButton* exportButton() const { return exportButton_; }
    QAction* rawTakeAction() const { return rawTakeAction_; }
    // Checkable: the inspector column is shown. Also in the window's View menu when it has one.
    QAction* inspectorAction() const { return inspectorAction_; }
    // The raw movie the sheet plays: empty when the log's `video` is not one safe file name.
    std::filesystem::path rawMovie() const;

    // Space toggles playback on each press, auto-repeats included; the arrows step once per press.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* makeToolbar();
    void refresh();
    void followSelection();
    void followExportSheet();
    void showWindowTitle();

    LibraryItem item_;
    std::unique_ptr<ReviewModel> model_;
    std::shared_ptr<UndoManager> undoManager_;
    InspectorServices& inspectorServices_;
    RawTakeSheet::Dependencies sheetDependencies_;
    std::filesystem::path libraryRoot_;

    bool showInspector_ = true;
    InspectorTab tab_ = InspectorTab::style;
    std::optional<TimelineSelection> lastSelection_;
    bool focusedOnce_ = false;
    QString replacedTitle_;
    std::shared_ptr<const RenderPlan> subtitledPlan_;

    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QAction* rawTakeAction_ = nullptr;
    QAction* inspectorAction_ = nullptr;
    IssuesBanner* banner_ = nullptr;
    QWidget* body_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    TransportBar* transport_ = nullptr;
    TimelinePanel* timeline_ = nullptr;
    InspectorView* inspector_ = nullptr;
    RawTakeSheet* rawSheet_ = nullptr;
    ExportSheetView* exportSheet_ = nullptr;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
