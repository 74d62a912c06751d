#include "CaptionField.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace clipmoor::inspector {

namespace {

// Room between the text and the field's edges, in pixels.
constexpr int textMargin = 2;

QString withoutLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar lineBreak :
         {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(lineBreak, QChar(u' '));
    return text;
}

}  // namespace

CaptionField::CaptionField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setPlaceholderText(QStringLiteral("Caption"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three lines at most, and no scroll bar: past them the field shows an ellipsis, or, while edited,
    // follows the cursor.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A form of fields: Tab moves on instead of typing a tab into a caption.
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(40);
    // The room around the text lies outside the viewport, so the viewport holds whole lines only: the
    // document's own margin would sit in it and leave a sliver of a line showing once the field scrolls.
    document()->setDocumentMargin(0);
    setViewportMargins(textMargin, textMargin, textMargin, textMargin);
    // The field's own background is the row's: a selected row's tint shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QObject::connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     [this] { fitHeight(); });
    // The plain-text view counts a viewport of whole lines as one line short (it keeps a pixel spare),
    // which would let the last lines scroll up from the bottom below the cap.
    QObject::connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scrollByWholeLines(); });
    QObject::connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0)
            placeTopLineWhole();
    });
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_ && edited_)
            edited_(text());
    });
    fitHeight();
}

QString CaptionField::text() const {
    // toPlainText() would turn no-break spaces into spaces; only paragraph ends become '\n'.
    QString text = document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QChar(u'\n'));
    return text;
}

void CaptionField::showText(const QString& text) {
    if (this->text() == text)
        return;
    showing_ = true;
    setPlainText(text);
    showing_ = false;
}

int CaptionField::lineCount() const {
    // The plain-text layout measures its height in lines.
    const qreal lines = document()->documentLayout()->documentSize().height();
    return std::max(1, static_cast<int>(std::lround(lines)));
}

qreal CaptionField::lineHeight() const {
    // Lines are as high as the layout makes them (its leading may differ from the metrics').
    const QTextLayout* first = document()->firstBlock().layout();
    return first && first->lineCount() > 0 ? first->lineAt(0).height() : qreal(fontMetrics().lineSpacing());
}

int CaptionField::heightForLines(int lines) const {
    return static_cast<int>(std::ceil(lines * lineHeight())) + 2 * textMargin + 2 * frameWidth() +
           contentsMargins().top() + contentsMargins().bottom();
}

void CaptionField::fitHeight() {
    const int height = heightForLines(std::min(lineCount(), maximumLines));
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
    scrollByWholeLines();
}

void CaptionField::scrollByWholeLines() {
    QScrollBar* bar = verticalScrollBar();
    const int shown = std::min(lineCount(), maximumLines);
    const int last = lineCount() - shown;
    if (bar->minimum() != 0 || bar->maximum() != last)
        bar->setRange(0, last);
    bar->setPageStep(shown);
}

void CaptionField::placeTopLineWhole() {
    // The view moves its pixels by whole pixels and carries the rest of a line's height over to the next
    // move, so lines drift off the viewport's top and show slivers of their neighbours. While the
    // viewport takes no updates the view places its top line afresh, with no fraction; a sideways step
    // makes it do so though the top line is unchanged (it has no sideways scrolling to take it).
    viewport()->setUpdatesEnabled(false);
    QPlainTextEdit::scrollContentsBy(1, 0);
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
}

void CaptionField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width may wrap the text anew while the view holds back its size signal.
    fitHeight();
    // Edited, the cursor's line stays in view; else the field shows its start.
    if (hasFocus())
        ensureCursorVisible();
    else
        verticalScrollBar()->setValue(0);
}

bool CaptionField::eliding() const {
    return !hasFocus() && lineCount() > maximumLines;
}

std::vector<CaptionField::ShownLine> CaptionField::firstLines(int count) const {
    std::vector<ShownLine> lines;
    for (QTextBlock block = document()->firstBlock();
         block.isValid() && static_cast<int>(lines.size()) < count; block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int n = 0; layout && n < layout->lineCount() && static_cast<int>(lines.size()) < count; ++n)
            lines.push_back({block, layout->lineAt(n)});
    }
    return lines;
}

QStringList CaptionField::elidedLines() const {
    QStringList shown;
    const std::vector<ShownLine> lines = firstLines(maximumLines);
    const QFontMetricsF metrics(document()->defaultFont());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const ShownLine& at = lines[n];
        QString rest = at.block.text().mid(at.line.textStart());
        if (n + 1 < lines.size() || !eliding()) {
            shown << rest.left(at.line.textLength());
            continue;
        }
        // The last line shown takes the rest of its paragraph, cut with an ellipsis; a paragraph that
        // ends there while more follow gets the ellipsis after its last word.
        while (!rest.isEmpty() && rest.back().isSpace())
            rest.chop(1);
        if (at.block.next().isValid() && at.line.textStart() + at.line.textLength() >= at.block.length() - 1)
            rest += QChar(0x2026);
        shown << metrics.elidedText(rest, Qt::ElideRight, viewport()->width());
    }
    return shown;
}

void CaptionField::paintEvent(QPaintEvent* event) {
    if (!eliding()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setFont(document()->defaultFont());
    painter.setPen(palette().color(QPalette::Text));
    const std::vector<ShownLine> lines = firstLines(maximumLines);
    const QStringList shown = elidedLines();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const QPointF block = blockBoundingGeometry(lines[n].block).translated(contentOffset()).topLeft();
        const QTextLine& line = lines[n].line;
        painter.drawText(QPointF(block.x() + line.x(), block.y() + line.y() + line.ascent()),
                         shown[static_cast<qsizetype>(n)]);
    }
}

void CaptionField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void CaptionField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Left (not for a menu of its own), it shows its start again.
    if (event->reason() != Qt::PopupFocusReason)
        verticalScrollBar()->setValue(0);
    viewport()->update();
}

void CaptionField::wheelEvent(QWheelEvent* event) {
    // Not being edited it shows its start: the wheel scrolls the form around it instead.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void CaptionField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHeight();
}

void CaptionField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CaptionField::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText())
        insertPlainText(withoutLineBreaks(source->text()));
}

}  // namespace clipmoor::inspector
