// viLock and viUnlock: sessions take turns on a module, within a program and, through the chassis
// server, across programs. The locks themselves are the mainframe's (kqsim/module_lock.h).
#include <chrono>
#include <string_view>

#include "api_call.h"
#include "export.h"
#include "fault_plan.h"
#include "text_buffer.h"

using namespace kqvisa;

namespace {

// Maps the mainframe's lock outcomes to VISA statuses; Busy means the lock was not granted before
// the deadline, which VISA reports as a timeout.
ViStatus statusOf(kqsim::LockOutcome outcome) {
    switch (outcome) {
        case kqsim::LockOutcome::Done:
            return VI_SUCCESS;
        case kqsim::LockOutcome::NestedExclusive:
            return VI_SUCCESS_NESTED_EXCLUSIVE;
        case kqsim::LockOutcome::NestedShared:
            return VI_SUCCESS_NESTED_SHARED;
        case kqsim::LockOutcome::Busy:
            return VI_ERROR_TMO;
        case kqsim::LockOutcome::NotLocked:
            return VI_ERROR_SESN_NLOCKED;
    }
    // This is reached only for a value outside the enumerators listed above.
    return VI_ERROR_SYSTEM_ERROR;
}

}  // namespace

extern "C" {

KQ_VISA_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                               ViConstKeyId requestedKey, ViChar accessKey[]) {
    return tracedCall(Op::Lock, vi, [&](TraceRecord& record) -> ViStatus {
        // The requested type is recorded first, so the trace shows it even for calls rejected
        // below.
        record.value = lockType;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        // A failure planned for Op::Lock is returned only once the session is known to exist.
        if (const auto failure = takeFailure(Op::Lock)) return *failure;
        if (lockType != VI_EXCLUSIVE_LOCK && lockType != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
        const auto type =
            lockType == VI_EXCLUSIVE_LOCK ? kqsim::LockType::Exclusive : kqsim::LockType::Shared;
        // An exclusive lock has no key; a shared one without a requested key gets a new one.
        std::string_view key;
        if (type == kqsim::LockType::Shared && requestedKey != nullptr) key = requestedKey;
        // The key must fit, terminator included, into a VI_FIND_BUFLEN buffer.
        if (key.size() >= VI_FIND_BUFLEN) return VI_ERROR_INV_ACCESS_KEY;
        // VI_TMO_INFINITE gives an empty deadline, which waits without limit; any other value
        // counts milliseconds from now.
        const kqsim::Deadline deadline = timeout == VI_TMO_INFINITE
                                             ? kqsim::Deadline()
                                             : kqsim::deadlineAfter(std::chrono::milliseconds(timeout));
        // The session mutex stays held while the mainframe lock is awaited, so other calls on this
        // session wait as well.
        std::lock_guard lock(session->mutex);
        const kqsim::LockGrant granted = session->link->lock(type, key, deadline);
        // The key is returned for a new or a nested shared lock alike, and only a Busy outcome
        // leaves it out.
        if (type == kqsim::LockType::Shared && granted.outcome != kqsim::LockOutcome::Busy) {
            record.data = granted.key;
            if (accessKey != nullptr) copyToBuffer(granted.key, accessKey);
        }
        return statusOf(granted.outcome);
    });
}

KQ_VISA_EXPORT ViStatus viUnlock(ViSession vi) {
    return tracedCall(Op::Unlock, vi, [&](TraceRecord&) -> ViStatus {
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::Unlock)) return *failure;
        std::lock_guard lock(session->mutex);
        // The unlock gets its deadline from the session's own timeout, since viUnlock takes none.
        return statusOf(session->link->unlock(operationDeadline(*session)));
    });
}

}  // extern "C"
