/*
 * Pictures the app's largest suitable window and saves it as a PNG. captureCandidate chooses the
 * window; captureWindow draws it into memory and touches the folder only once it has a picture,
 * then returns the new file's path.
 */
#include "AppViews/feedback/WindowCapture.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <stdexcept>

#include "DemoCore/documents/AtomicFile.h"
#include "Feedback/FeedbackFolders.h"

namespace clipmoor {

namespace fs = std::filesystem;

QWidget* captureCandidate(const std::function<bool(const QWidget*)>& excluded) {
    QWidget* chosen = nullptr;
    long long chosenArea = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->windowType() != Qt::Window || (excluded && excluded(widget)))
            continue;
        const QSize size = widget->frameGeometry().size();
        // Both limits are exclusive: 201 by 151 is the smallest frame that counts.
        if (size.width() <= 200 || size.height() <= 150)
            continue;
        const long long area = static_cast<long long>(size.width()) * size.height();
        // Of two windows with equal areas, the first in the list stays.
        if (area > chosenArea) {
            chosen = widget;
            chosenArea = area;
        }
    }
    return chosen;
}

fs::path captureWindow(const fs::path& folder, const std::function<bool(const QWidget*)>& excluded) {
    const std::runtime_error noWindow("Open the Clipmoor window first.");
    QWidget* window = captureCandidate(excluded);
    if (!window)
        throw noWindow;
    const QPixmap picture = window->grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        throw noWindow;
    feedback::ensurePrivateFolder(folder);
    fs::path file = folder / "Clipmoor window.png";
    // symlink_status doesn't follow links, so even a dangling link counts as a taken name. With
    // the plain name and number 2 taken, the file becomes "Clipmoor window 3.png".
    for (int number = 2; fs::exists(fs::symlink_status(file)); ++number)
        file = folder / ("Clipmoor window " + std::to_string(number) + ".png");
    writeFileAtomically(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), 0600);
    return file;
}

}  // namespace clipmoor
