// The chassis as a VXI-11 device: the links clients create to its modules and what each core and
// abort procedure does on them, apart from sockets (Vxi11Server owns those). Each link is a program
// of the ChassisService, as a connection of the chassis socket is, so both ways reach the same
// modules with the same rules: a reply belongs to the link whose query made it, and a lock is the
// module's one lock, which viLock through the socket takes too.
//
// The calls of a link run in the order they came; a call that must wait (for another's lock, for a
// reply until its io_timeout, for room in a FIFO) holds back only its own link's later calls. Calls
// of different links never wait on each other. Time is given by the caller, so tests choose it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "chassis_service.h"
#include "kqsim/mainframe.h"
#include "vxi11/chassis_commands.h"
#include "vxi11/device_messages.h"
#include "vxi11/programs.h"

namespace kqsim {

using Vxi11Connection = std::uint64_t;

// Where the device's answers go: the server that owns the connections.
class Vxi11Replies {
public:
    virtual ~Vxi11Replies() = default;
    // An RPC reply message (header and result) for the connection, to go out as one record.
    virtual void reply(Vxi11Connection connection, std::vector<std::uint8_t> message) = 0;
    // A link of the connection with service requests enabled: its module requests service, so
    // device_intr_srq with `handle` goes to the connection's interrupt channel.
    virtual void serviceRequest(Vxi11Connection connection, std::span<const std::uint8_t> handle) = 0;
};

class Vxi11Device {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxLinks = 64;
    // The largest device_write data, device_read reply and device_docmd data_in, as create_link says.
    static constexpr std::uint32_t kMaxRecvSize = 1024 * 1024;
    // How often a call waiting for another's lock looks again, besides every turn of the loop.
    static constexpr std::chrono::milliseconds kLockRecheck{10};

    Vxi11Device(ChassisService& service, std::shared_ptr<const Mainframe> mainframe, Vxi11Replies& replies);
    ~Vxi11Device();
    Vxi11Device(const Vxi11Device&) = delete;
    Vxi11Device& operator=(const Vxi11Device&) = delete;

    // The port create_link names for the abort channel.
    void setAbortPort(std::uint16_t port) { abortPort_ = port; }

    // Whether the device carries out the core procedure: all but NULL, create_intr_chan and
    // destroy_intr_chan, which the server answers.
    static bool carriesOut(vxi11::CoreProcedure procedure);
    // A call of the core program (its version already checked), answered now or once it is done;
    // a procedure the device does not carry out gets PROC_UNAVAIL.
    void coreCall(Vxi11Connection connection, std::uint32_t xid, vxi11::CoreProcedure procedure,
                  std::span<const std::uint8_t> arguments, Clock::time_point now);
    // device_abort from an abort channel: ends the named link's call in progress with "abort".
    void abortCall(Vxi11Connection connection, std::uint32_t xid, std::span<const std::uint8_t> arguments,
                   Clock::time_point now);
    // Waiting calls try again or end at their time; modules that came to request service are told.
    void advance(Clock::time_point now);
    // When advance must run again without any event (perhaps already past); nothing when nothing waits.
    std::optional<Clock::time_point> nextWake() const;
    // The connection has gone: its links end, with their locks, half messages and unread replies.
    void connectionClosed(Vxi11Connection connection);

    // Calls of the connection not yet answered, and the bytes of their arguments; the server takes
    // no more of them while many are, or they are large.
    std::size_t unanswered(Vxi11Connection connection) const;
    std::size_t unansweredBytes(Vxi11Connection connection) const;
    std::size_t linkCount() const { return links_.size(); }

private:
    using Arguments = std::variant<vxi11::Create_LinkParms, vxi11::Device_WriteParms, vxi11::Device_ReadParms,
                                   vxi11::Device_GenericParms, vxi11::Device_LockParms, vxi11::Device_Link,
                                   vxi11::Device_EnableSrqParms, vxi11::Device_DocmdParms>;

