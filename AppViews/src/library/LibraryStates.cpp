/*
 * Builds the pages that stand in for the cards: one while the library is being read, one for a
 * library without takes and one for a search or scope without results. Each is a centred column
 * between two stretches and is laid out once in its constructor. Afterwards only two things
 * change: the loading page shows a hint when reading takes long, and the results page gets its
 * title from setSearch.
 */
#include "AppViews/library/LibraryStates.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"

namespace clipmoor {
namespace {

// Plain text is set explicitly because a QLabel otherwise guesses the format: a path or a search
// that looks like markup would be rendered instead of shown as written. The parent owns the label.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

LibraryLoadingView::LibraryLoadingView(const std::filesystem::path& root, Scheduler& scheduler,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("libraryLoading"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch();
    auto* progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as nothing here knows how many takes
    // there are.
    progress->setRange(0, 0);
    progress->setMaximumWidth(200);
    progress->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(progress, 0, Qt::AlignHCenter);
    auto* reading = plainLabel(QStringLiteral("Reading your takes\u2026"), this);
    kit::secondaryTint(reading);
    column->addWidget(reading);
    slowHint_ = plainLabel(
        QStringLiteral("Still waiting for ") + pathText(root) +
            QStringLiteral(". If the system asks whether Clipmoor may access this disk, allow it."),
        this);
    slowHint_->setMaximumWidth(420);
    kit::secondaryTint(slowHint_);
    slowHint_->hide();
    // Centred by the row rather than by an alignment, so its wrapped lines are measured at the
    // width it is given.
    auto* hintRow = new QHBoxLayout;
    // The stretches 1, 3 and 1 give the hint about three fifths of the row, up to its maximum of
    // 420: roughly 360 in a row of 600.
    hintRow->addStretch(1);
    hintRow->addWidget(slowHint_, 3);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    column->addStretch();
    // The hint appears only after four seconds, so a quick load never shows it. The grid deletes
    // this view when the load ends, often sooner than that, so the callback goes through lifetime_
    // instead of capturing this.
    scheduler.after(std::chrono::seconds(4),
                    lifetime_.guard([](LibraryLoadingView& view) { view.slowHint_->show(); }));
}

// Invites the user to connect an agent: a prompt to copy, a button that runs openWelcome, a link
// to the documentation and the folder where takes are saved. The texts are set once from root and
// links and don't follow later changes.
EmptyLibraryView::EmptyLibraryView(const std::filesystem::path& root, const SiteLinks& links,
                                   Scheduler& scheduler, std::function<void()> openWelcome, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyLibrary"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    auto* content = new QWidget(this);
    // The inner widget keeps the column from growing past 640 in a wide window; the outer layout
    // centres it.
    content->setMaximumWidth(640);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(22);
    auto* symbol = new QLabel(content);
    kit::showSymbol(symbol, "film.stack", kit::roleColor(QPalette::Highlight), 44);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    auto* title = plainLabel(QStringLiteral("Your demos will appear here"), content);
    title->setFont(kit::styledFont(font(), "title2", QFont::DemiBold));
    words->addWidget(title);
    auto* explanation = plainLabel(
        QStringLiteral(
            "Clipmoor films your app while your coding agent drives it. Paste this into your agent:"),
        content);
    kit::secondaryTint(explanation);
    words->addWidget(explanation);
    column->addLayout(words);
    auto* prompt = new kit::CopyField(QString::fromStdString(agentSetup::prompt(links)),
                                      QStringLiteral("agent prompt"), scheduler, content);
    prompt->setObjectName(QStringLiteral("agentPrompt"));
    prompt->setMinimumWidth(440);
    prompt->setMaximumWidth(520);
    column->addWidget(prompt, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto* setUp = new QPushButton(QStringLiteral("Set Up an Agent\u2026"), content);
    setUp->setObjectName(QStringLiteral("setUpAgent"));
    setUp->setDefault(true);
    kit::setProminent(setUp, true);
    // The callback is moved into the connection, so openWelcome is empty from here on and can't be
    // used again further down.
    QObject::connect(setUp, &QPushButton::clicked, content,
                     [openWelcome = std::move(openWelcome)] { openWelcome(); });
    buttons->addWidget(setUp);
    auto* how = new QPushButton(QStringLiteral("How it works"), content);
    how->setFlat(true);
    // Copies the address out of links, which is only a reference and need not outlive this
    // constructor, while the click comes much later.
    QObject::connect(how, &QPushButton::clicked, content,
                     [docs = links.docs] { QDesktopServices::openUrl(QUrl(QString::fromStdString(docs))); });
    buttons->addWidget(how);
    buttons->addStretch();
    column->addLayout(buttons);
    auto* saved = plainLabel(QStringLiteral("Takes are saved in ") + pathText(root), content);
    saved->setFont(kit::styledFont(font(), "caption"));
    kit::tertiaryTint(saved);
    column->addWidget(saved);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch();
}

// The title starts empty, so setSearch has to run before the page is shown; the grid does this
// just before it switches to this page.
NoResultsView::NoResultsView(QWidget* parent) : QWidget(parent), title_(plainLabel({}, this)) {
    setObjectName(QStringLiteral("noResults"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* symbol = new QLabel(this);
    kit::showSymbol(symbol, "magnifyingglass", kit::secondaryText, 36);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    title_->setFont(kit::styledFont(font(), "title2", QFont::DemiBold));
    column->addWidget(title_);
    auto* hint = plainLabel(QStringLiteral("Check the spelling or try a new search."), this);
    kit::secondaryTint(hint);
    column->addWidget(hint);
    column->addStretch();
}

// Quotes the search in the title: cat gives No Results for “cat”. The text is quoted as passed, so
// the caller trims it first, and a search of blanks then arrives here empty.
void NoResultsView::setSearch(const QString& search) {
    // A blank search is no search (an empty project in the sidebar): nothing to quote.
    title_->setText(search.isEmpty()
                        ? QStringLiteral("No Results")
                        : QStringLiteral("No Results for \u201C") + search + QStringLiteral("\u201D"));
}

}  // namespace clipmoor
