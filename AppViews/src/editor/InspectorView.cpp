#include "AppViews/editor/InspectorView.h"

#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

#include "AppViews/inspector/InspectorPane.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

// The chosen segment is drawn in the highlight colour: its symbol takes the highlighted text's colour
// (the tab bar draws a chosen tab's icon in its "on" state).
QIcon tabIcon(std::string_view symbol, const QPalette& palette) {
    QIcon icon;
    for (int size : {12, 16, 24, 32}) {
        icon.addPixmap(kit::symbolPixmap(symbol, kit::secondaryText(palette), size), QIcon::Normal,
                       QIcon::Off);
        icon.addPixmap(kit::symbolPixmap(symbol, palette.color(QPalette::HighlightedText), size),
                       QIcon::Normal, QIcon::On);
    }
    return icon;
}

}  // namespace

InspectorView::InspectorView(ReviewModel& model, InspectorServices& services, InspectorTab tab,
                             std::function<void(InspectorTab)> chose, QWidget* parent)
    : QWidget(parent),
      model_(model),
      services_(services),
      chose_(std::move(chose)),
      tab_(tab),
      bar_(new QTabBar(this)),
      content_(new QScrollArea(this)) {
    setAccessibleName(QStringLiteral("Inspector"));
    bar_->setAccessibleName(QStringLiteral("Inspector"));
    bar_->setExpanding(true);
    bar_->setDrawBase(false);
    bar_->setUsesScrollButtons(false);
    // All five always show: a narrow column shortens the titles rather than hiding tabs.
    bar_->setElideMode(Qt::ElideRight);
    bar_->setFont(kit::styledFont(font(), "caption"));
    // Symbol and title side by side in each of five segments: small symbols leave the titles room.
    bar_->setIconSize(QSize(12, 12));
    // A segmented control: one joined row, the chosen segment in the highlight colour.
    bar_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 3px; margin: 0; border: 1px solid palette(mid); border-left: none;"
        " background: palette(button); }"
        "QTabBar::tab:first { border-left: 1px solid palette(mid); border-top-left-radius: 5px;"
        " border-bottom-left-radius: 5px; }"
        "QTabBar::tab:last { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"
        "QTabBar::tab:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    for (InspectorTab each : allInspectorTabs)
        bar_->addTab(QString::fromStdString(inspectorTabTitle(each)));
    kit::onPaletteChange(bar_, [this] {
        for (InspectorTab each : allInspectorTabs)
            bar_->setTabIcon(static_cast<int>(each), tabIcon(inspectorTabSymbol(each), bar_->palette()));
    });
    bar_->setCurrentIndex(static_cast<int>(tab_));
    content_->setWidgetResizable(true);
    content_->setFrameShape(QFrame::NoFrame);
    // The column's own background shows behind the tab's sections.
    content_->viewport()->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(14, 10, 14, 10);
    barRow->addWidget(bar_);
    column->addLayout(barRow);
    column->addWidget(content_, 1);

    QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(allInspectorTabs.size()))
            return;
        const InspectorTab chosen = allInspectorTabs[static_cast<std::size_t>(index)];
        if (chosen == tab_)
            return;
        if (chose_)
            chose_(chosen);
        setTab(chosen);
    });
    showPane();
}

void InspectorView::setTab(InspectorTab tab) {
    const int index = static_cast<int>(tab);
    if (bar_->currentIndex() != index) {
        const QSignalBlocker blocker(bar_);
        bar_->setCurrentIndex(index);
    }
    if (tab == tab_ && pane_)
        return;
    tab_ = tab;
    showPane();
}

void InspectorView::showPane() {
    // The scroll area deletes the view it held.
    pane_ = makeInspectorPane(tab_, model_, services_, nullptr);
    content_->setWidget(pane_);
}

}  // namespace clipmoor
