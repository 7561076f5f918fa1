// What went over the simulated bus: every VISA operation, in call order across all sessions.
// Tests read it to assert exact traffic. It records only while switched on (a record per call, with
// a copy of every byte and word moved): by a test that reads it, with TraceRecordingScope, or for a
// whole program by the variable KQ7120_SIM_BUS_TRACE=1 when the library loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "visa.h"

namespace kqvisa {

enum class Op {
    OpenDefaultRM,
    Open,
    Close,
    FindRsrc,
    FindNext,
    ParseRsrc,
    GetAttribute,
    SetAttribute,
    StatusDesc,
    Write,
    Read,
    Clear,
    ReadSTB,
    In16,
    Out16,
    MoveOut16,
    MapAddress,
    Peek16,
    UnmapAddress,
    MoveIn16,
    Poke16,
    In8,
    Out8,
    Flush,
    AssertTrigger,
    EnableEvent,
    DisableEvent,
    DiscardEvents,
    WaitOnEvent,
    Lock,
    Unlock,
};

const char* opName(Op op);

struct TraceRecord {
    Op op;
    ViSession session = 0;         // the session the call was made on (0 for none)
    std::string resource;          // descriptor of that session's resource, "" for a resource manager
    ViStatus status = VI_SUCCESS;  // what the call returned
    bool formatted = false;        // Write/Read made by viPrintf, viScanf or viQueryf
    std::string data;  // Write: bytes accepted; Read: bytes returned; Open/FindRsrc: descriptor or expression
                       // FindNext: descriptor returned; ParseRsrc: descriptor; StatusDesc: text returned;
                       // GetAttribute of a text attribute: the text
    ViAttr attribute = 0;     // Get/SetAttribute
    ViAttrState value = 0;    // SetAttribute value, GetAttribute result, Out16/In16/Peek16/Poke16 word;
                              // OpenDefaultRM/Open: the new session; FindRsrc: match count;
                              // ReadSTB: status byte; MapAddress: window size; Flush: mask;
                              // StatusDesc: the status described; AssertTrigger: protocol;
                              // events: the event type
    std::uint16_t space = 0;  // register operations
    ViBusAddress offset = 0;  // register operations and MapAddress
    std::vector<std::uint16_t> words;  // MoveOut16: the words the module took; MoveIn16: the words read
};

// Snapshot of the records since the last clear: the most recent ones, at most 100000 records and
// about 32 MiB of data and words.
std::vector<TraceRecord> trace();
void clearTrace();

// Switches recording on or off; operations made while it is off leave no record.
void setTraceRecording(bool on);
bool traceRecordingOn();

// Recording on for the life of the scope (a test or its fixture that reads the trace), then as it
// was before.
class TraceRecordingScope {
public:
    TraceRecordingScope() : before_(traceRecordingOn()) { setTraceRecording(true); }
    ~TraceRecordingScope() { setTraceRecording(before_); }
    TraceRecordingScope(const TraceRecordingScope&) = delete;
    TraceRecordingScope& operator=(const TraceRecordingScope&) = delete;

private:
    bool before_;
};

// The message texts written (Write records, formatted or not) in order, optionally for one resource
// descriptor only ("" = all sessions; any spelling of a descriptor, e.g. "vxi::24"). One entry per
// successful write, holding the bytes the module accepted.
std::vector<std::string> writtenMessages(const std::string& resource = "");

}  // namespace kqvisa
