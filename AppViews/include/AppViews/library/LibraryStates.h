#pragma once
// What the library pane shows when it has no cards: the first load under way (with a hint about the
// folder after 4 s), an empty library (how to connect an agent), and a search without results.

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "AppFeature/settings/SiteLinks.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class LibraryLoadingView : public QWidget {
  public:
    LibraryLoadingView(const std::filesystem::path& root, Scheduler& scheduler, QWidget* parent = nullptr);
    bool slow() const { return slowHint_->isVisibleTo(this); }

  private:
    QLabel* slowHint_;
    Lifetime<LibraryLoadingView> lifetime_{this};
};

class EmptyLibraryView : public QWidget {
  public:
    EmptyLibraryView(const std::filesystem::path& root, const SiteLinks& links, Scheduler& scheduler,
                     std::function<void()> openWelcome, QWidget* parent = nullptr);
};

class NoResultsView : public QWidget {
  public:
    explicit NoResultsView(QWidget* parent = nullptr);
    void setSearch(const QString& search);

  private:
    QLabel* title_;
};

}  // namespace clipmoor
