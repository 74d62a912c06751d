#pragma once
// The update framework's window, shown when the user checks for updates: the version found with
// the choice to install it now, "up to date", or why the check failed.

#include <QPointer>
#include <QWidget>
#include <string>

#include "Updater/SoftwareUpdater.h"

namespace clipmoor {

class UpdateWindow final : public updater::UpdaterUserDriver {
  public:
    explicit UpdateWindow(std::string displayName) : displayName_(std::move(displayName)) {}
    ~UpdateWindow() override;

    // The updater whose found update "Install and Relaunch" installs; set once it exists.
    void setUpdater(updater::SoftwareUpdater* updater) { updater_ = updater; }

    void showUpdateWindow(const std::optional<updater::UpdateItem>& found,
                          const std::optional<updater::UpdateError>& error) override;

  private:
    std::string displayName_;
    updater::SoftwareUpdater* updater_ = nullptr;
    QPointer<QWidget> window_;
};

}  // namespace clipmoor
