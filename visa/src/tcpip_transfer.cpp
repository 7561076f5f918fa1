/*
 * Reads a reply from a TCPIP session into a caller's buffer, one link call per piece, until END,
 * the termination character or the buffer's size stops it, and reports which one did.
 */
#include "tcpip_transfer.h"

#include "visa_error.h"

namespace kqvisa {

TransferResult readFromTcpip(InstrumentSession& session, TcpipLink& link, char* into, std::size_t max) {
    const bool endSuppressed = session.settings.get(VI_ATTR_SUPPRESS_END_EN) == VI_TRUE;
    std::optional<char> termChar;
    if (session.settings.get(VI_ATTR_TERMCHAR_EN) == VI_TRUE)
        termChar = static_cast<char>(session.settings.get(VI_ATTR_TERMCHAR));

    const kqsim::Deadline deadline = operationDeadline(session);
    // This status stands when the buffer fills before END or the termination character, and also
    // when `max` is 0, which skips the loop.
    TransferResult result{VI_SUCCESS_MAX_CNT, 0};
    while (result.count < max) {
        const TcpipReadResult piece = link.read(into + result.count, max - result.count, termChar, deadline);
        result.count += piece.count;
        if (piece.end && !endSuppressed) {
            result.status = VI_SUCCESS;
            break;
        }
        // Only a piece's last byte can be the termination character, and the count check keeps the
        // index inside the buffer.
        if (piece.count > 0 && termChar && into[result.count - 1] == *termChar) {
            result.status = VI_SUCCESS_TERM_CHAR;
            break;
        }
        // A device that answers nothing without saying why would be asked again and again.
        if (piece.count == 0 && !piece.end)
            throw VisaError(VI_ERROR_IO, "the instrument sent an empty reply");
    }
    return result;
}

}  // namespace kqvisa
