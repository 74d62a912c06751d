#pragma once

#include <QObject>
#include <QStringList>

namespace clipmoor::testing {

// A file manager on the test's session bus that records what it was asked to show.
class FileManagerStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shown;

  public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

}  // namespace clipmoor::testing
