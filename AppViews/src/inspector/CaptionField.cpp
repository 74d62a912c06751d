#include "CaptionField.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

namespace clipmoor::inspector {

namespace {

// Room between the text and the field's edges, in pixels.
constexpr qreal textMargin = 2;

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
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A form of fields: Tab moves on instead of typing a tab into a caption.
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(40);
    document()->setDocumentMargin(textMargin);
    // The field's own background is the row's: a selected row's tint shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QObject::connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     [this] { fitHeight(); });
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

void CaptionField::fitHeight() {
    const int lines = std::min(lineCount(), maximumLines);
    // Lines are as high as the layout makes them (its leading may differ from the metrics').
    const QTextLayout* first = document()->firstBlock().layout();
    const qreal lineHeight =
        first && first->lineCount() > 0 ? first->lineAt(0).height() : qreal(fontMetrics().lineSpacing());
    // The plain-text view scrolls once its lines and margins reach one pixel short of its height.
    const int height = static_cast<int>(std::ceil(lines * lineHeight + 2 * textMargin)) + 1 +
                       2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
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
