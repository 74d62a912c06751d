/*
 * Shows the running take in one card or, when there is none, the agent's status in another, above
 * a list of recent calls. The constructor builds the widgets once, and the refresh methods then
 * fill them from the activity monitor, so no card is created or removed later. A change in the
 * monitor posts a single refresh to the main executor, which picks the card, redraws the list if
 * needed and sets the timers. Two timers cover what changes with time alone, the elapsed time and
 * the connection status, and they run only while the page is visible.
 */
#include "AppViews/activity/ActivityPage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QShortcut>
#include <cstdio>

#include "AppViews/activity/PanelParts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

using panels::LabelStyle;

// Goes through milliseconds since the epoch because QDateTime takes that form and turns it into
// local time. The short format follows the system's locale, so the same call may read 14:05 or
// 2:05 PM.
QString timeOfDay(SystemTime date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::ShortFormat);
}

// One finished call: its icon, title, detail (at most two lines) and time of day, read as one element.
QWidget* activityRow(const ActivityMonitor::Entry& entry, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("activityRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    // A success passes the colour as a function, while a failure draws its pixmap now, with the
    // warning colour and the row's pixel ratio of this moment.
    if (entry.ok)
        kit::showSymbol(icon, "checkmark.circle.fill", kit::secondaryText, 14);
    else
        icon->setPixmap(
            kit::symbolPixmap("exclamationmark.triangle.fill", kit::warning(), 14, row->devicePixelRatioF()));
    // One fixed width for both symbols, so the titles of all rows start at the same place.
    icon->setFixedWidth(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    const QString title = panels::text(ActivityMonitor::toolTitle(entry.tool));
    column->addWidget(panels::label(title, row));
    QString accessible = title;
    // The detail is optional. Without one the row shows only title and time, and the accessible
    // name stays the bare title.
    if (entry.detail) {
        auto* detail =
            panels::label(panels::text(*entry.detail), row, LabelStyle{.style = "callout", .wrap = true});
        detail->setObjectName(QStringLiteral("activityDetail"));
        // Copies the flag into the function instead of referring to the entry, which belongs to
        // the monitor's log and need not live as long as the label.
        kit::tint(detail, QPalette::WindowText, [ok = entry.ok](const QPalette& palette) {
            return ok ? kit::secondaryText(palette) : kit::warningText(palette);
        });
        // Two lines at most: a long detail is cut, the whole of it stays in the tooltip.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        detail->setToolTip(detail->text());
        column->addWidget(detail);
        accessible += QStringLiteral(", ") + detail->text();
    }
    // The stretch of 1 gives the text column the spare width, which pushes the time to the
    // trailing edge.
    layout->addLayout(column, 1);
    auto* time = panels::label(timeOfDay(entry.date), row, LabelStyle{.style = "caption", .secondary = true});
    layout->addWidget(time, 0, Qt::AlignTop);
    // Says the failure in words, since the icon and colour alone carry it on screen. A failed call
    // titled "Click" with the detail "No window" reads "Click, No window, failed".
    row->setAccessibleName(accessible + (entry.ok ? QString() : QStringLiteral(", failed")));
    return row;
}

// Sets default, auto-default and prominent look together, so a button that loses its emphasis
// loses all three. refreshIdle calls it for both buttons on every run, with opposite values.
QPushButton* prominent(QPushButton* button, bool on) {
    button->setDefault(on);
    button->setAutoDefault(on);
    kit::setProminent(button, on);
    return button;
}

}  // namespace

// Formats as minutes and seconds, with hours in front from 3600 seconds on: 65 gives 1:05 and 3725
// gives 1:02:05. The leading number is not padded, and hours keep counting past 24.
std::string elapsedText(std::chrono::seconds elapsed) {
    // A start time later than now, as after a clock change, gives a negative span and shows as
    // 0:00.
    const long long total = std::max<long long>(0, elapsed.count());
    // Room enough for any input: the largest count gives 16 digits of hours, which with minutes,
    // seconds and the closing null take 23 bytes.
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

// The order matters: the build methods create the widgets that refresh writes to, so they run
// before the subscription and the first refresh. That first refresh starts no timer while the page
// is still hidden; showEvent does it later.
ActivityPage::ActivityPage(ActivityMonitor& activity, MainExecutor& main, Scheduler& scheduler,
                           bool reduceMotion, Actions actions, QWidget* parent)
    : QWidget(parent),
      activity_(activity),
      main_(main),
      scheduler_(scheduler),
      actions_(std::move(actions)),
      idleTimer_(scheduler),
      elapsedTimer_(scheduler) {
    setAccessibleName(QStringLiteral("Activity"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildTitles(outer);
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the scroll area's width, without which the centring below would have
    // no spare width to share out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(28, 28, 28, 28);
    auto* columnHolder = new QWidget(content);
    columnHolder->setMaximumWidth(720);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // The column's factor of 100 against 0 for the two stretches gives it all the width up to its
    // limit of 720, and the rest is split evenly. In a viewport 1000 wide, the margins leave 944,
    // so about 112 stays free on each side.
    centring->addStretch();
    centring->addWidget(columnHolder, 100);
    centring->addStretch();
    scroll->setWidget(content);

    liveCard_ = new panels::Card(16, columnHolder);
    buildLiveCard(reduceMotion);
    idleCard_ = new panels::Card(16, columnHolder);
    buildIdleCard();
    recent_ = new QWidget(columnHolder);
    buildRecent();
    column->addWidget(liveCard_);
    column->addWidget(idleCard_);
    column->addWidget(recent_);
    column->addStretch();

    subscription_ = activity_.observe([this] { scheduleRefresh(); });
    refresh();
    // A connected agent's dot is the brand colour of the window's palette: again when that changes.
    kit::onPaletteChange(statusDot_, [this] { refreshIdle(); });
}

// The page's title and subtitle stand where the library's scope title and count stand, so switching
// between the two pages leaves the heading in place.
void ActivityPage::buildTitles(QVBoxLayout* outer) {
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(24, 12, 24, 8);
    titles->setSpacing(0);
    auto* title = panels::label(QStringLiteral("Activity"), this,
                                LabelStyle{.style = "title2", .weight = QFont::DemiBold});
    title->setObjectName(QStringLiteral("pageTitle"));
    titles->addWidget(title);
    subtitle_ = panels::label({}, this, LabelStyle{.secondary = true});
    subtitle_->setObjectName(QStringLiteral("pageSubtitle"));
    // An empty subtitle keeps its line, so the cards do not move when a take starts.
    subtitle_->setMinimumHeight(subtitle_->fontMetrics().height());
    titles->addWidget(subtitle_);
    outer->addLayout(titles);
}

// Creates the labels empty; refreshLive and refreshElapsed write their texts once a take runs.
// Only the recording dot needs the motion setting, so it is passed on and not kept.
void ActivityPage::buildLiveCard(bool reduceMotion) {
    liveCard_->setObjectName(QStringLiteral("liveTakeCard"));
    auto* column = new QVBoxLayout(liveCard_);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new kit::RecordingDot(reduceMotion, liveCard_));
    auto* recording = panels::label(QStringLiteral("Recording"), liveCard_,
                                    LabelStyle{.style = "callout", .weight = QFont::DemiBold});
    // Changes one colour in a copy of the label's own palette, leaving its other colours as they
    // were.
    QPalette red = recording->palette();
    red.setColor(QPalette::WindowText, kit::recording());
    recording->setPalette(red);
    header->addWidget(recording);
    header->addStretch();
    elapsed_ = panels::label({}, liveCard_, LabelStyle{.style = "headline", .weight = QFont::Medium});
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    elapsed_->setAccessibleName(QStringLiteral("Elapsed time"));
    header->addWidget(elapsed_);
    column->addLayout(header);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    takeTitle_ =
        panels::label({}, liveCard_, LabelStyle{.style = "title2", .weight = QFont::DemiBold, .wrap = true});
    takeTitle_->setObjectName(QStringLiteral("liveTakeTitle"));
    appName_ = panels::label({}, liveCard_, LabelStyle{.secondary = true});
    appName_->setObjectName(QStringLiteral("liveAppName"));
    titleBlock->addWidget(takeTitle_);
    titleBlock->addWidget(appName_);
    column->addLayout(titleBlock);

    auto* stepBlock = new QVBoxLayout;
    stepBlock->setSpacing(6);
    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(6);
    stepNumber_ = panels::label({}, liveCard_,
                                LabelStyle{.style = "caption", .weight = QFont::DemiBold, .secondary = true});
    stepNumber_->setObjectName(QStringLiteral("stepNumber"));
    spinner_ = new QProgressBar(liveCard_);
    spinner_->setObjectName(QStringLiteral("toolSpinner"));
    spinner_->setAccessibleName(QStringLiteral("Working"));
    // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage, as a tool
    // call reports no progress here.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(36, 6);
    stepRow->addWidget(stepNumber_);
    stepRow->addWidget(spinner_);
    stepRow->addStretch();
    stepBlock->addLayout(stepRow);
    stepCaption_ = panels::label({}, liveCard_, LabelStyle{.style = "headline", .wrap = true});
    stepCaption_->setObjectName(QStringLiteral("stepCaption"));
    stepBlock->addWidget(stepCaption_);
    column->addLayout(stepBlock);

    column->addWidget(panels::divider(liveCard_));

    auto* footer = new QHBoxLayout;
    footer->addWidget(
        panels::label(QStringLiteral("Hands off the mouse and keyboard while the agent films."), liveCard_,
                      LabelStyle{.style = "callout", .secondary = true, .wrap = true}),
        1);
    stop_ = new QPushButton(QStringLiteral("Stop Take"), liveCard_);
    stop_->setObjectName(QStringLiteral("stopTake"));
    stop_->setAccessibleName(QStringLiteral("Stop Take"));
    stop_->setToolTip(QStringLiteral("Stop recording and save the take (Ctrl+.)"));
    stop_->setIcon(kit::symbolIcon("stop.fill", kit::recording()));
    stop_->setMinimumHeight(34);
    QPalette destructive = stop_->palette();
    destructive.setColor(QPalette::ButtonText, kit::recording());
    stop_->setPalette(destructive);
    // The click itself does not touch the button. It becomes disabled when the monitor reports
    // that it is stopping and refreshLive runs.
    QObject::connect(stop_, &QPushButton::clicked, this, [this] { stopTakeAction(activity_, main_); });
    // Ctrl+. anywhere in the page's window, while the button can be pressed.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    // The shortcut belongs to the page and not to the live card, so the handler checks that the
    // card is showing. It goes through click() to share the button's path.
    QObject::connect(shortcut, &QShortcut::activated, this, [this] {
        if (liveCard_->isVisible() && stop_->isEnabled())
            stop_->click();
    });
    footer->addWidget(stop_);
    column->addLayout(footer);
}

// Both buttons are created here, but refreshIdle decides on each run which of them are visible,
// which is prominent and what openLast_ says.
void ActivityPage::buildIdleCard() {
    idleCard_->setObjectName(QStringLiteral("idleCard"));
    auto* column = new QVBoxLayout(idleCard_);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    statusDot_ = new kit::StatusDot(Qt::gray, idleCard_);
    statusDot_->setObjectName(QStringLiteral("statusDot"));
    status->addWidget(statusDot_);
    statusText_ = panels::label({}, idleCard_, LabelStyle{.style = "headline", .weight = QFont::DemiBold});
    statusText_->setObjectName(QStringLiteral("agentStatus"));
    status->addWidget(statusText_);
    status->addStretch();
    column->addLayout(status);
    explanation_ = panels::label({}, idleCard_, LabelStyle{.secondary = true, .wrap = true});
    explanation_->setObjectName(QStringLiteral("agentExplanation"));
    column->addWidget(explanation_);
    auto* buttons = new QHBoxLayout;
    openLast_ = new QPushButton(idleCard_);
    openLast_->setObjectName(QStringLiteral("openLastTake"));
    QObject::connect(openLast_, &QPushButton::clicked, this, [this] {
        // Reads the last take at the moment of the click, so the button holds no id that could go
        // stale. With no take or no callback the click does nothing.
        if (activity_.lastTake() && actions_.openTake)
            actions_.openTake(activity_.lastTake()->id);
    });
    setUp_ = new QPushButton(QStringLiteral("Set Up an Agent\u2026"), idleCard_);
    setUp_->setObjectName(QStringLiteral("setUpAgent"));
    setUp_->setAccessibleName(setUp_->text());
    QObject::connect(setUp_, &QPushButton::clicked, this, [this] {
        if (actions_.setUp)
            actions_.setUp();
    });
    buttons->addWidget(openLast_);
    buttons->addWidget(setUp_);
    buttons->addStretch();
    column->addLayout(buttons);
}

void ActivityPage::buildRecent() {
    recent_->setObjectName(QStringLiteral("recent"));
    auto* column = new QVBoxLayout(recent_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(panels::label(QStringLiteral("Recent"), recent_, LabelStyle{.style = "headline"}));
    auto* box = new panels::Card(10, recent_);
    box->setObjectName(QStringLiteral("recentList"));
    box->setAccessibleName(QStringLiteral("Recent calls"));
    // The layout is made on the card, so refreshRecent can find the card again as the layout's
    // parent widget and use it as parent for new rows.
    rows_ = new QVBoxLayout(box);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    column->addWidget(box);
}

QString ActivityPage::subtitle() const {
    return activity_.takeTitle() ? QStringLiteral("Recording") : QString();
}

// Merges a burst of changes into one refresh: the first sets the flag and posts, and the following
// ones return at once until a refresh clears it.
void ActivityPage::scheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    main_.post(alive_.guard([](ActivityPage& page) {
        // A direct refresh, such as the one in showEvent, may have run since the post and cleared
        // the flag. The posted one then has nothing left to do.
        if (page.refreshPending_)
            page.refresh();
    }));
}

// Clears the flag first, so a change reported while the widgets are being filled posts another
// refresh and is not lost. Having a take title is what counts as recording here, and exactly one
// of the two cards is shown by it.
void ActivityPage::refresh() {
    refreshPending_ = false;
    const bool recording = activity_.takeTitle().has_value();
    subtitle_->setText(subtitle());
    liveCard_->setVisible(recording);
    idleCard_->setVisible(!recording);
    if (recording)
        refreshLive();
    else
        refreshIdle();
    refreshRecent();
    updateTimers();
}

void ActivityPage::refreshLive() {
    takeTitle_->setText(panels::text(activity_.takeTitle().value_or("")));
    appName_->setVisible(activity_.appName().has_value());
    appName_->setText(panels::text(activity_.appName().value_or("")));
    const auto& steps = activity_.steps();
    // The number is at least 1, so before the first step the card reads "STEP 1" with the
    // getting-ready text. With three steps it reads "STEP 3" and shows the third caption.
    stepNumber_->setText(
        QStringLiteral("STEP %1").arg(std::max<qsizetype>(1, static_cast<qsizetype>(steps.size()))));
    spinner_->setVisible(activity_.runningTool().has_value());
    stepCaption_->setText(steps.empty() ? QStringLiteral("Getting the app ready\u2026")
                                        : panels::text(steps.back()));
    stop_->setEnabled(!activity_.stopping());
    refreshElapsed();
}

// Called by refreshLive and each second by the timer, so a tick touches this label alone. The
// label is hidden until a start time is known. Part seconds are cut: 61.9 seconds shows as 1:01.
void ActivityPage::refreshElapsed() {
    elapsed_->setVisible(activity_.takeStartedAt().has_value());
    if (activity_.takeStartedAt())
        elapsed_->setText(panels::text(elapsedText(std::chrono::duration_cast<std::chrono::seconds>(
            scheduler_.now() - *activity_.takeStartedAt()))));
}

// The status depends on how the last call's time compares with now, so it can change without any
// event from the monitor. That is why idleTimer_ calls this too.
void ActivityPage::refreshIdle() {
    const bool connected = isAgentConnected(activity_.lastCallAt(), scheduler_.now());
    statusDot_->setColor(connected ? kit::brand(palette()) : QColor(Qt::gray));
    // Three cases in order: connected now, connected at some time before, and never connected.
    statusText_->setText(connected                  ? QStringLiteral("Agent connected")
                         : activity_.hasConnected() ? QStringLiteral("Agent idle")
                                                    : QStringLiteral("No agent connected yet"));
    explanation_->setText(
        connected
            ? QStringLiteral("Ask your agent for a demo and it shows up here live: the app, every step, and "
                             "a Stop button.")
            : QStringLiteral("Clipmoor records when your coding agent asks it to. Connect an agent once, "
                             "then ask it for a demo of your app."));
    const auto& last = activity_.lastTake();
    openLast_->setVisible(last.has_value());
    if (last) {
        const QString title =
            QStringLiteral("Open \u201C") + panels::text(last->title) + QStringLiteral("\u201D");
        // Qt takes an ampersand in a button's text as a shortcut mark, so the visible text goes
        // through menuText while the accessible name keeps the plain title.
        openLast_->setText(panels::menuText(title));
        openLast_->setAccessibleName(title);
    }
    // Opening the last take has the emphasis when there is one; otherwise setting up an agent has
    // it. Visibility is separate: a connected agent hides setUp_ either way.
    prominent(openLast_, last.has_value());
    setUp_->setVisible(!connected);
    prominent(setUp_, !last.has_value());
}

void ActivityPage::refreshRecent() {
    const auto& log = activity_.log();
    recent_->setVisible(!log.empty());
    const std::int64_t newest = log.empty() ? 0 : log.front().id;
    // The id of the entry at the front stands for the whole list, so most refreshes skip the
    // rebuild. An entry altered under the same id would not be redrawn.
    if (newest == drawnLogId_)
        return;
    drawnLogId_ = newest;
    // Taking an item out of the layout leaves its widget as a child of the card, so the widget and
    // the layout item are each deleted.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* box = rows_->parentWidget();
    for (std::size_t i = 0; i < log.size(); ++i) {
        rows_->addWidget(activityRow(log[i], box));
        // Dividers go between rows only: three entries give three rows and two dividers.
        if (i + 1 < log.size())
            rows_->addWidget(panels::divider(box, 34));
    }
}

// While the page is visible one timer runs, chosen by whether a take is on. The running() checks
// keep a refresh from restarting a timer, as frequent changes would otherwise keep pushing its
// next tick back.
void ActivityPage::updateTimers() {
    if (!isVisible()) {
        idleTimer_.stop();
        elapsedTimer_.stop();
        return;
    }
    const bool recording = activity_.takeTitle().has_value();
    if (recording && !elapsedTimer_.running())
        elapsedTimer_.start(std::chrono::seconds(1), [this] { refreshElapsed(); });
    if (!recording)
        elapsedTimer_.stop();
    if (!recording && !idleTimer_.running())
        idleTimer_.start(idleRefresh, [this] { refreshIdle(); });
    if (recording)
        idleTimer_.stop();
}

// The time-based texts stood still while the page was hidden, so they are brought up to date. Qt
// already counts the page as visible here, which lets updateTimers start the right timer.
void ActivityPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Stops only the timers. The subscription stays, so monitor changes still update the hidden
// widgets.
void ActivityPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    idleTimer_.stop();
    elapsedTimer_.stop();
}

ActivityPageFactory activityPageFactory(ActivityMonitor& activity, MainExecutor& main, Scheduler& scheduler,
                                        bool reduceMotion, std::function<void()> setUp) {
    // The monitor, executor and scheduler are captured by reference and must outlive the factory
    // and its pages. setUp is copied into each page because the factory can be called again, while
    // openTake comes with each call and is moved on.
    return [&activity, &main, &scheduler, reduceMotion, setUp = std::move(setUp)](
               QWidget* parent, std::function<void(const std::string&)> openTake) -> QWidget* {
        return new ActivityPage(activity, main, scheduler, reduceMotion,
                                ActivityPage::Actions{.openTake = std::move(openTake), .setUp = setUp},
                                parent);
    };
}

}  // namespace clipmoor
