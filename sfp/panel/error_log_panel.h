// The error log window: the failures the panel reported, with their time and operation. It stays up
// beside the main panel without dimming it and follows the log while it is open.
#pragma once

namespace error_log_layout {

inline constexpr const char* kForm = "error_log_panel.ui";
inline constexpr const char* kList = "ErrorLogList";
inline constexpr const char* kDetail = "ErrorLogDetail";
inline constexpr const char* kClearButton = "ErrorLogClearButton";
inline constexpr const char* kCloseButton = "ErrorLogCloseButton";

}  // namespace error_log_layout

// Main menu entry, and a click on the main panel's error indicator: opens the window, or brings it to
// the front, with the newest entry chosen.
void mnuErrorLog(int menuBar, const char* menuItem, int panel);
int ErrorIndicatorClick(int panel, const char* control, int event, int eventData1, int* eventData2);
// The window's callbacks.
int ErrorLogSelect(int panel, const char* control, int event, int eventData1, int* eventData2);
int ErrorLogClear(int panel, const char* control, int event, int eventData1, int* eventData2);
int ErrorLogClose(int panel, const char* control, int event, int eventData1, int* eventData2);

// The window while it is open, else 0.
int errorLogPanel();
