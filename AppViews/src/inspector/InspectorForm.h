#pragma once
// The pieces every inspector tab is made of: a scrolling form of titled sections with footers,
// rows that select on a click and tint while selected, switches whose titles are shown as written,
// and the tabs' own symbols. Text from the take (captions, file names) is always plain text.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AppModels/editor/ReviewModel.h"
#include "AppViews/inspector/InspectorServices.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::inspector {

// A label that never reads its text as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent);
QLabel* footerLabel(const QString& text, QWidget* parent);
// Draws the widget's text in the secondary colour.
void makeSecondary(QWidget* widget);
// A checkbox title that shows an "&" as written instead of taking it as a shortcut mark.
QString literalTitle(const std::string& text);
QCheckBox* makeSwitch(const QString& title, QWidget* parent);
// Sets a checkbox without telling its listeners (the model is the source of the value).
void setChecked(QAbstractButton* button, bool on);
// A borderless button showing one of the tabs' symbols.
QAbstractButton* symbolButton(std::string_view symbol, const QColor& color, const QString& help,
                              const QString& accessibleName, QWidget* parent);
// The same with the symbol in a colour of the button's palette, drawn again when the palette changes.
QAbstractButton* symbolButton(std::string_view symbol, kit::PaletteColor color, const QString& help,
                              const QString& accessibleName, QWidget* parent);
QIcon symbolIcon(std::string_view symbol, const QColor& color);
// The font of digits that keep their width (times, strengths).
QFont fixedDigits(const QFont& base);

struct Section {
    QFrame* frame = nullptr;
    QVBoxLayout* body = nullptr;
    QWidget* header = nullptr;
};

// The tab's scrolling form; sections stack from the top.
class InspectorForm : public QScrollArea {
  public:
    explicit InspectorForm(const QString& name, QWidget* parent);
    // A section with an optional title and footer; `headerRow` replaces the title when given.
    Section addSection(const QString& title, const QString& footer = {}, QWidget* headerRow = nullptr);
    // Where a section goes when it must sit above the others (inserted at a position).
    Section insertSection(int position, const QString& title, const QString& footer = {});
    QVBoxLayout* sections() const { return sections_; }

  private:
    QVBoxLayout* sections_;
};

// A row that a click anywhere outside its controls selects, tinted with the accent colour while
// selected.
class SelectableRow : public QFrame {
  public:
    SelectableRow(std::function<void()> onClick, QWidget* parent);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // What a click does, for assistive technology's action.
    void activate();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> onClick_;
    bool selected_ = false;
};

// Takes a widget off the form and deletes it once the event that led here is done: a row is often
// rebuilt by a click on its own button.
void retire(QWidget* widget);
// Retires every widget of a layout and deletes its items.
void clearLayout(QLayout* layout);

// The rows of a list, one per item, known by the items' identities: made again when the
// identities change (an item added, removed or replaced), else each row shows its item anew, so a
// control in use keeps its focus and its drag.
template <class Row, class Key>
class RowList {
  public:
    explicit RowList(QVBoxLayout* layout) : layout_(layout) {}

    template <class Item, class KeyOf, class Make, class Show>
    void update(const std::vector<Item>& items, KeyOf keyOf, Make make, Show show) {
        // Compared in place: a long list is checked on every change of the model.
        bool same = items.size() == keys_.size();
        for (std::size_t i = 0; same && i < items.size(); ++i)
            same = keyOf(items[i]) == keys_[i];
        if (same) {
            for (std::size_t i = 0; i < items.size(); ++i)
                show(*rows_[i], items[i]);
            return;
        }
        for (Row* row : rows_)
            retire(row);
        rows_.clear();
        keys_.clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
            Row* row = make(i, items[i], layout_->parentWidget());
            layout_->addWidget(row);
            row->show();
            rows_.push_back(row);
            keys_.push_back(keyOf(items[i]));
        }
    }
    const std::vector<Row*>& rows() const { return rows_; }

  private:
    QVBoxLayout* layout_;
    std::vector<Key> keys_;
    std::vector<Row*> rows_;
};

// The five tabs.
QWidget* makeStyleInspector(ReviewModel& model, QWidget* parent);
QWidget* makeCameraInspector(ReviewModel& model, QWidget* parent);
QWidget* makeCaptionsInspector(ReviewModel& model, QWidget* parent);
QWidget* makePacingInspector(ReviewModel& model, QWidget* parent);
QWidget* makeSoundInspector(ReviewModel& model, InspectorServices& services, QWidget* parent);

}  // namespace clipmoor::inspector
