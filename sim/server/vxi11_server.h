// The chassis served by VXI-11 on TCP/IP, beside the chassis socket and on its thread: the core and
// abort channels of every client, the interrupt channels the server opens back to them, and the
// portmapper (registered with the system's, or answered here). What the procedures do is the
// Vxi11Device's; this class owns the sockets and keeps every connection bounded: a record above the
// largest call, or one that is no RPC call, closes that connection only; a connection with many
// calls unanswered or much output unsent is read no further until it catches up, so a client that
// stops reading or sends garbage never holds up another.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_filter.h"
#include "chassis_service.h"
#include "served_alongside.h"
#include "unix_socket.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"
#include "vxi11_device.h"
#include "vxi11_portmapper.h"

namespace kqsim {

struct Vxi11Options {
    std::uint32_t address = 0x7F000001;  // host byte order; 0 for every interface
    AddressFilter allowed;
    // Where to answer portmapper calls instead of port 111 (0: a free port); leaves port 111 and
    // the system's portmapper alone.
    std::optional<std::uint16_t> portmapperPort;
};

class Vxi11Server final : public ServedAlongside, private Vxi11Replies {
public:
    static constexpr std::size_t kMaxConnections = 128;     // core, abort and portmapper together
    static constexpr std::size_t kMaxUnansweredCalls = 16;  // per connection
    static constexpr std::size_t kMaxUnansweredBytes = 2 * Vxi11Device::kMaxRecvSize;  // their arguments
    static constexpr std::size_t kOutputLimit = 2 * Vxi11Device::kMaxRecvSize;         // per connection

    Vxi11Server(ChassisService& service, std::shared_ptr<const Mainframe> mainframe, Vxi11Options options);
    // Takes the core program's mapping out of the system portmapper when it was put there.
    ~Vxi11Server() override;
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    // Opens the listeners and settles the portmapper; false with the reason in `error` when the
    // core or abort channel cannot listen, or the portmapper cannot on the port --portmapper-port
    // names. What it serves goes to the log.
    bool listen(std::string& error);

    void addPolled(std::vector<pollfd>& polled) override;
    void handlePolled(std::span<const pollfd> polled) override;
    void afterTurn() override;
    std::optional<Clock::time_point> nextWake() const override;

private:
    enum class Channel { core, abort, portmapper };
    static constexpr std::uint32_t kNotWatched = 0xFFFFFFFF;

    struct InterruptChannel {
        FileDescriptor socket;
        bool connected = false;
        std::optional<std::uint32_t> createXid;  // create_intr_chan answered once connected
        Clock::time_point connectDeadline{};
        std::uint32_t program = 0;
        std::uint32_t version = 0;
        std::uint32_t lastXid = 0;
        std::vector<std::uint8_t> output;
        std::size_t sent = 0;
        std::uint32_t watching = kNotWatched;
    };

    struct Connection {
        explicit Connection(std::size_t maxRecordSize) : records(maxRecordSize) {}

        Vxi11Connection id = 0;
        Channel channel = Channel::core;
        FileDescriptor socket;
        std::uint32_t peerAddress = 0;
        std::string peer;  // for the log
        vxi11::RecordDecoder records;
        std::vector<std::uint8_t> input;  // received: [inputUsed, inputLength) not yet decoded
        std::size_t inputLength = 0;
        std::size_t inputUsed = 0;

        bool hasInput() const { return inputUsed < inputLength; }

        std::vector<std::uint8_t> record;  // the record being handled; its storage is reused
        std::vector<std::uint8_t> output;  // from `outputSent` on
        std::size_t outputSent = 0;
        bool peerClosed = false;
        bool failed = false;  // sent garbage or broke: closed without another word
        std::unique_ptr<InterruptChannel> interrupt;
    };

    void reply(Vxi11Connection connection, std::vector<std::uint8_t> message) override;
    void serviceRequest(Vxi11Connection connection, std::span<const std::uint8_t> handle) override;

    bool servePortmapper(std::uint16_t port, std::string& error);
    void handleWatched();
    void accept(int listener, Channel channel);
    void receive(Connection& connection);
    void decodeInput(Connection& connection);
    bool heldBack(const Connection& connection) const;
    void handleRecord(Connection& connection, std::span<const std::uint8_t> record);
    void handleCoreCall(Connection& connection, const vxi11::CallHeader& header,
                        std::span<const std::uint8_t> arguments);
    void createInterruptChannel(Connection& connection, std::uint32_t xid,
                                std::span<const std::uint8_t> arguments);
    void destroyInterruptChannel(Connection& connection, std::uint32_t xid);
    void interruptReady(Connection& connection, short events);
    void endInterruptChannel(Connection& connection, const std::string& why);
    void answerDatagram();
    // Sets what epoll watches `fd` for, when that changed.
    void watch(int fd, std::uint64_t key, std::uint32_t events, std::uint32_t& watching);
    void flush(Connection& connection);
    void flushInterrupt(Connection& connection);
    void closeFinished();
    void log(const std::string& text) const;

    Vxi11Options options_;
    Vxi11Device device_;
    Vxi11Ports ports_;
    FileDescriptor coreListener_;
    FileDescriptor abortListener_;
    FileDescriptor portmapperListener_;
    FileDescriptor portmapperDatagrams_;
    bool registeredWithSystem_ = false;
    std::map<Vxi11Connection, Connection> connections_;
    Vxi11Connection lastConnectionId_ = 0;
    FileDescriptor epoll_;  // the listeners and interrupt channels; the loop polls it as one descriptor
    std::array<std::uint32_t, 4> listenersWatching_{};
    std::vector<Vxi11Connection> polledConnections_;  // after the epoll set, in the order added
    std::optional<Clock::time_point> acceptPausedUntil_;
    bool reportedFull_ = false;
};

}  // namespace kqsim
