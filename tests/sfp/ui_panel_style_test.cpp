// The panels' style draws the overflow button of menu and tool bars as Fusion does, though it asks
// Fusion for the picture only when it is first needed.
#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

#include "panel_style.h"

namespace sfptest {
namespace {

QImage imageOf(const QIcon& icon, QSize size, qreal pixelRatio) {
    return icon.pixmap(size, pixelRatio).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(PanelStyleTest, TheOverflowButtonLooksAsFusionDrawsIt) {
    struct Case {
        const char* what;
        QStyle::StandardPixmap icon;
        Qt::LayoutDirection direction;
        // Without an option the direction is the application's when the icon is asked for (a menu bar
        // asks as it is made), not when it is drawn.
        bool withOption;
    };
    const Case cases[] = {
        {"a menu bar's button", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, true},
        {"a menu bar's button, right to left", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft,
         true},
        {"a menu bar made right to left", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft,
         false},
        {"a vertical tool bar's button", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, true},
    };
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    sfpui::PanelStyle panels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStyleOption option;
        option.direction = c.direction;
        const QStyleOption* given = c.withOption ? &option : nullptr;
        QGuiApplication::setLayoutDirection(c.direction);
        const QIcon expected = fusion->standardIcon(c.icon, given, nullptr);
        const QIcon deferred = panels.standardIcon(c.icon, given, nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.availableSizes(), expected.availableSizes());
        for (const QSize size : {QSize(16, 16), QSize(12, 12), QSize(40, 40)}) {
            EXPECT_EQ(deferred.actualSize(size), expected.actualSize(size)) << size.width();
            for (const qreal pixelRatio : {1.0, 2.0})
                EXPECT_EQ(imageOf(deferred, size, pixelRatio), imageOf(expected, size, pixelRatio))
                    << size.width() << " px at " << pixelRatio;
        }
    }
}

}  // namespace
}  // namespace sfptest
