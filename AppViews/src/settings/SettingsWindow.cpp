/*
 * Builds the settings window: four tabs over small models for general, update, privacy and agent
 * settings. A control passes the user's change to its model, and observers held in subscriptions_
 * copy model state back into the widgets with signals blocked, so that showing a value does not
 * store it again. The helpers at the top give the pages their common look of cards, rows and
 * footers. The width is fixed, while the height follows the chosen tab and is worked out anew when
 * a layout changes.
 */
#include "AppViews/settings/SettingsWindow.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AppViews/activity/PanelParts.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/onboarding/AgentSetupViews.h"
#include "AppViews/onboarding/PermissionListView.h"

namespace clipmoor {
namespace {

using panels::LabelStyle;

// A group of the grouped form: an optional header, the rows on a card, an optional footer.
struct Section {
    QWidget* widget;
    QVBoxLayout* rows;
    // There even when no footer text was given, so a caller can add lines of its own under the
    // card.
    QVBoxLayout* footer;
};

// Appends a group to the page and hands back the layouts to fill. An empty header or footer makes
// no label. The widget starts without a parent and gets one when the page's layout takes it in.
Section section(QVBoxLayout* page, const QString& header, const QString& footer = {}) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty())
        column->addWidget(panels::label(header, widget, LabelStyle{.style = "headline"}));
    auto* card = new panels::Card(10, widget);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(14, 12, 14, 12);
    rows->setSpacing(10);
    column->addWidget(card);
    auto* footerColumn = new QVBoxLayout;
    footerColumn->setSpacing(4);
    if (!footer.isEmpty())
        footerColumn->addWidget(
            panels::label(footer, widget, LabelStyle{.style = "caption", .secondary = true, .wrap = true}));
    column->addLayout(footerColumn);
    page->addWidget(widget);
    return Section{widget, rows, footerColumn};
}

// A tab's page: only the shown tab's height counts for the window (the tab widget would ask every
// page for its height at the window's width and take the tallest).
class TabPage : public QWidget {
  public:
    using QWidget::QWidget;
    // Reports no height for a page whose vertical policy is Ignored, the mark the constructor's
    // fit puts on the tabs not chosen. The two belong together: without the mark a hidden page
    // would count again.
    int heightForWidth(int width) const override {
        return sizePolicy().verticalPolicy() == QSizePolicy::Ignored ? 0 : QWidget::heightForWidth(width);
    }
};

QVBoxLayout* pageLayout(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    return column;
}

// Returns the box unchecked and unconnected. Callers set its state first and connect afterwards,
// or block its signals, so that filling it in does not count as a click.
QCheckBox* switchRow(QVBoxLayout* rows, const QString& title, const QString& name) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    box->setAccessibleName(title);
    rows->addWidget(box);
    return box;
}

// Title on the left, an empty combo box on the right; the caller adds the items. The layouts give
// label and picker their parent once the row is added.
QComboBox* pickerRow(QVBoxLayout* rows, const QString& title, const QString& name) {
    auto* row = new QHBoxLayout;
    auto* label = panels::label(title, nullptr);
    auto* picker = new QComboBox;
    picker->setObjectName(name);
    picker->setAccessibleName(title);
    // Ties the title to the picker, so a mnemonic in it would move the focus there.
    label->setBuddy(picker);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(picker);
    rows->addLayout(row);
    return picker;
}

// The address is copied into the click handler, but services is held by reference and has to
// outlive the button. Where no openURL is set, a click does nothing.
QPushButton* linkButton(const QString& title, const std::string& address, WindowServices& services) {
    auto* link = new QPushButton(title);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(title);
    link->setToolTip(QString::fromStdString(address));
    kit::tint(link, QPalette::ButtonText, kit::roleColor(QPalette::Link));
    QObject::connect(link, &QPushButton::clicked, link, [&services, address] {
        if (services.openURL)
            services.openURL(address);
    });
    return link;
}

