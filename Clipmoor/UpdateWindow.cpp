/*
 * Turns the outcome of an update check into one message box with three forms: an update found, a
 * failed check, or up to date. The box opens without blocking, and the install button calls back
 * into the updater.
 */
#include "UpdateWindow.h"

#include <QMessageBox>
#include <QPushButton>

namespace clipmoor {

UpdateWindow::~UpdateWindow() {
    // The install button's handler captures this object, so the box must not outlive it.
    delete window_.data();
}

void UpdateWindow::showUpdateWindow(const std::optional<updater::UpdateItem>& found,
                                    const std::optional<updater::UpdateError>& error) {
    // One window at a time: a newer answer replaces the one still open.
    delete window_.data();
    auto* box = new QMessageBox();
    // A closed box deletes itself and the QPointer turns null, which makes the later deletes
    // harmless.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdString(displayName_));
    if (found) {
        box->setText(QString::fromStdString(displayName_ + " " + found->displayVersion + " (" +
                                            found->version + ") is available."));
        box->setInformativeText("It installs now and the app relaunches.");
        QPushButton* install = box->addButton("Install and Relaunch", QMessageBox::AcceptRole);
        box->addButton("Later", QMessageBox::RejectRole);
        box->setDefaultButton(install);
        QObject::connect(install, &QPushButton::clicked, [this] {
            if (updater_)
                updater_->installFoundUpdate();
        });
    } else if (error && !error->isNoUpdateFound()) {
        // "No update found" also arrives as an error, but falls through to the up-to-date text.
        box->setIcon(QMessageBox::Warning);
        box->setText("The update check failed.");
        box->setInformativeText(QString::fromStdString(error->localizedDescription));
        box->addButton(QMessageBox::Ok);
    } else {
        box->setText(QString::fromStdString(displayName_ + " is up to date."));
        box->addButton(QMessageBox::Ok);
    }
    window_ = box;
    box->open();
}

}  // namespace clipmoor
