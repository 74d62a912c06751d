#pragma once
// What a main window opens for a listed take: a take editor with a new editor model of its own (made
// by the app's editor factory with a new undo manager), and the actions it offers the Take menu. The
// composition root builds one and hands `open` to the library windows.

#include <QWidget>
#include <filesystem>

#include "AppModels/editor/EditorFactory.h"
#include "AppModels/library/LibraryItem.h"
#include "AppViews/inspector/InspectorServices.h"
#include "AppViews/main/Reveal.h"

namespace clipmoor {

struct TakeEditor;

class TakeEditorPages {
  public:
    struct Dependencies {
        EditorFactory::Dependencies editor;
        FileRevealer& revealer;
        InspectorServices& inspector;
        std::filesystem::path libraryRoot;
    };

    explicit TakeEditorPages(Dependencies dependencies);

    TakeEditor open(const LibraryItem& item, QWidget* parent) const;

  private:
    Dependencies d_;
    EditorFactory factory_;
};

}  // namespace clipmoor
