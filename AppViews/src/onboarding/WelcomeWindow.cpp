/*
 * Runs the first-run dialog, a fixed-size window that walks the user through the onboarding steps.
 * The Onboarding model decides which step is current and which buttons show; the buttons only call
 * its back(), skip() and advance(). A change in the model comes back through the subscription to
 * draw(), which throws the old step's widgets away and builds new ones. A painted row of capsules
 * shows the progress. The model reaches telemetry, the stored defaults and the window's own
 * close() through callbacks bundled when the window is constructed.
 */
#include "AppViews/onboarding/WelcomeWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <algorithm>

#include "AppViews/activity/PanelParts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/kit/SegmentedControl.h"
#include "AppViews/onboarding/AgentSetupViews.h"
#include "AppViews/onboarding/PermissionListView.h"

namespace clipmoor {
namespace {

using panels::LabelStyle;

// Both the diameter of a narrow capsule and the height of the row.
constexpr int capsuleHeight = 8;
constexpr int capsuleWide = 28;
constexpr int capsuleGap = 8;
// The steps' side padding, and the widest the welcome step's feature list grows.
constexpr int contentInset = 44;
constexpr int featuresWidth = 460;

// Bundles what the onboarding model needs from outside. The lambdas hold telemetry and the window
// by reference, so both have to outlive the model; the window does, as it owns the model. It is
// called while the window is still being constructed, which works because the reference is only
// stored here and first used when the model closes the window.
Onboarding::Environment onboardingEnvironment(WindowServices& services, QDialog& window) {
    Telemetry& telemetry = services.telemetry;
    return Onboarding::Environment{
        .defaults = services.defaults,
        .track =
            [&telemetry](OnboardingStep step, std::string_view action, bool isFirst) {
                // The action arrives as a view, so it is copied into a string for the event.
                telemetry.track(TelemetryEvent::onboardingStep(std::string(json::toString(step)),
                                                               std::string(action), isFirst));
            },
        .markFirst = services.markFirst,
        .close = [&window] { window.close(); },
    };
}

// A symbol beside a title and its text; the symbol only where the kit draws it.
QWidget* feature(std::string_view symbol, const QString& title, const QString& text, QWidget* parent) {
    // Everything hangs off the row, which belongs to parent, so the caller only has to place the
    // returned widget in a layout.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* icon = new QLabel(row);
    // The width is kept even when no symbol is drawn, so the titles of several features stay in
    // line.
    icon->setFixedWidth(30);
    if (kit::hasSymbol(symbol))
        icon->setPixmap(kit::symbolPixmap(symbol, kit::brandViolet(), 22, row->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(panels::label(title, row, LabelStyle{.style = "headline"}));
    column->addWidget(panels::label(text, row, LabelStyle{.secondary = true, .wrap = true}));
    // The stretch gives the text column the rest of the row, which is the width its text wraps at.
    layout->addLayout(column, 1);
    return row;
}

}  // namespace

// The size can be fixed once, because one capsule is wide whichever step is current and the total
// never changes. Calling the virtual sizeHint() here reaches this class's own version.
StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stepIndicator"));
    setFixedSize(sizeHint());
}

// One wide capsule, then a gap and a narrow one for each further step. Three steps would give 28 +
// 2 * (8 + 8) = 60 wide and 8 high.
QSize StepIndicator::sizeHint() const {
    const int count = static_cast<int>(Onboarding::steps.size());
    return {capsuleWide + (count - 1) * (capsuleHeight + capsuleGap), capsuleHeight};
}

// The capsules are only painted, so the label is what a screen reader gets to know of the
// progress.
void StepIndicator::setCurrent(OnboardingStep step, const QString& label) {
    current_ = step;
    setAccessibleName(label);
    update();
}

// Walks the steps from left to right with x as the left edge of the next capsule. With three steps
// and the second current, the capsules start at 0, 16 and 52 and are 8, 28 and 8 wide, ending at
// 60 as sizeHint() promises.
void StepIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal x = 0;
    for (OnboardingStep step : Onboarding::steps) {
        const qreal width = step == current_ ? capsuleWide : capsuleHeight;
        QColor fill = kit::brandViolet();
        // Steps up to and including the current one are violet, later ones pale. The comparison is
        // of enum values, so OnboardingStep has to be declared in the same order as
        // Onboarding::steps.
        if (static_cast<int>(step) > static_cast<int>(current_)) {
            fill = kit::secondaryText(palette());
            fill.setAlphaF(0.25f);
        }
        painter.setBrush(fill);
        // A radius of half the height rounds the ends fully, so a narrow capsule comes out as a
        // circle.
        painter.drawRoundedRect(QRectF(x, 0, width, capsuleHeight), capsuleHeight / 2.0, capsuleHeight / 2.0);
        x += width + capsuleGap;
    }
}

// Builds the frame that stays for the window's whole life: indicator, content area, divider and
// button bar. The steps themselves come and go in contentHolder_, which starts empty and is filled
// by the draw() at the end.
WelcomeWindow::WelcomeWindow(WindowServices& services, QString displayName, QWidget* parent)
    : QDialog(parent),
      services_(services),
      onboarding_(onboardingEnvironment(services, *this)),
      indicator_(new StepIndicator(this)),
      contentHolder_(new QVBoxLayout),
      back_(new QPushButton(QStringLiteral("Back"), this)),
      skip_(new QPushButton(QStringLiteral("Skip"), this)),
      main_(new QPushButton(this)) {
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(QStringLiteral("Welcome to ") + displayName);
    // Closing deletes the window, so it has to be created with new, and whoever keeps a pointer to
    // it must expect it to go.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(fixedWidth, fixedHeight);
    setSizeGripEnabled(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    contentHolder_->setContentsMargins(contentInset, 26, contentInset, 0);
    // The stretch hands spare height to the content, which keeps the button bar at the bottom
    // whatever a step needs.
    column->addLayout(contentHolder_, 1);
    column->addWidget(panels::divider(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 14);
    // The column above lays its rows out without gaps; the buttons keep theirs.
    bar->setSpacing(kit::buttonSpacing);
    back_->setObjectName(QStringLiteral("back"));
    // Push buttons in a dialog are auto-default and would take over Enter once focused. With that
    // off here and on Skip, Enter stays with the main button.
    back_->setAutoDefault(false);
    back_->setToolTip(QStringLiteral("Back (Ctrl+Left)"));
    skip_->setObjectName(QStringLiteral("skip"));
    skip_->setAutoDefault(false);
    skip_->setToolTip(QStringLiteral("You can finish this later from Help \u2192 Welcome to Clipmoor"));
    main_->setObjectName(QStringLiteral("mainButton"));
    main_->setDefault(true);
    kit::setProminent(main_, true);
    bar->addWidget(back_);
    bar->addStretch();
    bar->addWidget(skip_);
    bar->addWidget(main_);
    column->addLayout(bar);

    QObject::connect(back_, &QPushButton::clicked, this, [this] { onboarding_.back(); });
    QObject::connect(skip_, &QPushButton::clicked, this, [this] { onboarding_.skip(); });
    QObject::connect(main_, &QPushButton::clicked, this, [this] { onboarding_.advance(); });
    // The shortcut goes through the button's click, so key and mouse take the same path into the
    // model.
    auto* backKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    QObject::connect(backKey, &QShortcut::activated, this, [this] {
        // click() also works on a hidden button, so without this test the key would go back on a
        // step that offers no Back.
        if (back_->isVisible())
            back_->click();
    });
    // From here on a change in the model redraws the window; the call below puts up the first step
    // without waiting for one.
    subscription_ = onboarding_.observe([this] { draw(); });
    draw();
}

void WelcomeWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first showing is the view of the opening step; later ones (after a minimise) are not.
    if (!reportedShown_) {
        // Set before the call, so a show event that arrived while shown() runs would not report a
        // second time.
        reportedShown_ = true;
        onboarding_.shown();
    }
}

// Brings the window in line with the model: first the fixed parts, then the step's content,
// rebuilt from scratch on every call. State that should survive a redraw therefore belongs in the
// model or a service, not in a step's widgets.
void WelcomeWindow::draw() {
    const OnboardingStep step = onboarding_.step();
    indicator_->setCurrent(step, QString::fromStdString(onboarding_.indicatorLabel()));
    back_->setVisible(onboarding_.showsBack());
    skip_->setVisible(onboarding_.showsSkip());
    main_->setText(panels::text(onboarding_.mainButtonTitle()));
    // Claimed again on each draw, so Enter presses this button whichever step came before.
    main_->setDefault(true);

    // At once, with the agent model its views observe; no button of a step's content moves steps.
    delete content_;
    // Second, because the command field of the agent step refers to this model; the other order
    // would leave a live widget with a dangling reference. It stays null until makeAgentStep()
    // makes a new one.
    agent_.reset();
    // Whatever is neither welcome nor agent gets the permissions content, so a new step needs a
    // branch of its own here.
    content_ = step == OnboardingStep::welcome ? makeWelcomeStep()
               : step == OnboardingStep::agent ? makeAgentStep()
                                               : makePermissionsStep();
    content_->setObjectName(QStringLiteral("step-") + panels::text(json::toString(step)));
    // Deleting the old widget also took it out of this layout, so the new step is its sole item.
    contentHolder_->addWidget(content_, 1);
    // The focus may have been inside the deleted content; from here Enter or Space moves on at
    // once.
    main_->setFocus();
}

// Builds fixed content that observes no model, so nothing in it needs tidying up when draw()
// deletes it.
QWidget* WelcomeWindow::makeWelcomeStep() {
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    auto* icon = new QLabel(step);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(kit::appIcon().pixmap(96, 96));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto* title = panels::label(QStringLiteral("Welcome to Clipmoor"), step,
                                LabelStyle{.style = "title2", .weight = QFont::DemiBold});
    // Enlarges a copy of the font the label already has, so its family and weight carry over: a 20
    // point title would become 26.
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.3);
    title->setFont(large);
    title->setAlignment(Qt::AlignHCenter);
    heading->addWidget(title);
    auto* subtitle =
        panels::label(QStringLiteral("Polished demo videos of your app, filmed by your coding agent."), step,
                      LabelStyle{.style = "headline", .secondary = true, .wrap = true});
    subtitle->setAlignment(Qt::AlignHCenter);
    heading->addWidget(subtitle);
    column->addLayout(heading);
    // At its full width the features' texts wrap to the lines they need, and the step's column
    // gives each its height at that width.
    auto* features = new QWidget(step);
    // Two insets of 44 take 88 off the window's width; the list gets what remains, but no more
    // than 460.
    features->setFixedWidth(std::min(featuresWidth, fixedWidth - 2 * contentInset));
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 6, 0, 0);
    list->setSpacing(16);
    list->addWidget(
        feature("sparkles", QStringLiteral("Your agent directs"),
                QStringLiteral("It opens your iOS or desktop app, taps through the flow and writes the "
                               "captions."),
                features));
    list->addWidget(
        feature("film", QStringLiteral("Clipmoor films and edits"),
                QStringLiteral("Smooth zooms on every tap, smart pacing, captions, frames and backgrounds."),
                features));
    list->addWidget(
        feature("square.and.arrow.up", QStringLiteral("You review and export"),
                QStringLiteral("Tweak anything here, then export for the App Store, launch sites and "
                               "social."),
                features));
    auto* centred = new QHBoxLayout;
    // Equal stretches on both sides keep the fixed-width list in the middle.
    centred->addStretch();
    centred->addWidget(features);
    centred->addStretch();
    column->addLayout(centred);
    column->addStretch();
    return step;
}

