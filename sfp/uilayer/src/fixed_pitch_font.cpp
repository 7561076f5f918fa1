#include "fixed_pitch_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

namespace sfpui {

bool hasEqualAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
    if (width <= 0) return false;
    for (char c = '!'; c <= '~'; ++c) {
        // A 64th of a pixel: the finest step a font engine positions glyphs by.
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - width) > 1.0 / 64) return false;
    }
    return true;
}

QFont fixedPitchFont(const QFont& preferred) {
    if (hasEqualAdvances(preferred)) return preferred;
    const QStringList families = QFontDatabase::families();
    // Families the database marks fixed-pitch first; then every other, since the mark can be missing.
    for (const bool marked : {true, false}) {
        for (const QString& family : families) {
            if (QFontDatabase::isFixedPitch(family) != marked) continue;
            QFont candidate(family);
            candidate.setPointSizeF(preferred.pointSizeF());
            if (hasEqualAdvances(candidate)) return candidate;
        }
    }
    return preferred;
}

void applyFixedPitchFont(QWidget* widget) {
    if (!widget->property(kFixedPitchProperty).toBool()) return;
    QFont preferred = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont formFont = widget->font();
    if (formFont.pointSizeF() > 0) preferred.setPointSizeF(formFont.pointSizeF());
    widget->setFont(fixedPitchFont(preferred));
}

}  // namespace sfpui
