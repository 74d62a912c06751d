#pragma once
// The fixture's main window. Everything sits at a fixed place, so that tests know where to look:
// the green swatch at (16, 16), the controls in a column at x = 240, the list below the swatch.

#include <QDialog>
#include <QLabel>
#include <QWidget>

class FixtureWindow : public QWidget {
  public:
    static constexpr QRect swatchRect{16, 16, 200, 80};
    static constexpr QRect animationRect{16, 104, 200, 24};

    explicit FixtureWindow(bool animate);

    void openDialog();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool animate_;
    int phase_ = 0;
    QLabel* count_ = nullptr;
    QLabel* shortcut_ = nullptr;
    QDialog* dialog_ = nullptr;
};

// A small dialog of the fixture's own, with a magenta swatch at (16, 16), so that tests can tell it
// apart in a picture.
class FixtureDialog : public QDialog {
  public:
    static constexpr QRect swatchRect{16, 16, 120, 60};

    explicit FixtureDialog(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
