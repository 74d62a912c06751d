#pragma once
// The small pieces the activity, welcome and settings windows are built from: labels in the kit's
// text styles (always plain text, since some of it comes from an agent) and the rounded card a
// group of rows sits on. Main thread.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

namespace clipmoor::panels {

struct LabelStyle {
    // A kit text style ("caption", "callout", "headline", "title2"), or none for the body font.
    const char* style = nullptr;
    int weight = QFont::Normal;
    bool secondary = false;
    bool wrap = false;
};

QLabel* label(const QString& text, QWidget* parent, LabelStyle style = {});
QString text(std::string_view utf8);
// Agent text on one line of a menu or a button: "&" shown as itself, cut with "…" past `limit` characters.
QString menuText(const QString& text, int limit = 60);

// A rounded panel filled with a faint tone of the window text, or with a colour of its own.
class Card : public QWidget {
  public:
    explicit Card(qreal radius, QWidget* parent = nullptr);
    void setFill(QColor fill);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    qreal radius_;
    QColor fill_;
};

// A thin horizontal line, inset from the leading edge.
QWidget* divider(QWidget* parent, int inset = 0);

}  // namespace clipmoor::panels
