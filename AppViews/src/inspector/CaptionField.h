#pragma once
// A step's caption as the user rewords it: a borderless plain-text field that wraps and grows from
// one to three lines, scrolling past three. A caption is one paragraph that the video wraps to its
// own width, so Return adds no line break and pasted line breaks become spaces; line breaks the
// agent wrote itself are shown and kept as they are.

#include <QPlainTextEdit>
#include <functional>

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

  private:
    qreal lineHeight() const;
    void fitHeight();
    void scrollByWholeLines();
    void placeTopLineWhole();

    std::function<void(const QString&)> edited_;
    bool showing_ = false;
};

}  // namespace clipmoor::inspector
