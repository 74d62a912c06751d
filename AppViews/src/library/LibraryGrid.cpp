/*
 * Shows the library's takes as a scrolling grid of cards under a header with search, sort and a
 * folder button. User input goes to the model, and the model's notice comes back through
 * refresh(), which updates the header, picks the page of the stack to show, lays the cards out and
 * reports which came into view. A second subscription, to the activity monitor, only makes and
 * removes the live banner. Hovering passes from the viewport's events through eventFilter to
 * CardHover, whose callback repaints the cards.
 */
#include "AppViews/library/LibraryGrid.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

#include "AppModels/library/LibraryTexts.h"
#include "AppModels/text/SearchText.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/library/LiveBanner.h"
#include "AppViews/library/TakeCardDelegate.h"
#include "AppViews/library/TakeListModel.h"

namespace clipmoor {
namespace {

constexpr int minimumCard = 230;
constexpr int maximumCard = 340;
constexpr int columnGap = 20;
constexpr int rowGap = 24;
constexpr int padding = 24;

constexpr std::array<std::pair<LibraryModel::Sort, const char*>, 4> sortLabels{{
    {LibraryModel::Sort::newest, "Newest first"},
    {LibraryModel::Sort::oldest, "Oldest first"},
    {LibraryModel::Sort::title, "Title"},
    {LibraryModel::Sort::length, "Length"},
}};

}  // namespace

// Builds the header, the banner slot and the pages, then subscribes to the model and the activity.
// The closing refresh() and updateBanner() show the present state and must stay last, since they
// use the widgets made before them.
LibraryGrid::LibraryGrid(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      d_(std::move(dependencies)),
      title_(new QLabel(this)),
      subtitle_(new QLabel(this)),
      search_(new QLineEdit(this)),
      sort_(new QToolButton(this)),
      reveal_(new QToolButton(this)),
      bannerSlot_(new QWidget(this)),
      stack_(new QStackedWidget(this)),
      cards_(new QListView(this)),
      noResults_(new NoResultsView(this)),
      empty_(new EmptyLibraryView(d_.model.library().root(), d_.links, d_.scheduler, d_.openWelcome, this)),
      list_(new TakeListModel(d_.model, d_.thumbnails, d_.main, d_.scheduler, this)),
      delegate_(new TakeCardDelegate(*list_, this)),
      hover_(std::make_unique<CardHover>(d_.scheduler, d_.reduceMotion,
                                         [this] { cards_->viewport()->update(); })) {
    setObjectName(QStringLiteral("libraryGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: title and count on the left, search, sort and the folder on the right.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(padding, 12, padding, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("scopeTitle"));
    title_->setFont(kit::styledFont(font(), "title2", QFont::DemiBold));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName(QStringLiteral("takeCount"));
    kit::secondaryTint(subtitle_);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    search_->setPlaceholderText(QStringLiteral("Search takes and captions"));
    search_->setAccessibleName(QStringLiteral("Search takes and captions"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(220);
    QAction* magnifier = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The action starts with an empty icon. The symbol is drawn in the search field's secondary
    // text colour, so another palette needs a new picture.
    kit::onPaletteChange(search_, [this, magnifier] {
        magnifier->setIcon(kit::symbolIcon("magnifyingglass", kit::secondaryText(search_->palette())));
    });
    header->addWidget(search_);
    sort_->setText(QStringLiteral("Sort"));
    sort_->setToolTip(QStringLiteral("Sort takes"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    kit::showSymbolIcon(sort_, "arrow.up.arrow.down", kit::roleColor(QPalette::ButtonText));
    sort_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sort_->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(sort_);
    auto* order = new QActionGroup(sortMenu);
    for (const auto& [sort, label] : sortLabels) {
        QAction* action = sortMenu->addAction(QString::fromUtf8(label));
        action->setCheckable(true);
        action->setActionGroup(order);
        action->setData(static_cast<int>(sort));
        // The structured binding is copied into a capture of its own, so each entry keeps its own
        // sort after the loop has ended.
        QObject::connect(action, &QAction::triggered, this, [this, sort = sort] { d_.model.setSort(sort); });
    }
    // The check marks are read from the model whenever the menu opens, so the menu needs no update
    // when the sort changes while it is closed.
    QObject::connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        for (QAction* action : sortMenu->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(d_.model.sort()));
    });
    sort_->setMenu(sortMenu);
    header->addWidget(sort_);
    reveal_->setText(QStringLiteral("Open Containing Folder"));
    reveal_->setToolTip(QStringLiteral("Open the library folder in the file manager"));
    reveal_->setAccessibleName(QStringLiteral("Open Containing Folder"));
    kit::showSymbolIcon(reveal_, "folder", kit::roleColor(QPalette::ButtonText));
    reveal_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QObject::connect(reveal_, &QToolButton::clicked, this,
                     [this] { d_.revealer.reveal(d_.model.library().root()); });
    header->addWidget(reveal_);
    column->addLayout(header);

    auto* bannerRow = new QVBoxLayout(bannerSlot_);
    bannerRow->setContentsMargins(padding, 12, padding, 0);
    column->addWidget(bannerSlot_);
    // Hidden until a take is being filmed, so the slot's top margin leaves no gap above the cards.
    bannerSlot_->hide();

    cards_->setObjectName(QStringLiteral("takeCards"));
    cards_->setAccessibleName(QStringLiteral("Takes"));
    cards_->setViewMode(QListView::IconMode);
    cards_->setFlow(QListView::LeftToRight);
    cards_->setWrapping(true);
    cards_->setResizeMode(QListView::Adjust);
    cards_->setMovement(QListView::Static);
    // Lets the view measure one card and use that size for the rest. It holds only while the
    // delegate gives every row the same size.
    cards_->setUniformItemSizes(true);
    // A click opens a take instead of selecting it, so no card keeps a selected look.
    cards_->setSelectionMode(QAbstractItemView::NoSelection);
    cards_->setFrameShape(QFrame::NoFrame);
    cards_->setMouseTracking(true);
    cards_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cards_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cards_->setContextMenuPolicy(Qt::CustomContextMenu);
    cards_->viewport()->setAttribute(Qt::WA_Hover);
    cards_->viewport()->setAutoFillBackground(false);
    // The sheet's padding, not setContentsMargins, which a styled widget's polish sets back to the
    // sheet's box. The first column then starts where the title does: each card is centred in a
    // cell half a gap wider on each side.
    cards_->setStyleSheet(
        QStringLiteral("QListView { background: transparent; padding-left: %1px; padding-top: %2px; }")
            .arg(padding - columnGap / 2)
            .arg(padding - rowGap / 2));
    cards_->setModel(list_);
    cards_->setItemDelegate(delegate_);
    delegate_->setHover(hover_.get());
    // Resize and hover events arrive at the viewport, not at the list view itself, so the filter
    // has to sit there.
    cards_->viewport()->installEventFilter(this);
    QObject::connect(cards_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const LibraryItem* item = list_->itemAt(index.row()))
            d_.open(item->log.takeId);
    });
    // Covers opening from the keyboard, with the same lookup as a click: a row without an item
    // opens nothing.
    QObject::connect(cards_, &QListView::activated, this, [this](const QModelIndex& index) {
        if (const LibraryItem* item = list_->itemAt(index.row()))
            d_.open(item->log.takeId);
    });
    QObject::connect(cards_, &QListView::customContextMenuRequested, this, &LibraryGrid::showMenu);
    QObject::connect(cards_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { followScroll(); });

    loading_ = new LibraryLoadingView(d_.model.library().root(), d_.scheduler, this);
    for (QWidget* page : std::initializer_list<QWidget*>{loading_, cards_, noResults_, empty_})
        stack_->addWidget(page);
    column->addWidget(stack_, 1);

    // Typing changes only the model's search. The cards follow when the model notifies its
    // observers and refresh() runs.
    QObject::connect(search_, &QLineEdit::textChanged, this,
                     [this](const QString& text) { d_.model.setSearch(text.toStdString()); });
    modelSubscription_ = d_.model.observe([this] { refresh(); });
    activitySubscription_ = d_.activity.observe([this] { updateBanner(); });
    refresh();
    updateBanner();
}

LibraryGrid::~LibraryGrid() = default;

// Names the page on show with a fixed word. Once the first load is over loading_ is null, which no
// current page equals, so the first test then fails.
QString LibraryGrid::state() const {
    QWidget* shown = stack_->currentWidget();
    if (shown == loading_)
        return QStringLiteral("loading");
    if (shown == cards_)
        return QStringLiteral("cards");
    if (shown == noResults_)
        return QStringLiteral("noResults");
    return QStringLiteral("empty");
}

void LibraryGrid::refresh() {
    // Comes first: the row count read below, which decides the subtitle and the page, is the
    // refreshed list's.
    list_->refresh();
    const LibraryModel& model = d_.model;
    // Another scope puts every card on screen anew: each in view tries a failed frame again.
    if (!(model.scope() == shownScope_)) {
        shownScope_ = model.scope();
        inView_.clear();
    }
    const auto visible = list_->rowCount();
    title_->setText(QString::fromStdString(model.scopeTitle()));
    subtitle_->setText(QString::fromStdString(takeCountText(visible)));
    sort_->setEnabled(!model.items().empty());
    // Writes the field only when the search was changed from elsewhere. Setting the text puts the
    // cursor at its end, which would disturb someone typing in the middle of a word.
    if (search_->text().toStdString() != model.search())
        search_->setText(QString::fromStdString(model.search()));
    // The order of these tests matters. Before the load ends, having no items says nothing about
    // the library, so loading is tested first. After that, no items at all means an empty library,
    // while items without visible rows mean that the scope or the search left none.
    if (!model.loaded()) {
        stack_->setCurrentWidget(loading_);
    } else if (model.items().empty()) {
        stack_->setCurrentWidget(empty_);
    } else if (visible == 0) {
        noResults_->setSearch(QString::fromStdString(searchTrimmed(model.search())));
        stack_->setCurrentWidget(noResults_);
    } else {
        stack_->setCurrentWidget(cards_);
    }
    // The loading view shows only during the first load.
    if (model.loaded() && loading_) {
        // Another page has already been made current above, so taking this one out changes nothing
        // on screen. The null pointer keeps later refreshes away from the deleted view.
        stack_->removeWidget(loading_);
        loading_->deleteLater();
        loading_ = nullptr;
    }
    // The layout comes before followScroll(), which reads the cards' rectangles to tell which are
    // in view.
    layOutCards();
    followScroll();
}

// Makes the banner when filming starts and drops it when filming ends. A null banner_ means none
// is shown, so further notices in the same state change nothing.
void LibraryGrid::updateBanner() {
    const bool filming = d_.activity.takeTitle().has_value();
    if (filming && !banner_) {
        banner_ = new LiveBanner(
            d_.activity, d_.main, d_.reduceMotion,
            [this] { d_.model.setScope(LibraryModel::ActivityPage{}); }, bannerSlot_);
        bannerSlot_->layout()->addWidget(banner_);
        bannerSlot_->show();
    } else if (!filming && banner_) {
        bannerSlot_->hide();
        // The banner observes the same monitor and may be among those being notified right now. It
        // therefore stays alive until control is back in the event loop.
        banner_->deleteLater();
        banner_ = nullptr;
    }
}

void LibraryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutCards();
}

void LibraryGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from the editor (where an export may have been written) or a window shown again.
    list_->askAgain();
    cards_->viewport()->update();
}

// Works out which takes are in view and reports those that were not at the last call. With a and b
// in view before and b and c now, only c is reported; a is reported again if it is scrolled back.
void LibraryGrid::followScroll() {
    std::set<std::string> now;
    const QRect shown = cards_->viewport()->rect();
    for (int row = 0; row < list_->rowCount(); ++row) {
        const QRect card = cards_->visualRect(list_->index(row));
        // Cards are laid out row by row: past the viewport's bottom none is in view.
        if (card.top() > shown.bottom())
            break;
        // Cards above the viewport are passed over without ending the loop, as later rows may
        // still be in view.
        if (!card.intersects(shown))
            continue;
        const std::string& id = list_->itemAt(row)->log.takeId;
        if (!inView_.contains(id))
            list_->cameIntoView(id);
        now.insert(id);
    }
    inView_ = std::move(now);
}

// Watches the viewport without taking anything from it: every event goes on to the base class, so
// the view still handles its own resizing and hovering.
bool LibraryGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cards_->viewport()) {
        switch (event->type()) {
            case QEvent::Resize:
                layOutCards();
                break;
            case QEvent::HoverEnter:
            case QEvent::HoverMove: {
                // Between cards indexAt gives an invalid index, whose row is -1. The missing item
                // then becomes an empty id, which CardHover takes as no card hovered, so the last
                // card fades out.
                const LibraryItem* item = list_->itemAt(
                    cards_->indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()).row());
                hover_->setHovered(item ? item->log.takeId : std::string());
                break;
            }
            case QEvent::HoverLeave:
            case QEvent::Leave:
                hover_->setHovered({});
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryGrid::layOutCards() {
    // As many columns of 230 to 340 points as fit, 20 apart, inside 24 points of padding, beside the
    // scroll bar only while there is something to scroll. The columns follow the viewport, which
    // narrows when the bar comes: a change of the bar lays the cards out again (see eventFilter).
    const int available = std::max(minimumCard, cards_->viewport()->width() - 2 * padding);
    // n columns need n cards but only n - 1 gaps, hence the gap added to the dividend. A viewport
    // 1000 wide leaves 952: (952 + 20) / 250 gives 3 columns, each (952 - 40) / 3 = 304 wide, in
    // cells of 324.
    const int columns = std::max(1, (available + columnGap) / (minimumCard + columnGap));
    const int width = std::min(maximumCard, (available - columnGap * (columns - 1)) / columns);
    delegate_->setCardWidth(width);
    // The gaps are part of the grid cell below, so any spacing here would be added to them.
    cards_->setSpacing(0);
    const QSize grid(width + columnGap, delegate_->cardHeight(font()) + rowGap);
    // A new grid size lays the view out again, which can bring or remove the scroll bar, and that
    // resize leads back here. Skipping an equal size lets the round end.
    if (cards_->gridSize() != grid)
        cards_->setGridSize(grid);
}

void LibraryGrid::showMenu(const QPoint& at) {
    const QModelIndex index = cards_->indexAt(at);
    const LibraryItem* item = list_->itemAt(index.row());
    if (!item)
        return;
    QMenu menu(this);
    // The id and the folder are copied because exec() runs an event loop of its own: the model may
    // refresh while the menu is open, and the item pointer may then no longer hold.
    const std::string id = item->log.takeId;
    std::filesystem::path folder;
    // If the directory can't be worked out, folder stays empty. The menu still opens, and its
    // folder entry then does nothing.
    try {
        folder = item->takeDirectory(d_.model.library());
    } catch (const std::exception&) {
    }
    menu.addAction(QStringLiteral("Open"), this, [this, id] { d_.open(id); });
    menu.addAction(QStringLiteral("Open Containing Folder"), this, [this, folder] {
        if (!folder.empty())
            d_.revealer.reveal(folder);
    });
    // The request's position is in the viewport's coordinates, as for indexAt above, so it is the
    // viewport that maps it to the screen.
    menu.exec(cards_->viewport()->mapToGlobal(at));
}

}  // namespace clipmoor
