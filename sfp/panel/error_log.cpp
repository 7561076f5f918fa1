/*
 * Keeps a bounded log of failures, each with its time, the operation under way and the message,
 * and calls a listener on each new entry. A pop-up observer logs every pop-up titled ERROR or
 * Error. It can keep such a pop-up from showing during the operator action that
 * QuietFailuresOfThisAction marked. The operation named is the innermost open OperationScope or,
 * when none is open, the current operator action.
 */
#include "error_log.h"

#include <QDateTime>
#include <QLocale>
#include <cstring>
#include <vector>

#include "front_panel_state.h"
#include "user_interface.h"

namespace {

struct Log {
    std::deque<ErrorLogEntry> entries;
    std::vector<std::string> operations;  // OperationScope names, innermost last
    long long quietAction = 0;            // serial of the operator action whose failures are not shown
    void (*listener)() = nullptr;
};

// A function-local static, so the log is built at first use and every function shares it.
Log& log() {
    static Log kept;
    return kept;
}

bool isFailureTitle(const char* title) {
    return std::strcmp(title, "ERROR") == 0 || std::strcmp(title, "Error") == 0;
}

// The operator action as the log names it: the panel (the main panel by that name, a dialog by its
// title) and what was used on it.
std::string actionName(const OperatorAction& action) {
    std::string panel = "Main panel";
    if (action.panel != frontPanel().mainPanel) GetPanelAttribute(action.panel, UI_ATTR_TITLE, &panel);
    // Example: label Apply on a dialog titled Settings gives "Settings: Apply"; an empty label, or
    // one equal to the panel's name, gives the panel's name alone.
    return action.label.empty() || action.label == panel ? panel : panel + ": " + action.label;
}

std::string currentOperation() {
    const Log& kept = log();
    if (!kept.operations.empty()) return kept.operations.back();
    OperatorAction action;
    return GetOperatorAction(&action) ? actionName(action) : std::string();
}

int logFailurePopup(const char* title, const char* message) {
    if (!isFailureTitle(title)) return 1;
    LogFailure(message);
    OperatorAction action;
    // Returns 0 only for a failure pop-up raised during the quieted action; that failure is still
    // logged.
    return GetOperatorAction(&action) && action.serial == log().quietAction ? 0 : 1;
}

}  // namespace

void StartErrorLog() { SetPopupObserver(logFailurePopup); }

void LogFailure(const std::string& message) {
    Log& kept = log();
    const QString time =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    kept.entries.push_back({time.toStdString(), currentOperation(), message});
    // Once there are more than kErrorLogLength entries, the oldest is dropped.
    if (kept.entries.size() > kErrorLogLength) kept.entries.pop_front();
    if (kept.listener != nullptr) kept.listener();
}

const std::deque<ErrorLogEntry>& errorLog() { return log().entries; }

void ClearErrorLog() { log().entries.clear(); }

void QuietFailuresOfThisAction() {
    OperatorAction action;
    if (GetOperatorAction(&action)) log().quietAction = action.serial;
}

OperationScope::OperationScope(std::string operation) { log().operations.push_back(std::move(operation)); }

OperationScope::~OperationScope() { log().operations.pop_back(); }

void SetErrorLogListener(void (*listener)()) { log().listener = listener; }
