// The error log: every failure the front panel reports (each pop-up titled "ERROR" or "Error", the
// module's error entries, the reason a driver call failed), with the time and the operation it
// happened in, kept while the program runs. The error log window shows it.
#pragma once

#include <deque>
#include <string>

struct ErrorLogEntry {
    std::string time;       // local time, "2026-12-10 14:02:11"
    std::string operation;  // what the operator was doing: "Main panel: CH 3", "Output Range: Done"
    std::string message;
};

// Entries kept; the oldest go first.
inline constexpr std::size_t kErrorLogLength = 1000;

// Starts logging the failure pop-ups. Returns at once when it runs already.
void StartErrorLog();

// Adds an entry for `message`. The operation is the innermost OperationScope, else the operator's
// action in progress, else "".
void LogFailure(const std::string& message);

const std::deque<ErrorLogEntry>& errorLog();
void ClearErrorLog();

// Names the operation of what is logged while it lives, where no operator action names one (start-up,
// the simulated chassis' timer).
class OperationScope {
public:
    explicit OperationScope(std::string operation);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
};

// The failure pop-ups still to come in the operator action in progress are logged but not shown: one
// message has said what they all come from (a lost connection). Outside an operator action it does
// nothing.
void QuietFailuresOfThisAction();

// Called after each new entry (the log window follows it); null for none.
void SetErrorLogListener(void (*listener)());
