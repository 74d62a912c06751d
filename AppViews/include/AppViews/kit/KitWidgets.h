#pragma once
// The kit's small widgets: a separator line, a tinted status badge, a status dot, a copyable text field, a
// swatch of a render background and the pulsing recording dot. Main thread. Text given to them is shown as
// plain text, whoever wrote it.

#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "AppModels/library/LibraryTexts.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "RenderCore/Background.h"

namespace clipmoor::kit {

// The room a button keeps between its text and its border, and between buttons side by side.
inline constexpr int buttonPadding = 10;
inline constexpr int buttonSpacing = 8;

// A 1-pixel line between parts of a window, in the palette's quiet separator tone (a frame's line
// is the window text, black or white, and its sunken shadow a white row in dark).
class Separator : public QWidget {
  public:
    explicit Separator(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

class StatusBadge : public QWidget {
  public:
    explicit StatusBadge(TakeBadge badge, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    TakeBadge badge_;
};

class StatusDot : public QWidget {
  public:
    explicit StatusDot(QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {8, 8}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor color_;
};

// The text and a Copy button that puts it on the clipboard and reads "Copied" for 1.6 s after each
// press (each press keeps its own 1.6 s: a second press does not prolong the first).
class CopyField : public QWidget {
  public:
    CopyField(QString text, std::optional<QString> label, Scheduler& scheduler, QWidget* parent = nullptr,
              std::function<void()> onCopy = {});
    void copy();
    bool copied() const { return copied_; }
    QPushButton* button() const { return button_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void setCopied(bool copied);

    QString text_;
    std::optional<QString> label_;
    Scheduler& scheduler_;
    std::function<void()> onCopy_;
    QPushButton* button_;
    bool copied_ = false;
    Lifetime<CopyField> lifetime_{this};
};

class BackgroundSwatch : public QWidget {
  public:
    explicit BackgroundSwatch(Background background, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Background background_;
};

// A red dot that fades to 35 % and back every 1.8 s; steady when motion is reduced.
class RecordingDot : public QWidget {
  public:
    RecordingDot(bool reduceMotion, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {10, 10}; }
    qreal opacity() const { return opacity_; }
    bool pulsing() const { return animation_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

  private:
    bool reduceMotion_;
    qreal opacity_ = 1;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace clipmoor::kit
