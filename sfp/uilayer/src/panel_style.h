// The style of the panels: Fusion, except that the picture of an overflow button (the one a menu bar
// or tool bar shows when its window is too narrow for it) is decoded when first drawn or measured.
// Every menu bar asks for it as it is made, and decoding it then would bring the image decoders into
// each start, for a button that seldom shows.
#pragma once

#include <QProxyStyle>

namespace sfpui {

class PanelStyle : public QProxyStyle {
public:
    PanelStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

}  // namespace sfpui