    struct Call {
        Vxi11Connection connection = 0;
        std::uint32_t xid = 0;
        vxi11::CoreProcedure procedure{};
        Arguments arguments;
        std::size_t size = 0;  // of the arguments as received
        // Set while it waits: for another's lock, for the module (reply, room) and for its next look.
        std::optional<Clock::time_point> lockDeadline;
        std::optional<Clock::time_point> ioDeadline;
        Clock::time_point retryAt{};
        bool waitsForLock = false;
        // A block write: its words, and how many the module has taken so far.
        std::optional<vxi11::BlockWrite> block;
        std::size_t wordsTaken = 0;
    };

    struct Link {
        std::int32_t id = 0;
        Vxi11Connection connection = 0;
        std::size_t module = 0;
        ChassisService::ProgramId program = 0;
        bool srqEnabled = false;
        std::vector<std::uint8_t> srqHandle;
        bool serviceRequestSeen = false;  // the module requested service at the last look
        std::deque<Call> calls;           // the first is in progress
    };

    // What one try of a call came to: an answer, or a wait until `retryAt`.
    struct Attempt {
        std::optional<std::vector<std::uint8_t>> result;  // the procedure's result, encoded
        Clock::time_point retryAt{};
        bool endsLink = false;  // destroy_link, or a create_link that could not lock
    };
    enum class Gate { open, wait, locked };

    static std::optional<Arguments> decodeArguments(vxi11::CoreProcedure procedure,
                                                    std::span<const std::uint8_t> bytes);
    static std::int32_t linkOf(const Arguments& arguments);
    static std::vector<std::uint8_t> errorResult(vxi11::CoreProcedure procedure,
                                                 vxi11::Device_ErrorCode error);

    void createLink(Call call, Clock::time_point now);
    std::int32_t newLinkId();
    void runCalls(std::int32_t linkId, Clock::time_point now);
    Attempt attempt(Link& link, Call& call, Clock::time_point now);
    Attempt attemptCreateLink(Link& link, Call& call, Clock::time_point now);
    Attempt attemptRead(Link& link, Call& call, const vxi11::Device_ReadParms& parms, Clock::time_point now);
    Attempt attemptLock(Link& link, Call& call, const vxi11::Device_LockParms& parms, Clock::time_point now);
    Attempt attemptDocmd(Link& link, Call& call, const vxi11::Device_DocmdParms& parms,
                         Clock::time_point now);
    Attempt attemptBlockWrite(Link& link, Call& call, const vxi11::Device_DocmdParms& parms,
                              Clock::time_point now);
    Gate gate(const Link& link, Call& call, std::uint32_t flags, std::uint32_t lockTimeout,
              Clock::time_point now) const;
    Attempt notAdmitted(Call& call, Gate gate, Clock::time_point now) const;
    Attempt waitForLock(Call& call, Clock::time_point now) const;
    LockOutcome tryLock(const Link& link);
    // A request to the service is built in request_, in its payload's layout: the module and no
    // wait, then what the request adds.
    void startRequest(const Link& link);
    template <class T>
    void append(T value) {
        appendBytes(&value, sizeof value);
    }
    void appendBytes(const void* bytes, std::size_t size);
    ChassisService::Outcome request(const Link& link, protocol::MessageType type);
    Instrument& instrumentOf(const Link& link) const;
    void finish(const Call& call, std::vector<std::uint8_t> result);
    void endLink(std::int32_t id, bool answerCalls);
    void checkServiceRequests();

    ChassisService& service_;
    std::shared_ptr<const Mainframe> mainframe_;
    Vxi11Replies& replies_;
    std::uint16_t abortPort_ = 0;
    std::map<std::int32_t, Link> links_;
    std::int32_t lastLinkId_ = 0;
    std::vector<char> request_;  // reused for every request
};

}  // namespace kqsim