// Offers two ways to connect an agent, a prompt to paste and a command per agent, with the
// connection's state at the foot. It also creates agent_, which lives as long as this content
// does.
QWidget* WelcomeWindow::makeAgentStep() {
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(18);
    column->addWidget(
        stepHeader(QStringLiteral("Connect your coding agent"),
                   QStringLiteral("The easiest way: paste this into your agent. It reads the setup "
                                  "guide, connects itself and films a first demo."),
                   step));
    auto* prompt = new kit::CopyField(QString::fromStdString(agentSetup::prompt(services_.site)),
                                      QStringLiteral("agent prompt"), services_.scheduler, step);
    prompt->setObjectName(QStringLiteral("agentPrompt"));
    column->addWidget(prompt);

    auto* byHand = new QVBoxLayout;
    byHand->setSpacing(8);
    byHand->addWidget(
        panels::label(QStringLiteral("Or add Clipmoor by hand"), step, LabelStyle{.style = "headline"}));
    // Made ahead of the picker and the command field, which both read it below.
    agent_ = std::make_unique<AgentSetupModel>(services_.serverPath);
    auto* picker = new kit::SegmentedControl(step);
    picker->setObjectName(QStringLiteral("agentPicker"));
    picker->setAccessibleName(QStringLiteral("Agent"));
    for (AgentSetup agent : agentSetup::all) {
        QPushButton* segment = picker->addSegment(panels::text(agentSetup::title(agent)));
        segment->setObjectName(QStringLiteral("agent-") + panels::text(json::toString(agent)));
        // Checked before the signal is connected, so showing the model's own choice does not
        // select it again.
        segment->setChecked(agent == agent_->agent());
        // A switch toggles two segments, one off and one on; only the one turned on selects. With
        // step as the context, the connection ends when the content is deleted.
        QObject::connect(segment, &QPushButton::toggled, step, [this, agent](bool on) {
            if (on && agent_)
                agent_->select(agent);
        });
    }
    byHand->addWidget(picker, 0, Qt::AlignLeft);
    // Holds a reference to the model the picker changes, which is how a choice above reaches the
    // command shown here.
    byHand->addWidget(new AgentCommandField(*agent_, services_.scheduler, true, step));
    column->addLayout(byHand);
    // Takes the spare height, pushing the status row down to the foot of the step.
    column->addStretch();
    column->addWidget(new ConnectionStatusRow(services_.activity, services_.scheduler, step));
    return step;
}

// Leaves the requests and their state to PermissionListView, the same view the settings window
// uses, told here that it sits in onboarding.
QWidget* WelcomeWindow::makePermissionsStep() {
    auto* step = new QWidget(this);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(
        stepHeader(QStringLiteral("Allow Clipmoor to film desktop apps"),
                   QStringLiteral("Your desktop grants these once. iOS Simulator demos work without "
                                  "these; you can also grant them later, when your agent first films "
                                  "a desktop app."),
                   step));
    column->addWidget(new PermissionListView(services_, "onboarding", step));
    column->addWidget(
        panels::label(QStringLiteral("Apps that were already running when accessibility was turned "
                                     "on show Clipmoor their buttons only after a restart."),
                      step, LabelStyle{.style = "callout", .secondary = true, .wrap = true}));
    column->addStretch();
    return step;
}

}  // namespace clipmoor
