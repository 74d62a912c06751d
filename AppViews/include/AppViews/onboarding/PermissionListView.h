#pragma once
// The two permissions as rows, live while on screen: "Allowed", or "Open Settings…" with what is
// missing as its tooltip. The probes run on a worker (PermissionList); the rows are drawn again when
// an answer changes them. Main thread.

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "AppFeature/onboarding/Permissions.h"
#include "AppViews/activity/PanelParts.h"
#include "AppViews/onboarding/WindowServices.h"

namespace clipmoor {

class PermissionListView : public panels::Card {
  public:
    // `from`: "onboarding" or "settings", the origin its usage events name.
    PermissionListView(WindowServices& services, std::string from, QWidget* parent = nullptr);

    const PermissionList& list() const { return list_; }
    // The row's button, or none while it is allowed (or not yet checked).
    QPushButton* openSettingsButton(Permission permission) const;

    static QString title(Permission permission);
    static QString explanation(Permission permission);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void draw();

    PermissionList list_;
    QVBoxLayout* rows_;
    std::vector<PermissionRow> drawn_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
