/*
 * Keeps an in-memory trace of operation records for tests and tools, held in one mutex-guarded
 * store that is never freed. Recording starts on when the environment variable is "1" and can be
 * switched at run time. appendTrace always hands the record to the I/O trace file first and keeps
 * it in memory only while recording is on, dropping the oldest records past the count or byte
 * limit. Readers take a copied snapshot; writtenMessages filters that snapshot down to successful
 * writes, optionally for one resource.
 */
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>

#include "export.h"
#include "io_trace_file.h"
#include "resource_name.h"
#include "text_compare.h"
#include "trace_log.h"

namespace kqvisa {

namespace {

// A long-running client (a front panel polling or streaming to a module) must not grow the trace
// without bound: the oldest records go once either limit is reached.
constexpr std::size_t kMaxRecords = 100000;
// 32 MiB of counted payload.
constexpr std::size_t kMaxPayloadBytes = 32u << 20;

// Counts only the variable-length parts of a record, not its fixed size, so the byte limit is
// approximate.
std::size_t payloadBytes(const TraceRecord& record) {
    return record.data.size() + record.resource.size() + record.words.size() * sizeof(std::uint16_t);
}

struct TraceStore {
    std::mutex mutex;
    std::deque<TraceRecord> records;
    std::size_t payload = 0;
};

// The variable that switches recording on for a whole program.
constexpr const char* kRecordingVariable = "KQ7120_SIM_BUS_TRACE";

// Only the exact text "1" switches recording on.
bool recordingAsking() {
    const char* value = std::getenv(kRecordingVariable);
    return value != nullptr && std::string_view(value) == "1";
}

std::atomic<bool> recording{recordingAsking()};

TraceStore& traceStore() {
    // Never destroyed: a client may still call in from its own static destructors at exit.
    static TraceStore* const store = new TraceStore;
    return *store;
}

struct OpNameEntry {
    Op op;
    const char* name;
};

constexpr OpNameEntry kOpNames[] = {
    {Op::OpenDefaultRM, "viOpenDefaultRM"},
    {Op::Open, "viOpen"},
    {Op::Close, "viClose"},
    {Op::FindRsrc, "viFindRsrc"},
    {Op::FindNext, "viFindNext"},
    {Op::ParseRsrc, "viParseRsrc"},
    {Op::GetAttribute, "viGetAttribute"},
    {Op::SetAttribute, "viSetAttribute"},
    {Op::StatusDesc, "viStatusDesc"},
    {Op::Write, "viWrite"},
    {Op::Read, "viRead"},
    {Op::Clear, "viClear"},
    {Op::ReadSTB, "viReadSTB"},
    {Op::In16, "viIn16"},
    {Op::Out16, "viOut16"},
    {Op::MoveOut16, "viMoveOut16"},
    {Op::MapAddress, "viMapAddress"},
    {Op::Peek16, "viPeek16"},
    {Op::UnmapAddress, "viUnmapAddress"},
    {Op::MoveIn16, "viMoveIn16"},
    {Op::Poke16, "viPoke16"},
    {Op::In8, "viIn8"},
    {Op::Out8, "viOut8"},
    {Op::Flush, "viFlush"},
    {Op::AssertTrigger, "viAssertTrigger"},
    {Op::EnableEvent, "viEnableEvent"},
    {Op::DisableEvent, "viDisableEvent"},
    {Op::DiscardEvents, "viDiscardEvents"},
    {Op::WaitOnEvent, "viWaitOnEvent"},
    {Op::Lock, "viLock"},
    {Op::Unlock, "viUnlock"},
};

// When both names parse, differently spelled descriptors of the same resource match; otherwise the
// raw texts are compared without regard to case.
bool sameResource(const std::string& recorded, const std::string& wanted) {
    const auto recordedName = parseResourceName(recorded);
    const auto wantedName = parseResourceName(wanted);
    if (recordedName && wantedName) return *recordedName == *wantedName;
    return equalsNoCase(recorded, wanted);
}

}  // namespace

// True when either in-memory recording or the I/O trace file is on, so that records are still
// built for the file alone.
bool traceRecording() { return recording.load(std::memory_order_relaxed) || ioTraceOn(); }

void appendTrace(TraceRecord record) {
    // Called before the recording check, so the file trace works even while in-memory recording is
    // off.
    writeIoTrace(record);
    if (!recording.load(std::memory_order_relaxed)) return;
    TraceStore& store = traceStore();
    std::lock_guard lock(store.mutex);
    store.payload += payloadBytes(record);
    store.records.push_back(std::move(record));
    // At least the newest record is kept, even if it alone exceeds the byte limit.
    while (store.records.size() > 1 &&
           (store.records.size() > kMaxRecords || store.payload > kMaxPayloadBytes)) {
        store.payload -= payloadBytes(store.records.front());
        store.records.pop_front();
    }
}

KQ_VISA_EXPORT void setTraceRecording(bool on) { recording.store(on, std::memory_order_relaxed); }

KQ_VISA_EXPORT bool traceRecordingOn() { return recording.load(std::memory_order_relaxed); }

// Unknown values get fixed text rather than a null pointer.
KQ_VISA_EXPORT const char* opName(Op op) {
    for (const OpNameEntry& entry : kOpNames) {
        if (entry.op == op) return entry.name;
    }
    return "unknown operation";
}

// The copy is made under the lock, so the caller can iterate without holding it.
KQ_VISA_EXPORT std::vector<TraceRecord> trace() {
    TraceStore& store = traceStore();
    std::lock_guard lock(store.mutex);
    return {store.records.begin(), store.records.end()};
}

KQ_VISA_EXPORT void clearTrace() {
    TraceStore& store = traceStore();
    std::lock_guard lock(store.mutex);
    store.records.clear();
    store.payload = 0;
}

KQ_VISA_EXPORT std::vector<std::string> writtenMessages(const std::string& resource) {
    std::vector<std::string> messages;
    for (const TraceRecord& record : trace()) {
        // Only successful writes count; positive completion codes are kept, negative statuses are
        // skipped.
        if (record.op != Op::Write || record.status < VI_SUCCESS) continue;
        if (!resource.empty() && !sameResource(record.resource, resource)) continue;
        messages.push_back(record.data);
    }
    return messages;
}

}  // namespace kqvisa
