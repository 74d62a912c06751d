#pragma once
// A step's caption as the user rewords it: a borderless plain-text field that wraps and grows from
// one to three lines, with no scroll bar of its own. Past three lines it shows the first three, the
// third cut with an ellipsis, until the user edits it; while it has the focus it follows the cursor
// through the text. A caption is one paragraph that the video wraps to its own width, so Return adds
// no line break and pasted line breaks become spaces; line breaks the agent wrote itself are shown
// and kept as they are.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextLine>
#include <functional>
#include <vector>

namespace clipmoor::inspector {

class CaptionField : public QPlainTextEdit {
  public:
    static constexpr int maximumLines = 3;

    explicit CaptionField(QWidget* parent);

    // The text as stored: line breaks as '\n', every other character (a no-break space too) as typed.
    QString text() const;
    // Writes the text only when it differs, so the cursor, the selection and text still being
    // composed by an input method survive a refresh that follows the user's own keystroke. Tells
    // no listener.
    void showText(const QString& text);
    // Called after each change the user makes.
    void onEdited(std::function<void(const QString&)> edited) { edited_ = std::move(edited); }
    // The lines the text takes at the field's width (at least one).
    int lineCount() const;
    // The field's height when it shows this many whole lines.
    int heightForLines(int lines) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    qreal lineHeight() const;
    void fitHeight();
    void scrollByWholeLines();
    void placeTopLineWhole();
    // Whether it shows its first lines with an ellipsis (more lines than it shows, and not being edited).
    bool eliding() const;
    // Its first three lines as shown, the last one cut with the ellipsis while eliding.
    QStringList elidedLines() const;
    // The visual lines from the first, at most `count`: each line's layout and the block it lies in.
    struct ShownLine {
        QTextBlock block;
        QTextLine line;
    };
    std::vector<ShownLine> firstLines(int count) const;

    std::function<void(const QString&)> edited_;
    bool showing_ = false;
};

}  // namespace clipmoor::inspector
