#pragma once
// The layout of a read-only, non-wrapping plain text view whose lines the program edits in place
// (the Send Feedback preview): an edit inside one line that lies outside the view leaves that line
// to be laid out when it is scrolled into view, as every line not yet shown is. Qt's own layout
// shapes an edited line at once wherever it is, and the preview's changing lines mostly sit below
// half a megabyte of diagnostics, far out of view. Main thread only.

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace clipmoor::feedbackui {

class ShownLinesLayout : public QPlainTextDocumentLayout {
  public:
    ShownLinesLayout(QTextDocument* document, const QPlainTextEdit& view);

    // Gives the view a document of its own with this layout, keeping the view's font; no undo
    // history is kept.
    static void install(QPlainTextEdit& view);

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

  private:
    bool inView(const QTextBlock& block);

    const QPlainTextEdit& view_;
    // The block count the base layout last saw: an edit that adds or removes lines goes to it.
    int blockCount_ = -1;
};

}  // namespace clipmoor::feedbackui
