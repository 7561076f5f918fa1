#include "message_transfer.h"

#include "fault_plan.h"
#include "tcpip_resources.h"
#include "tcpip_transfer.h"
#include "trace_log.h"
#include "transfer_wait.h"

namespace kqvisa {

namespace {

// A module with nothing to say keeps the controller waiting, as a real IEEE 488.2 module does, until
// the session's timeout ends the read (or the session is closed meanwhile). The wait runs on the
// chassis clock, so under a manual clock it takes no time.
ViStatus waitForNothing(InstrumentSession& session) {
    TransferWait wait(static_cast<ViUInt32>(session.settings.get(VI_ATTR_TMO_VALUE)), session.closed);
    ViStatus status = VI_SUCCESS;
    while ((status = wait.beforeRetry(std::nullopt)) == VI_SUCCESS) {
    }
    return status;
}

}  // namespace

TransferResult writeToModule(InstrumentSession& session, std::string_view bytes, bool end,
                             TraceRecord& record) {
    if (const auto failure = takeFailure(Op::Write)) return {*failure, 0};
    if (const auto accepted = takeShortWrite(); accepted && *accepted < bytes.size()) {
        bytes = bytes.substr(0, *accepted);
        end = false;
    }
    // Whatever the formatted read buffer still holds answered an earlier message.
    session.formatted.discardRead();
    if (!bytes.empty())
        session.port->write(*session.link, bytes, end, session.resource.descriptor,
                            operationDeadline(session));
    if (traceRecording()) record.data.assign(bytes);
    return {VI_SUCCESS, bytes.size()};
}

TransferResult readFromModule(InstrumentSession& session, char* into, std::size_t max, TraceRecord& record) {
    if (const auto failure = takeFailure(Op::Read)) return {*failure, 0};
    if (TcpipLink* link = tcpipLinkOf(session)) {
        const TransferResult result = readFromTcpip(session, *link, into, max);
        if (traceRecording()) record.data.assign(into, result.count);
        return result;
    }
    const bool terminationCharacterEnabled = session.settings.get(VI_ATTR_TERMCHAR_EN) == VI_TRUE;
    const auto terminationCharacter = static_cast<char>(session.settings.get(VI_ATTR_TERMCHAR));
    const bool endSuppressed = session.settings.get(VI_ATTR_SUPPRESS_END_EN) == VI_TRUE;

    const kqsim::Deadline deadline = operationDeadline(session);
    // With a termination character the module must not hand over bytes past it.
    const std::optional<char> stopAfter =
        terminationCharacterEnabled ? std::optional(terminationCharacter) : std::nullopt;
    TransferResult result{VI_SUCCESS_MAX_CNT, 0};
    while (result.count < max) {
        const kqsim::ReplyChunk chunk =
            session.port->read(*session.link, into + result.count, max - result.count, stopAfter, deadline);
        if (chunk.count == 0) {
            result.status = waitForNothing(session);
            break;
        }
        result.count += chunk.count;
        if (chunk.end && !endSuppressed) {
            result.status = VI_SUCCESS;
            break;
        }
        if (terminationCharacterEnabled && into[result.count - 1] == terminationCharacter) {
            result.status = VI_SUCCESS_TERM_CHAR;
            break;
        }
    }
    if (traceRecording()) record.data.assign(into, result.count);
    return result;
}

}  // namespace kqvisa
