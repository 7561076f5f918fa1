#include "panel_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <optional>

#include "ui_style.h"

namespace sfpui {

namespace {

// An icon of a style, asked of the style when the icon is first needed; until then it holds what the
// request said (the widget, while it lives, and the layout direction the style reads then).
class DeferredStyleIcon : public QIconEngine {
public:
    DeferredStyleIcon(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget,
                      Qt::LayoutDirection direction)
        : style_(style), which_(which), widget_(widget), direction_(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // The style's icons scale their pixmaps to fit, so a pixmap's size is the icon's actual size.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap fitted = pixmap(size, mode, state);
        return fitted.isNull() ? QSize() : fitted.size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return made().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return made().availableSizes(mode, state);
    }
    QString iconName() override { return made().name(); }
    bool isNull() override { return made().isNull(); }
    QString key() const override { return QStringLiteral("DeferredStyleIcon"); }
    QIconEngine* clone() const override { return new DeferredStyleIcon(*this); }

private:
    const QIcon& made() {
        if (!icon_) {
            QStyleOption option;
            option.direction = direction_;
            icon_ = style_ != nullptr ? style_->standardIcon(which_, &option, widget_.data()) : QIcon();
        }
        return *icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    Qt::LayoutDirection direction_;
    std::optional<QIcon> icon_;
};

}  // namespace

PanelStyle::PanelStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

QIcon PanelStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Without an option the style reads the application's direction: it is read now, as then.
    const Qt::LayoutDirection direction =
        option != nullptr ? option->direction : QGuiApplication::layoutDirection();
    return QIcon(new DeferredStyleIcon(baseStyle(), icon, widget, direction));
}

}  // namespace sfpui

void UsePanelStyle() { QApplication::setStyle(new sfpui::PanelStyle); }
