#pragma once
// The bus delivers its signals to slots only: this relays the notification server's ActionInvoked
// to a plain function.

#include <QObject>
#include <QString>
#include <functional>

namespace clipmoor {

class NoticeActionRelay : public QObject {
    Q_OBJECT
  public:
    NoticeActionRelay(std::function<void(uint, const QString&)> onAction, QObject* parent);

  public Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

  private:
    std::function<void(uint, const QString&)> onAction_;
};

}  // namespace clipmoor
