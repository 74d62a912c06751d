/*
 * A proxy over Fusion that widens push and tool buttons showing a title, and leaves other sizes to
 * the base style.
 */
#include "AppViews/kit/KitStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include "AppViews/kit/KitWidgets.h"

namespace clipmoor::kit {

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    // The base result is a lower limit: the width can grow from here but never shrink, and the
    // height stays as it is.
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    bool titled = false;
    if (type == CT_PushButton) {
        // The cast gives null for a missing option or one of another type, and the button then
        // counts as untitled.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        titled = button && !button->text.isEmpty();
    } else if (type == CT_ToolButton) {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        titled = button && !button->text.isEmpty() && button->toolButtonStyle != Qt::ToolButtonIconOnly;
    }
    // The contents are the title and the symbol; the frame's own width is in the padding.
    if (titled)
        size.setWidth(std::max(size.width(), contents.width() + 2 * buttonPadding));
    return size;
}

}  // namespace clipmoor::kit
