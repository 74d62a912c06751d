#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppModels/undo/UndoManager.h"

namespace clipmoor {
namespace {

// A value whose changes are undoable the way a model registers them: each change files a step
// that restores the value before it, and the restore files the opposite step.
struct Counter {
    UndoManager& undo;
    int value = 0;

    void set(int next, const std::string& name) {
        fileRestore(value, name);
        value = next;
    }
    void fileRestore(int old, const std::string& name) {
        undo.registerUndo(this, [this, old, name] {
            fileRestore(value, name);
            value = old;
        });
        undo.setActionName(name);
    }
};

TEST(UndoManager, UndoAndRedoAlternateUnderTheSameName) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(1, "Trim");
    counter.set(2, "Speed Change");
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Speed Change");
    EXPECT_EQ(undo.redoMenuTitle(), "Redo");

    undo.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Trim");
    EXPECT_EQ(undo.redoMenuTitle(), "Redo Speed Change");

    undo.redo();
    EXPECT_EQ(counter.value, 2);
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Speed Change");
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.undo();  // nothing left: no change
    EXPECT_EQ(counter.value, 0);
    undo.redo();
    undo.redo();
    EXPECT_EQ(counter.value, 2);
}

TEST(UndoManager, ANewStepAfterUndoDropsTheRedoSteps) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(1, "Trim");
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    counter.set(5, "Loop Music");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Loop Music");
}

// A closed editor's steps would rewrite a take nobody has open (or do nothing at all).
TEST(UndoManager, RemoveAllDropsOnlyTheTargetsSteps) {
    UndoManager undo;
    Counter closed{undo};
    Counter open{undo};
    closed.set(1, "Trim");
    open.set(7, "Fade In");
    closed.set(2, "Trim");
    undo.undo();  // closed's second step moves to redo
    int notices = 0;
    auto subscription = undo.observe([&] { ++notices; });

    undo.removeAll(&closed);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoMenuTitle(), "Undo Fade In");
    undo.undo();
    EXPECT_EQ(open.value, 0);
    EXPECT_EQ(closed.value, 1);
    EXPECT_FALSE(undo.canUndo());

    const int before = notices;
    undo.removeAll(&closed);  // nothing left of it: no notice
    EXPECT_EQ(notices, before);
}

// The Edit menu re-reads its titles when told; it must be told after the name is set, too.
TEST(UndoManager, ObserversSeeTheMenuAsItEnds) {
    UndoManager undo;
    Counter counter{undo};
    std::string undoTitle;
    std::string redoTitle;
    auto subscription = undo.observe([&] {
        undoTitle = undo.undoMenuTitle();
        redoTitle = undo.redoMenuTitle();
    });
    counter.set(1, "Trim");
    EXPECT_EQ(undoTitle, "Undo Trim");
    undo.undo();
    EXPECT_EQ(undoTitle, "Undo");
    EXPECT_EQ(redoTitle, "Redo Trim");
}

}  // namespace
}  // namespace clipmoor
