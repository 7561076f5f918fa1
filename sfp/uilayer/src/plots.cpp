/*
 * Backs the progress operations. A control is looked up and checked to be a QProgressBar. The bar
 * shows the count scaled down into int range, while the exact count and total are kept as
 * properties for reading back.
 */
#include <QProgressBar>
#include <algorithm>
#include <limits>

#include "panel_registry.h"
#include "ui_codes.h"
#include "ui_plots.h"

namespace {

// A control that exists but is of another widget class gives UI_ERR_WRONG_TYPE, with no line on
// standard error.
template <typename Widget>
int lookUp(const char* operation, int panel, const char* control, Widget** widget) {
    QWidget* found = nullptr;
    if (const int status = sfpui::lookUpControl(operation, panel, control, &found); status < 0) return status;
    *widget = qobject_cast<Widget*>(found);
    return *widget != nullptr ? UI_SUCCESS : UI_ERR_WRONG_TYPE;
}

// A progress bar counts in int: large totals are scaled down together with the count.
constexpr long long kProgressScale = std::numeric_limits<int>::max();

}  // namespace

int SetProgress(int panel, const char* control, long long done, long long total) {
    QProgressBar* bar = nullptr;
    if (const int status = lookUp("SetProgress", panel, control, &bar); status < 0) return status;
    total = std::max(total, 0LL);
    done = std::clamp(done, 0LL, total);
    // A total up to the int maximum gives divisor 1; a total of 5,000,000,000 gives 5e9 /
    // 2147483647 = 2, plus 1 = 3, so the range is 0 to 1,666,666,666. A negative total has already
    // become 0, and done has been clamped into 0 to total.
    const long long divisor = total / kProgressScale + 1;
    bar->setRange(0, static_cast<int>(total / divisor));
    bar->setValue(static_cast<int>(done / divisor));
    // GetProgress returns these exact, clamped values, not the scaled ones; a bar never set reads
    // back 0 and 0.
    bar->setProperty("sfpui_done", done);
    bar->setProperty("sfpui_total", total);
    return UI_SUCCESS;
}

int GetProgress(int panel, const char* control, long long* done, long long* total) {
    QProgressBar* bar = nullptr;
    if (const int status = lookUp("GetProgress", panel, control, &bar); status < 0) return status;
    *done = bar->property("sfpui_done").toLongLong();
    *total = bar->property("sfpui_total").toLongLong();
    return UI_SUCCESS;
}
