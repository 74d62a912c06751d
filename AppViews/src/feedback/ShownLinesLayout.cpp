#include "ShownLinesLayout.h"

#include <QScrollBar>
#include <algorithm>

namespace clipmoor::feedbackui {

ShownLinesLayout::ShownLinesLayout(QTextDocument* document, const QPlainTextEdit& view)
    : QPlainTextDocumentLayout(document), view_(view) {}

void ShownLinesLayout::install(QPlainTextEdit& view) {
    auto* document = new QTextDocument(&view);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(view.font());
    document->setDocumentLayout(new ShownLinesLayout(document, view));
    view.setDocument(document);
}

void ShownLinesLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* text = document();
    // The same blocks the base layout looks at: it lays out at once only a change that stays in
    // one block and keeps the block count.
    QTextBlock block = text->findBlock(from);
    const QTextBlock end = text->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    if (block.isValid() && block == end && text->blockCount() == blockCount_ && !inView(block)) {
        // Without lines the block is laid out by the next paint or measure that reaches it. A line
        // above the view never moves what is shown: the view scrolls by lines.
        block.clearLayout();
        return;
    }
    blockCount_ = text->blockCount();
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

bool ShownLinesLayout::inView(const QTextBlock& block) {
    if (!view_.isVisible())
        return false;
    const int height = view_.viewport()->height();
    // The view scrolls by lines: the bar's value is the first line shown, whose block starts at or
    // above the viewport's top.
    const int firstLine = view_.verticalScrollBar()->value();
    // Every line is at least a pixel high: a block that many lines further down is out of view.
    if (block.firstLineNumber() > firstLine + height)
        return false;
    const QTextBlock first = document()->findBlockByLineNumber(firstLine);
    if (block.blockNumber() < first.blockNumber())
        return false;
    qreal top = 0;
    for (QTextBlock line = first; line.isValid() && top < height; line = line.next()) {
        if (line == block)
            return true;
        top += blockBoundingRect(line).height();
    }
    return false;
}

}  // namespace clipmoor::feedbackui
