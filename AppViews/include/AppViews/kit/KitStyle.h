#pragma once
// The app's style: Fusion, with the kit's padding in buttons. Fusion lays a text button out with
// only a few pixels between its text and its border (a tool button three): every button with a
// title keeps `buttonPadding` on each side. Main thread.

#include <QProxyStyle>

namespace clipmoor::kit {

class KitStyle : public QProxyStyle {
  public:
    KitStyle();
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
};

}  // namespace clipmoor::kit