// Takes the action by value and keeps it in the connection, so the caller's copy may go. An empty
// function is accepted and makes the click do nothing, which lets optional callbacks be passed
// straight in.
QPushButton* button(const QString& title, const QString& name, std::function<void()> action) {
    auto* made = new QPushButton(title);
    made->setObjectName(name);
    made->setAccessibleName(title);
    QObject::connect(made, &QPushButton::clicked, made, [action = std::move(action)] {
        if (action)
            action();
    });
    return made;
}

// A plain top-level widget reads as a filler to assistive technology; the settings window reads as
// the window it is, named by its title, so a screen reader finds it and its controls.
QAccessibleInterface* settingsWindowAccessible(const QString&, QObject* object) {
    // Qt offers the factory other objects as well; null leaves those to the remaining factories.
    if (auto* window = dynamic_cast<SettingsWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

// Once, before the first window's children are made, so that its first reading has the role.
void installWindowRole() {
    // A local static is initialised on the first call only, so opening the settings again does not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(settingsWindowAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

// The models are built from d_, not from the parameter, which has been moved from by then; d_
// therefore has to be declared ahead of them in the class. Pages are made in the body, once all
// models exist.
SettingsWindow::SettingsWindow(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      d_(std::move(dependencies)),
      general_(GeneralSettings::Environment{
          .defaults = d_.services.defaults,
          .libraryRoot = d_.libraryRoot,
          .menuBarExtraChanged = d_.menuBarExtraChanged,
          .applyAppearance =
              [](std::string_view appearance) { applyAppearance(appearanceOf(std::string(appearance))); },
          .reveal = [this](const std::filesystem::path& folder) { d_.revealer.reveal(folder); },
          .openWelcome = d_.openWelcome,
      }),
      updates_(UpdateSettings::Environment{
          .updates = d_.updates, .defaults = d_.services.defaults, .bundle = d_.bundle}),
      privacy_(PrivacySettings::Environment{
          .defaults = d_.services.defaults, .usageShared = d_.usageShared, .shareUsage = d_.shareUsage}),
      agent_(d_.services.serverPath),
      tabs_(new QTabWidget(this)) {
    installWindowRole();
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    // The window deletes itself on closing, so it has to be created with new and not be kept by a
    // bare pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tabs_);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    // The order matters: a tab's index is cast to and from SettingsTab, and the icons below are
    // matched to tabs by position. A new tab has to be put at the same place in all three.
    tabs_->addTab(makeGeneral(), QStringLiteral("General"));
    tabs_->addTab(makeAgents(), QStringLiteral("Agents"));
    tabs_->addTab(makeUpdates(), QStringLiteral("Updates"));
    tabs_->addTab(makePrivacy(), QStringLiteral("Privacy"));
    // The icons are drawn in the palette's text colour, so they have to be made again when a light
    // or dark look changes it.
    kit::onPaletteChange(tabs_, [this] {
        int index = 0;
        for (const char* symbol : {"gearshape", "sparkles", "arrow.triangle.2.circlepath", "hand.raised"})
            tabs_->setTabIcon(index++, kit::symbolIcon(symbol, tabs_->palette().color(QPalette::WindowText)));
    });
    // Chosen before currentChanged is connected, so the first fit is called by hand at the end.
    tabs_->setCurrentIndex(static_cast<int>(initialSettingsTab(d_.services.defaults)));
    // The window takes the height the chosen tab needs at the fixed width; the others do not
    // stretch it.
    const auto fit = [this](int index) {
        // Marks the chosen page Preferred and the others Ignored, which TabPage turns into a
        // height of 0. The policies have to be set before the height is asked for.
        for (int i = 0; i < tabs_->count(); ++i)
            tabs_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                            i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        fitHeight();
    };
    // Set ahead of the first fit, because the wrapped texts' height is worked out for this width.
    setFixedWidth(fixedWidth);
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, fit);
    fit(tabs_->currentIndex());
}

// Lets the base class handle the event and passes its answer on unchanged; fitting the height is
// only an addition.
bool SettingsWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Rows that come or go (the permission list's, a status line) and a new look change the
    // height the tab's wrapped texts need.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

// Asks the layout how high it is at the fixed width, or takes its plain size hint when nothing in
// it depends on the width.
void SettingsWindow::fitHeight() {
    QLayout* column = layout();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(fixedWidth)
                                                   : column->totalSizeHint().height();
    // Setting a height can itself bring on a layout request and so lead back here. Leaving an
    // unchanged height alone ends that round; both limits are compared because setFixedHeight()
    // sets both. A height of 0 or less is ignored.
    if (height > 0 && (height != minimumHeight() || height != maximumHeight()))
        setFixedHeight(height);
}

SettingsWindow::~SettingsWindow() = default;

// Relies on the tabs having been added in the order of the SettingsTab values.
SettingsTab SettingsWindow::currentTab() const {
    return static_cast<SettingsTab>(tabs_->currentIndex());
}

// Builds the page for the tray icon, appearance, library folder, permissions and the way back to
// the welcome window. Only the first group follows its model; the library path is read once, while
// the page is built.
QWidget* SettingsWindow::makeGeneral() {
    auto* page = new TabPage;
    page->setObjectName(QStringLiteral("general"));
    QVBoxLayout* column = pageLayout(page);

    Section look = section(
        column, {}, QStringLiteral("The tray icon turns red while your agent films and has Stop Take."));
    QCheckBox* tray = switchRow(look.rows, QStringLiteral("Show Clipmoor in the system tray"),
                                QStringLiteral("showMenuBarExtra"));
    QComboBox* appearance = pickerRow(look.rows, QStringLiteral("Appearance"), QStringLiteral("appearance"));
    // The user sees the title, while the stored value travels along as the item's data and is what
    // gets saved.
    for (const auto& [value, title] : GeneralSettings::appearances)
        appearance->addItem(panels::text(title), panels::text(value));
    // Copies the model into both controls. Without the blockers setChecked() would emit toggled
    // and send the value straight back to the model. A stored appearance that is not in the list
    // gives -1 from findData() and shows as the first entry.
    const auto drawLook = [this, tray, appearance] {
        const QSignalBlocker trayQuiet(tray);
        const QSignalBlocker appearanceQuiet(appearance);
        tray->setChecked(general_.showMenuBarExtra());
        const int index = appearance->findData(QString::fromStdString(general_.appearance()));
        appearance->setCurrentIndex(index < 0 ? 0 : index);
    };
    drawLook();
    // The subscriptions are members, so they end before the base class deletes the child widgets,
    // and the callback is not left with dead pointers.
    subscriptions_.push_back(general_.observe(drawLook));
    // The box has already changed when this runs. If the model refuses the value, drawing again
    // puts the box back to what is really set.
    QObject::connect(tray, &QCheckBox::toggled, this, [this, drawLook](bool on) {
        if (!general_.setShowMenuBarExtra(on))
            drawLook();
    });
    // activated comes from the user's choice and not from setCurrentIndex(), so it carries real
    // decisions only. A refused one is undone as above.
    QObject::connect(appearance, &QComboBox::activated, this, [this, appearance, drawLook](int index) {
        if (!general_.setAppearance(appearance->itemData(index).toString().toStdString()))
            drawLook();
    });

    // The folder is resolved once at start and handed to every part of the app, so none follows a
    // change before the next start.
    Section library = section(column, QStringLiteral("Library"),
                              QStringLiteral("A change of the library folder takes effect when Clipmoor "
                                             "next starts."));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(panels::label(QStringLiteral("Takes are saved in"), nullptr));
    // Read-only but selectable, so the whole path can be copied however long it is.
    auto* path = new QLineEdit(QString::fromStdString(general_.libraryRoot().string()));
    path->setObjectName(QStringLiteral("libraryPath"));
    path->setAccessibleName(QStringLiteral("Takes are saved in"));
    path->setReadOnly(true);
    path->setFrame(false);
    // Shows the start of a path that is too long for the field, not its end.
    path->setCursorPosition(0);
    pathRow->addWidget(path, 1);
    library.rows->addLayout(pathRow);
    // As the doctor says it: the folder set for the library was passed over for the default one.
    if (!d_.passedOverRoot.empty()) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the folder's own
        // name would stay as it is.
        QLabel* passedOver = panels::label(
            QStringLiteral("The library folder %1 is not used: %2.")
                .arg(QString::fromStdString(d_.passedOverRoot), QString::fromStdString(d_.passedOverReason)),
            nullptr, LabelStyle{.style = "callout", .wrap = true});
        passedOver->setObjectName(QStringLiteral("libraryPassedOver"));
        kit::tint(passedOver, QPalette::WindowText, kit::warningText);
        library.rows->addWidget(passedOver);
    }
    auto* revealRow = new QHBoxLayout;
    revealRow->addWidget(button(QStringLiteral("Open Containing Folder"), QStringLiteral("revealLibrary"),
                                [this] { general_.revealLibrary(); }));
    revealRow->addStretch();
    library.rows->addLayout(revealRow);

    Section permissions =
        section(column, QStringLiteral("Permissions"),
                QStringLiteral("Needed to film desktop apps. iOS Simulator demos work without them."));
    // Drops the card's padding, so the list reaches its edges.
    permissions.rows->setContentsMargins(0, 0, 0, 0);
    permissions.rows->addWidget(new PermissionListView(d_.services, "settings"));

    Section welcome = section(column, {});
    auto* welcomeRow = new QHBoxLayout;
    // Goes through the model, which was given openWelcome at construction.
    welcomeRow->addWidget(button(QStringLiteral("Show Welcome Window\u2026"), QStringLiteral("showWelcome"),
                                 [this] { general_.showWelcome(); }));
    welcomeRow->addStretch();
    welcome.rows->addLayout(welcomeRow);
    column->addStretch();
    return page;
}

// Builds the page for connecting an agent: connection state, a prompt to paste, and the command
// for an agent picked from a list. The picker, the command field and the hint share the one agent_
// model, so a choice in the first changes the other two.
QWidget* SettingsWindow::makeAgents() {
    auto* page = new TabPage;
    page->setObjectName(QStringLiteral("agents"));
    QVBoxLayout* column = pageLayout(page);
    Section status = section(column, {});
    status.rows->setContentsMargins(0, 0, 0, 0);
    status.rows->addWidget(new ConnectionStatusRow(d_.services.activity, d_.services.scheduler));

    Section prompt =
        section(column, QStringLiteral("Easiest: paste into your agent"),
                QStringLiteral("The agent reads the setup guide, adds Clipmoor and films a first demo."));
    auto* promptField = new kit::CopyField(QString::fromStdString(agentSetup::prompt(d_.services.site)),
                                           QStringLiteral("agent prompt"), d_.services.scheduler);
    promptField->setObjectName(QStringLiteral("agentPrompt"));
    prompt.rows->addWidget(promptField);

    Section byHand = section(column, QStringLiteral("Or add the MCP server by hand"));
    QComboBox* picker = pickerRow(byHand.rows, QStringLiteral("Agent"), QStringLiteral("agentPicker"));
    for (AgentSetup agent : agentSetup::all)
        picker->addItem(panels::text(agentSetup::title(agent)));
    // Uses the enum value as a row number, so AgentSetup has to be declared in the order of
    // agentSetup::all, from which the rows were added.
    picker->setCurrentIndex(static_cast<int>(agent_.agent()));
    // Turns the row back into an agent; at() would throw for a row outside the list. Setting the
    // first row above does not get here, as activated reports user choices only.
    QObject::connect(picker, &QComboBox::activated, this, [this](int index) {
        agent_.select(agentSetup::all.at(static_cast<std::size_t>(index)));
    });
    // Keeps a reference to the window's model, unlike the welcome step, where the model is made
    // and dropped with the content.
    byHand.rows->addWidget(new AgentCommandField(agent_, d_.services.scheduler, false));
    auto* footer = new QHBoxLayout;
    auto* note = panels::label({}, nullptr, LabelStyle{.style = "caption", .secondary = true, .wrap = true});
    note->setObjectName(QStringLiteral("agentHint"));
    // The stretch gives the hint the width left beside the link, and it wraps within that.
    footer->addWidget(note, 1);
    footer->addWidget(linkButton(QStringLiteral("Setup guide"), d_.services.site.mcpSetupGuide, d_.services));
    byHand.footer->addLayout(footer);
    // The hint depends on the chosen agent, so it is set once now and again on each change of the
    // model.
    const auto drawNote = [this, note] { note->setText(panels::text(agent_.hint())); };
    drawNote();
    subscriptions_.push_back(agent_.observe(drawNote));
    column->addStretch();
    return page;
}

// Builds the page for the version, the three update switches and the manual check. What is
// checked, enabled or shown comes from updates_ through the draw function below; the handlers only
// hand the user's change over.
QWidget* SettingsWindow::makeUpdates() {
    auto* page = new TabPage;
    page->setObjectName(QStringLiteral("updates"));
    QVBoxLayout* column = pageLayout(page);
    Section updates = section(column, {});
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(panels::label(QStringLiteral("Version"), nullptr));
    versionRow->addStretch();
    auto* version = panels::label(QString::fromStdString(updates_.versionText()), nullptr);
    version->setObjectName(QStringLiteral("version"));
    version->setAccessibleName(QStringLiteral("Version ") + version->text());
    // Lets the version be selected and copied, for example into a report.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(version);
    updates.rows->addLayout(versionRow);
    QCheckBox* automatic = switchRow(updates.rows, QStringLiteral("Check for updates automatically"),
                                     QStringLiteral("automaticChecks"));
    QCheckBox* install = switchRow(updates.rows, QStringLiteral("Download and install updates automatically"),
                                   QStringLiteral("automaticInstall"));
    QCheckBox* beta =
        switchRow(updates.rows, QStringLiteral("Receive beta updates"), QStringLiteral("betaUpdates"));
    auto* checkRow = new QHBoxLayout;
    QPushButton* check = button(QStringLiteral("Check for Updates\u2026"), QStringLiteral("checkForUpdates"),
                                [this] { updates_.checkForUpdates(); });
    checkRow->addWidget(check);
    checkRow->addStretch();
    checkRow->addWidget(linkButton(QStringLiteral("What's new"), d_.services.site.changelog, d_.services));
    updates.rows->addLayout(checkRow);
    auto* status =
        panels::label({}, nullptr, LabelStyle{.style = "caption", .secondary = true, .wrap = true});
    status->setObjectName(QStringLiteral("updateStatus"));
    auto* note = panels::label({}, nullptr, LabelStyle{.style = "caption", .secondary = true, .wrap = true});
    note->setObjectName(QStringLiteral("updateNote"));
    updates.footer->addWidget(status);
    updates.footer->addWidget(note);

    // Redraws the whole group from the model, since one setting can affect another control:
    // whether installing can be switched is the model's answer, not worked out here.
    const auto draw = [this, automatic, install, beta, check, status, note] {
        // All three are silenced for the length of the call; otherwise setChecked() would run the
        // handlers below, which write to the model while it is being shown.
        const QSignalBlocker a(automatic), i(install), b(beta);
        automatic->setChecked(updates_.automatic());
        install->setChecked(updates_.install());
        install->setEnabled(updates_.installEnabled());
        beta->setChecked(updates_.beta());
        check->setEnabled(updates_.canCheckForUpdates());
        const auto line = updates_.statusLine();
        // With nothing to report the line is hidden and takes no space. Its coming or going
        // changes the layout, and event() then fits the window's height.
        status->setVisible(line.has_value());
        status->setText(panels::text(line.value_or("")));
        note->setText(panels::text(updates_.note()));
    };
    // Drawn before the switches are connected, so the first state is not taken for a change by the
    // user.
    draw();
    subscriptions_.push_back(updates_.observe(draw));
    QObject::connect(automatic, &QCheckBox::toggled, this, [this](bool on) { updates_.setAutomatic(on); });
    QObject::connect(install, &QCheckBox::toggled, this, [this](bool on) { updates_.setInstall(on); });
    QObject::connect(beta, &QCheckBox::toggled, this, [this](bool on) { updates_.setBeta(on); });
    column->addStretch();
    return page;
}

// Builds the page for usage sharing, the agent feedback mode and the support links. The feedback
// group follows privacy_, while the sharing switch is read once and afterwards only written.
QWidget* SettingsWindow::makePrivacy() {
    auto* page = new TabPage;
    page->setObjectName(QStringLiteral("privacy"));
    QVBoxLayout* column = pageLayout(page);
    Section usage = section(
        column, {},
        QStringLiteral(
            "Usage data carries no recordings, flows, app names or file names. When on, Clipmoor sends "
            "event counts (for example \"take ended\" or \"export preset\") with a random install id, and "
            "crash diagnostics."));
    QCheckBox* share = switchRow(usage.rows, QStringLiteral("Share anonymous usage data and crash reports"),
                                 QStringLiteral("shareUsage"));
    // Before the connection, so showing the stored choice does not set it again.
    share->setChecked(privacy_.shareUsage());
    QObject::connect(share, &QCheckBox::toggled, this, [this](bool on) { privacy_.setShareUsage(on); });

    Section feedback = section(column, {});
    QComboBox* mode =
        pickerRow(feedback.rows, QStringLiteral("Agent feedback"), QStringLiteral("agentFeedback"));
    // As with the appearance, the title is shown and the stored value is kept as the item's data.
    for (const auto& [value, title] : PrivacySettings::agentFeedbackModes)
        mode->addItem(panels::text(title), panels::text(value));
    auto* note = panels::label({}, nullptr, LabelStyle{.style = "caption", .secondary = true, .wrap = true});
    note->setObjectName(QStringLiteral("agentFeedbackNote"));
    feedback.footer->addWidget(note);
    // Sets picker and note together, so the explanation matches the mode shown, also after a
    // change made elsewhere in the model.
    const auto draw = [this, mode, note] {
        const QSignalBlocker quiet(mode);
        const int index = mode->findData(QString::fromStdString(privacy_.agentFeedback()));
        // Any other stored value reads as automatic.
        mode->setCurrentIndex(index < 0 ? 0 : index);
        note->setText(panels::text(privacy_.agentFeedbackNote()));
    };
    draw();
    subscriptions_.push_back(privacy_.observe(draw));
    // A mode the model does not accept is taken back by drawing the stored one.
    QObject::connect(mode, &QComboBox::activated, this, [this, mode, draw](int index) {
        if (!privacy_.setAgentFeedback(mode->itemData(index).toString().toStdString()))
            draw();
    });

    Section support = section(column, QStringLiteral("Support"));
    auto* row = new QHBoxLayout;
    // The three callbacks are copied from d_ into their buttons; one that was left empty gives a
    // button that does nothing when clicked.
    row->addWidget(
        button(QStringLiteral("Send Feedback\u2026"), QStringLiteral("sendFeedback"), d_.sendFeedback));
    row->addWidget(
        button(QStringLiteral("Sent Reports\u2026"), QStringLiteral("sentReports"), d_.sentReports));
    row->addWidget(
        button(QStringLiteral("Public GitHub Issue\u2026"), QStringLiteral("publicIssue"), d_.publicIssue));
    row->addStretch();
    support.rows->addLayout(row);
    // On a line of its own: the three padded buttons take the window's width.
    auto* policyRow = new QHBoxLayout;
    policyRow->addWidget(
        linkButton(QStringLiteral("Privacy policy"), d_.services.site.privacyPolicy, d_.services));
    policyRow->addStretch();
    support.rows->addLayout(policyRow);
    column->addStretch();
    return page;
}

}  // namespace clipmoor
