// The frame of every exported operation: no exception crosses the C boundary, and each call that
// names an operation of the trace leaves one record with the status it returned.
#pragma once

#include <new>
#include <utility>

#include "kqsim/chassis_link.h"
#include "kqsim/module_lock.h"
#include "session.h"
#include "trace_log.h"
#include "visa_error.h"

namespace kqvisa {

template <class Body>
ViStatus guardedCall(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const VisaError& error) {
        return error.status();
    } catch (const kqsim::ChassisConnectionLost&) {
        return VI_ERROR_CONN_LOST;
    } catch (const kqsim::ChassisTimeout&) {
        return VI_ERROR_TMO;
    } catch (const kqsim::ChassisServerBusy&) {
        return VI_ERROR_RSRC_BUSY;
    } catch (const kqsim::ModuleLocked&) {
        return VI_ERROR_RSRC_LOCKED;
    } catch (const kqsim::ChassisServerError&) {
        return VI_ERROR_IO;
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// `body` takes the trace record to fill and returns the status. Nothing is recorded while neither the
// bus trace nor the I/O trace is on.
template <class Body>
ViStatus tracedCall(Op op, ViSession session, Body&& body) noexcept {
    TraceRecord record = newRecord(op, session, {});
    const bool traced = traceRecording();
    const ViStatus status = guardedCall([&] {
        if (traced) record.resource = sessionTable().resourceOf(session);
        return std::forward<Body>(body)(record);
    });
    if (!traced) return status;
    record.status = status;
    try {
        appendTrace(std::move(record));
    } catch (...) {
        // Losing one trace record is better than failing the caller's operation.
    }
    return status;
}

}  // namespace kqvisa
