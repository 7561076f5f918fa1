/*
 * Centres a window over another one and picks which panel root a pop-up should sit over. placeOver
 * makes sure both widgets have native windows so that it can link them as transient parent and
 * child, then keeps the centred frame inside the screen's available area. panelForPopups prefers
 * the active visible panel root and otherwise falls back to the registry's last shown root.
 */
#include "window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "panel_registry.h"

namespace sfpui {

void placeOver(QWidget* window, QWidget* over) {
    // windowHandle() stays null until winId() creates the native window, and setTransientParent
    // needs both handles.
    window->winId();
    over->winId();
    window->windowHandle()->setTransientParent(over->windowHandle());
    QRect frame(QPoint(), window->size());
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen* screen = over->screen()) {
        const QRect available = screen->availableGeometry();
        // The std::max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With an available area from 0 to 1919 and a frame 400 wide, left is clamped to
        // 0..1519. A frame wider than the screen is pinned to the left edge.
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}

QWidget* panelForPopups() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->isVisible() && Registry::instance().isPanelRoot(active)) return active;
    return Registry::instance().lastShownRoot();
}

}  // namespace sfpui
