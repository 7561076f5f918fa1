// The chassis as a VXI-11 device, without sockets: what each core and abort procedure does on the
// default chassis, with the links' waits in a time the test chooses, and the ChassisService shared
// with programs of the chassis socket (locks, replies).
#include "vxi11_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kqsim/kq_module.h"
#include "vxi11/chassis_commands.h"
#include "vxi11/rpc.h"

namespace {

using kqsim::Vxi11Connection;
using vxi11::CoreProcedure;
using vxi11::Device_ErrorCode;
using namespace std::chrono_literals;

// Two client connections, so the tests can show that a link answers only on the connection that
// created it and that closing one connection leaves the other's links alone.
constexpr Vxi11Connection kFirst = 1;
constexpr Vxi11Connection kSecond = 2;
// A program of the chassis socket, as the ChassisServer numbers them.
constexpr kqsim::ChassisService::ProgramId kSocketProgram = 7;

// The fixture is the device's own reply sink, since it passes *this to Vxi11Device. Every answer
// and service request comes back into the reply and serviceRequest overrides below. Nothing runs
// on its own: the device sees time move only when advanceBy hands it now_, so a waiting call is
// answered, if at all, inside a later advanceBy, abortCall or core call.
class Vxi11DeviceTest : public ::testing::Test, public kqsim::Vxi11Replies {
protected:
    using Clock = std::chrono::steady_clock;

    // One decoded reply, matched to its call by header.xid. The result stays as raw bytes so
    // answer<Result> can decode it later as whatever type the caller expects.
    struct Answer {
        Vxi11Connection connection = 0;
        vxi11::ReplyHeader header;
        std::vector<std::uint8_t> result;
    };

    // The members are initialised in declaration order: mainframe_, then service_, then device_.
    // Both service_ and device_ take the mainframe, and device_ also takes service_, so reordering
    // those fields would hand them an uninitialised object.
    Vxi11DeviceTest()
        : mainframe_(std::make_shared<kqsim::Mainframe>(kqsim::defaultChassis())),
          service_(mainframe_),
          device_(service_, mainframe_, *this) {
        // Every successful create_link reply reports this port; DeviceNamesNameModules checks for
        // 4321 in each one.
        device_.setAbortPort(4321);
        // Registers the program that socketRequest speaks as. LocksExcludeLinksAndSocketPrograms
        // later removes it to show that its lock goes with it.
        service_.addProgram(kSocketProgram);
    }

    // Called for every answer, whether given during the call or later. ASSERT_TRUE in a void
    // function only returns from reply, so an undecodable message is reported as a failure and
    // never stored in answers_.
    void reply(Vxi11Connection connection, std::vector<std::uint8_t> message) override {
        const auto decoded = vxi11::decodeReply(message);
        ASSERT_TRUE(decoded.ok());
        answers_.push_back(
            {connection, decoded.value.header, {decoded.value.result.begin(), decoded.value.result.end()}});
    }
    // The handle is kept as a string so a test can compare it directly with the bytes it gave
    // device_enable_srq, such as "h1".
    void serviceRequest(Vxi11Connection connection, std::span<const std::uint8_t> handle) override {
        serviceRequests_.emplace_back(connection, std::string(handle.begin(), handle.end()));
    }

    // The counter is pre-incremented from 0, so calls get xids 1, 2, 3 and so on. The abort test's
    // hand-picked xids 99 and 100 stay clear of them. The answer may already exist when coreCall
    // returns, or may come only after a later advanceBy, so the xid is returned for answer() to
    // look it up.
    template <class Parms>
    std::uint32_t send(CoreProcedure procedure, const Parms& parms, Vxi11Connection connection = kFirst) {
        const std::uint32_t xid = ++lastXid_;
        device_.coreCall(connection, xid, procedure, vxi11::encode(parms), now_);
        return xid;
    }

    // The answer to call `xid` so far, decoded as its result.
    template <class Result>
    std::optional<Result> answer(std::uint32_t xid) const {
        // Takes the first stored answer with this xid. No match yields an empty optional, which is
        // how the tests show a call is still waiting. A decode failure fails the test but still
        // returns the decoded value.
        for (const Answer& answer : answers_) {
            if (answer.header.xid != xid) continue;
            const auto result = vxi11::decode<Result>(answer.result);
            EXPECT_TRUE(result.ok()) << "the answer to call " << xid << " is no such result";
            return result.value;
        }
        return std::nullopt;
    }

    // A call answered at once.
    template <class Result, class Parms>
    Result call(CoreProcedure procedure, const Parms& parms, Vxi11Connection connection = kFirst) {
        // Checks for the answer right after sending. If the device held the call back (waiting on
        // a lock, on input or for room), the expectation fails and a default Result lets the test
        // run on.
        const auto result = answer<Result>(send(procedure, parms, connection));
        EXPECT_TRUE(result.has_value())
            << "call " << static_cast<int>(procedure) << " was not answered at once";
        return result.value_or(Result{});
    }

    // The second field is false, so the link does not lock at open, and the lock timeout is 0.
    // LocksExcludeLinksAndSocketPrograms builds Create_LinkParms by hand when it wants a lock at
    // open.
    vxi11::Create_LinkResp createLink(const std::string& device, Vxi11Connection connection = kFirst) {
        return call<vxi11::Create_LinkResp>(CoreProcedure::create_link,
                                            vxi11::Create_LinkParms{1, false, 0, device}, connection);
    }

    // The default "vxi0,24" reaches the same module as "inst0", per DeviceNamesNameModules. The
    // lid is returned even when creation failed, after the failure has been flagged.
    std::int32_t link(const std::string& device = "vxi0,24", Vxi11Connection connection = kFirst) {
        const auto created = createLink(device, connection);
        EXPECT_EQ(created.error, Device_ErrorCode::noError) << device;
        return created.lid;
    }

    // The io_timeout is fixed at 1000 ms. END is ORed into the caller's flags only when end is
    // true, so end=false leaves the message open and the next write continues it, as "*ID" then
    // "N?\n" shows.
    static vxi11::Device_WriteParms writeParms(std::int32_t lid, const std::string& text, bool end = true,
                                               std::uint32_t flags = 0, std::uint32_t lockTimeout = 0) {
        return {lid, 1000, lockTimeout, flags | (end ? vxi11::kFlagEnd : 0u), {text.begin(), text.end()}};
    }

    // The termination-character flag is always set with '\n', so each read stops after a newline.
    // Tests that want a whole reply at once build Device_ReadParms themselves with flags 0.
    static vxi11::Device_ReadParms readParms(std::int32_t lid, std::uint32_t requestSize = 4096,
                                             std::uint32_t ioTimeout = 1000, std::uint32_t flags = 0) {
        return {lid, requestSize, ioTimeout, 0, flags | vxi11::kFlagTermCharSet, '\n'};
    }

    vxi11::Device_WriteResp write(std::int32_t lid, const std::string& text, bool end = true,
                                  Vxi11Connection connection = kFirst) {
        return call<vxi11::Device_WriteResp>(CoreProcedure::device_write, writeParms(lid, text, end),
                                             connection);
    }

    vxi11::Device_ReadResp read(std::int32_t lid, std::uint32_t requestSize = 4096) {
        return call<vxi11::Device_ReadResp>(CoreProcedure::device_read, readParms(lid, requestSize));
    }

    // Both the write and the read go over the same connection, because a link refuses calls from
    // any other connection.
    std::string query(std::int32_t lid, const std::string& text, Vxi11Connection connection = kFirst) {
        EXPECT_EQ(write(lid, text, true, connection).error, Device_ErrorCode::noError);
        const auto reply =
            call<vxi11::Device_ReadResp>(CoreProcedure::device_read, readParms(lid), connection);
        EXPECT_EQ(reply.error, Device_ErrorCode::noError) << text;
        return {reply.data.begin(), reply.data.end()};
    }

    // device_unlock and destroy_link take only a Device_Link. The other generic procedures take
    // Device_GenericParms in VXI-11 order: lid, flags 0, lock_timeout 0 and io_timeout 1000 ms.
    vxi11::Device_Error simple(CoreProcedure procedure, std::int32_t lid,
                               Vxi11Connection connection = kFirst) {
        if (procedure == CoreProcedure::device_unlock || procedure == CoreProcedure::destroy_link)
            return call<vxi11::Device_Error>(procedure, vxi11::Device_Link{lid}, connection);
        return call<vxi11::Device_Error>(procedure, vxi11::Device_GenericParms{lid, 0, 0, 1000}, connection);
    }

    vxi11::Device_Error lock(std::int32_t lid, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0) {
        return call<vxi11::Device_Error>(CoreProcedure::device_lock,
                                         vxi11::Device_LockParms{lid, flags, lockTimeout});
    }

    // In VXI-11 order the fields are lid, flags 0, io_timeout, lock_timeout 0, the command code,
    // network_order, datasize 2 (the two-byte words the register commands carry) and data_in. The
    // data must already be encoded in the same byte order as networkOrder.
    vxi11::Device_DocmdResp docmd(std::int32_t lid, vxi11::ChassisCommand command,
                                  std::vector<std::uint8_t> data, bool networkOrder = true,
                                  std::uint32_t ioTimeout = 1000) {
        return call<vxi11::Device_DocmdResp>(
            CoreProcedure::device_docmd,
            vxi11::Device_DocmdParms{lid, 0, ioTimeout, 0, static_cast<std::int32_t>(command), networkOrder,
                                     2, std::move(data)});
    }

    // What a program of the chassis socket sends: a request for the first module.
    kqsim::ChassisService::Outcome socketRequest(kqsim::protocol::MessageType type,
                                                 const kqsim::protocol::PayloadWriter& rest = {}) {
        kqsim::protocol::PayloadWriter payload;
        // Two zero fields, 16 and 32 bits wide, come first and the request-specific bytes follow.
        // This is the shape every socket request in these tests has.
        payload.put<std::uint16_t>(0).put<std::uint32_t>(0);
        payload.putBytes(rest.bytes().data(), rest.bytes().size());
        return service_.handle(kSocketProgram, type, {payload.bytes().data(), payload.bytes().size()}, false);
    }

    // Deadlines fall exactly on their time. A 2000 ms lock wait is still unanswered after 1999 ms
    // and is answered once the last 1 ms is added.
    void advanceBy(Clock::duration step) {
        now_ += step;
        device_.advance(now_);
    }

    // at() throws if there is no such module, and the reference dynamic_cast throws std::bad_cast
    // if the instrument is not a KqModule. Index 0 is the module at vxi0,24, which the default
    // link reaches.
    kqsim::KqModule& module(std::size_t index = 0) {
        return dynamic_cast<kqsim::KqModule&>(*mainframe_->modules().at(index).instrument);
    }

    std::shared_ptr<kqsim::Mainframe> mainframe_;
    kqsim::ChassisService service_;
    kqsim::Vxi11Device device_;
    // Taken from the real clock only as a starting point; after that, only advanceBy moves it.
    Clock::time_point now_ = Clock::now();
    std::uint32_t lastXid_ = 0;
    std::vector<Answer> answers_;
    std::vector<std::pair<Vxi11Connection, std::string>> serviceRequests_;
};

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Link names are matched without regard to case. A name for no module, a malformed one or an empty
// one is refused with deviceNotAccessible, and no link is made.
TEST_F(Vxi11DeviceTest, DeviceNamesNameModules) {
    struct Case {
        const char* name;
        const char* identity;  // the start of its "*IDN?" reply, nullptr when refused
    };
    // "vxi0,24x", "vxi0,+24" and "vxi0," show that the address must be bare decimal digits with
    // nothing after them. "vxi0,65560" shows that an address too large for any module is refused
    // rather than wrapped.
    const Case cases[] = {
        {"inst0", "Harlowfen Instruments,KQ7120"},
        {"INST0", "Harlowfen Instruments,KQ7120"},
        {"vxi0,24", "Harlowfen Instruments,KQ7120"},
        {"VXI0,40", "Harlowfen Instruments,KQ7110"},
        {"vxi0,32", "Tarnwick Labs,TW4410"},
        {"vxi0,99", nullptr},
        {"vxi1,24", nullptr},
        {"inst1", nullptr},
        {"gpib0,24", nullptr},
        {"vxi0,", nullptr},
        {"vxi0,24x", nullptr},
        {"vxi,24", nullptr},
        {"vxi0,+24", nullptr},
        {"vxi0,65560", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto created = createLink(c.name);
        if (c.identity == nullptr) {
            EXPECT_EQ(created.error, Device_ErrorCode::deviceNotAccessible);
            continue;
        }
        ASSERT_EQ(created.error, Device_ErrorCode::noError);
        EXPECT_EQ(created.abortPort, 4321);
        EXPECT_EQ(created.maxRecvSize, kqsim::Vxi11Device::kMaxRecvSize);
        // Only the start of the reply is compared, because the reply goes on past the identity.
        EXPECT_TRUE(query(created.lid, "*IDN?\n").starts_with(c.identity));
        // Each accepted link is destroyed so that the final count can show none leaked, refused
        // names included.
        EXPECT_EQ(simple(CoreProcedure::destroy_link, created.lid).error, Device_ErrorCode::noError);
    }
    EXPECT_EQ(device_.linkCount(), 0u);
}

// Every one of the kMaxLinks links is taken on kFirst, so the next create fails with
// outOfResources until one is destroyed.
TEST_F(Vxi11DeviceTest, AtMost64LinksAndOnlyTheirOwnConnection) {
    std::vector<std::int32_t> links;
    for (std::size_t i = 0; i < kqsim::Vxi11Device::kMaxLinks; ++i) links.push_back(link("inst0"));
    EXPECT_EQ(createLink("inst0").error, Device_ErrorCode::outOfResources);
    EXPECT_EQ(simple(CoreProcedure::destroy_link, links.back()).error, Device_ErrorCode::noError);
    // Destroying the same lid twice fails the second time: a destroyed lid stops being valid at
    // once.
    EXPECT_EQ(simple(CoreProcedure::destroy_link, links.back()).error,
              Device_ErrorCode::invalidLinkIdentifier);
    // This fits only because a slot was freed just above.
    const std::int32_t another = link("inst0", kSecond);
    // A link is reached only through the connection that made it.
    EXPECT_EQ(write(another, "*CLS\n", true, kFirst).error, Device_ErrorCode::invalidLinkIdentifier);
    EXPECT_EQ(write(links.front(), "*CLS\n", true, kSecond).error, Device_ErrorCode::invalidLinkIdentifier);
    // Closing kFirst drops all of its remaining links; only the link made on kSecond is left.
    device_.connectionClosed(kFirst);
    EXPECT_EQ(device_.linkCount(), 1u);
}

TEST_F(Vxi11DeviceTest, MessagesInPiecesAndRepliesByReason) {
    const std::int32_t lid = link();
    // A message larger than one call: only its last piece carries END.
    EXPECT_EQ(write(lid, "*ID", false).error, Device_ErrorCode::noError);
    // The size counts only this call's three bytes, not the message built up over both pieces.
    EXPECT_EQ(write(lid, "N?\n").size, 3u);
    // A request for 10 bytes returns exactly 10, with reason requestCount and no END, because more
    // of the reply remains.
    auto reply = read(lid, 10);
    EXPECT_EQ(text(reply.data), "Harlowfen ");
    EXPECT_EQ(reply.reason, vxi11::kReasonRequestCount);
    // The remainder ends the reply and ends with '\n', so both END and TERMCHAR are reported
    // together.
    reply = read(lid);
    EXPECT_EQ(text(reply.data), "Instruments,KQ7120,0,A.02.05\n");
    EXPECT_EQ(reply.reason, vxi11::kReasonEnd | vxi11::kReasonTermChar);

    // A binary block holding the termination character: a read stops after it, the rest stays.
    write(lid, "TRAC:DEF 3,4\n");
    // The module's registers are set directly so that the block which "TRAC:DATA? 3,1" returns
    // holds termination characters, as the comment above describes.
    module().writeRegister(0x20, 3);
    module().writeRegister(0x22, 1);
    const std::uint16_t words[] = {0x0A41, 0x4242, 0x0A0A, 0x430A};
    module().writeRegisterBlock(0x26, words, 4, false);
    write(lid, "TRAC:DATA? 3,1\n");
    // Flags 0 turns off the termination character, so the whole block comes back in one 1000-byte
    // read with reason END only. It serves as the reference for the pieced reads below.
    const auto whole = call<vxi11::Device_ReadResp>(CoreProcedure::device_read,
                                                    vxi11::Device_ReadParms{lid, 1000, 1000, 0, 0, '\n'});
    EXPECT_EQ(whole.reason, vxi11::kReasonEnd);
    write(lid, "TRAC:DATA? 3,1\n");
    std::vector<std::uint8_t> pieces;
    std::vector<std::uint32_t> reasons;
    // The loop is capped at 10 reads so that a reply that never reports END ends the test instead
    // of spinning. It stops after the first reply that has END set.
    for (int reads = 0; reads < 10 && (reasons.empty() || (reasons.back() & vxi11::kReasonEnd) == 0);
         ++reads) {
        reply = read(lid);
        ASSERT_EQ(reply.error, Device_ErrorCode::noError);
        ASSERT_FALSE(reply.data.empty());
        EXPECT_EQ(reply.data.back(), '\n');
        EXPECT_EQ(reply.reason & vxi11::kReasonTermChar, vxi11::kReasonTermChar);
        pieces.insert(pieces.end(), reply.data.begin(), reply.data.end());
        reasons.push_back(reply.reason);
    }
    EXPECT_EQ(pieces, whole.data);
    EXPECT_EQ(reasons.size(), 5u);  // four newlines inside the block, one after it
    EXPECT_EQ(reasons.back(), vxi11::kReasonEnd | vxi11::kReasonTermChar);

    // Without the termination character flag the whole reply comes at once.
    write(lid, "*IDN?\n");
    // The termination character 'A' also appears in the reply ("A.02.05"). With flags 0 it is
    // ignored, and the read is not cut there.
    reply = call<vxi11::Device_ReadResp>(CoreProcedure::device_read,
                                         vxi11::Device_ReadParms{lid, 1000, 1000, 0, 0, 'A'});
    EXPECT_EQ(reply.reason, vxi11::kReasonEnd);
    EXPECT_EQ(text(reply.data), "Harlowfen Instruments,KQ7120,0,A.02.05\n");

    // A read of zero bytes returns at once with reason requestCount.
    EXPECT_EQ(read(lid, 0).reason, vxi11::kReasonRequestCount);
    // One byte over kMaxRecvSize in a single write is refused as a parameter error.
    EXPECT_EQ(write(lid, std::string(kqsim::Vxi11Device::kMaxRecvSize + 1, ' ')).error,
              Device_ErrorCode::parameterError);
}

// The link holds an unfinished message, so its read has nothing to return and waits out its 10000
// ms io_timeout. The wait is split into two 5 s steps to show that it is not answered early.
TEST_F(Vxi11DeviceTest, ReadWaitsUntilItsTimeoutAndTheReplyStillComes) {
    const std::int32_t lid = link();
    const std::int32_t other = link("vxi0,40", kSecond);
    write(lid, "*IDN?", false);  // the message is not complete: no reply yet
    const std::uint32_t waiting = send(CoreProcedure::device_read, readParms(lid, 4096, 10000));
    advanceBy(5s);
    EXPECT_FALSE(answer<vxi11::Device_ReadResp>(waiting));
    // Another link is not held up meanwhile.
    EXPECT_TRUE(query(other, "*IDN?\n", kSecond).starts_with("Harlowfen Instruments,KQ7110"));
    advanceBy(5s);
    const auto timedOut = answer<vxi11::Device_ReadResp>(waiting);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->error, Device_ErrorCode::ioTimeout);
    EXPECT_TRUE(timedOut->data.empty());
    // The timeout did not discard the partial message. This newline completes "*IDN?", and the
    // next read gets its reply.
    EXPECT_EQ(write(lid, "\n").error, Device_ErrorCode::noError);
    EXPECT_EQ(text(read(lid).data), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    // With both links idle, the device has no pending deadline to wake for.
    EXPECT_EQ(device_.nextWake(), std::nullopt);
}

TEST_F(Vxi11DeviceTest, AbortEndsTheCallInProgressOfThatLinkOnly) {
    const std::int32_t lid = link();
    // The read waits, since nothing is queued, for up to 10000 ms. The write sent after it on the
    // same link stays unanswered behind it, so the connection has two calls and the bytes of both
    // encoded arguments outstanding.
    const std::uint32_t blocked = send(CoreProcedure::device_read, readParms(lid, 4096, 10000));
    const std::uint32_t queued = send(CoreProcedure::device_write, writeParms(lid, "*IDN?\n"));
    EXPECT_FALSE(answer<vxi11::Device_WriteResp>(queued));
    EXPECT_EQ(device_.unanswered(kFirst), 2u);
    EXPECT_EQ(device_.unansweredBytes(kFirst), vxi11::encode(readParms(lid, 4096, 10000)).size() +
                                                   vxi11::encode(writeParms(lid, "*IDN?\n")).size());

    // The abort channel takes its calls on kSecond, yet it reaches the link made on kFirst: aborts
    // go by lid, not by connection. An unknown lid is answered with invalidLinkIdentifier and
    // nothing is ended.
    device_.abortCall(kSecond, 99, vxi11::encode(vxi11::Device_Link{lid + 100}), now_);
    EXPECT_EQ(answer<vxi11::Device_Error>(99)->error, Device_ErrorCode::invalidLinkIdentifier);
    device_.abortCall(kSecond, 100, vxi11::encode(vxi11::Device_Link{lid}), now_);
    EXPECT_EQ(answer<vxi11::Device_Error>(100)->error, Device_ErrorCode::noError);
    EXPECT_EQ(answer<vxi11::Device_ReadResp>(blocked)->error, Device_ErrorCode::abort);
    // The link's next call goes on.
    EXPECT_EQ(answer<vxi11::Device_WriteResp>(queued)->error, Device_ErrorCode::noError);
    // Once the aborted read and the queued write are both answered, kFirst has no calls and no
    // bytes outstanding.
    EXPECT_EQ(device_.unanswered(kFirst), 0u);
    EXPECT_EQ(device_.unansweredBytes(kFirst), 0u);
    EXPECT_EQ(text(read(lid).data), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
}

TEST_F(Vxi11DeviceTest, LocksExcludeLinksAndSocketPrograms) {
    using kqsim::protocol::MessageType;
    const std::int32_t holder = link();
    const std::int32_t other = link("inst0", kSecond);
    // Unlocking a link that holds no lock is an error, not a no-op.
    EXPECT_EQ(simple(CoreProcedure::device_unlock, holder).error, Device_ErrorCode::noLockHeldByThisLink);
    EXPECT_EQ(lock(holder).error, Device_ErrorCode::noError);
    EXPECT_EQ(lock(holder).error, Device_ErrorCode::noError);  // held once: one unlock frees it

    // Without waitlock another link is refused at once; with it, it waits up to its lock_timeout.
    EXPECT_EQ(write(other, "*CLS\n", true, kSecond).error, Device_ErrorCode::deviceLockedByAnotherLink);
    EXPECT_EQ(call<vxi11::Device_ReadStbResp>(CoreProcedure::device_readstb,
                                              vxi11::Device_GenericParms{other, 0, 0, 1000}, kSecond)
                  .error,
              Device_ErrorCode::deviceLockedByAnotherLink);
    // With waitlock and a 2000 ms lock_timeout, the lock request is held until the full 2000 ms
    // pass, then refused.
    const std::uint32_t timesOut =
        send(CoreProcedure::device_lock, vxi11::Device_LockParms{other, vxi11::kFlagWaitLock, 2000}, kSecond);
    advanceBy(1999ms);
    EXPECT_FALSE(answer<vxi11::Device_Error>(timesOut));
    advanceBy(1ms);
    EXPECT_EQ(answer<vxi11::Device_Error>(timesOut)->error, Device_ErrorCode::deviceLockedByAnotherLink);
    // This write waits up to its 5000 ms lock_timeout. It is checked again after the unlock and
    // one more 1 ms advance, by which time it has been carried out.
    const std::uint32_t waits = send(CoreProcedure::device_write,
                                     writeParms(other, "*IDN?\n", true, vxi11::kFlagWaitLock, 5000), kSecond);
    advanceBy(1s);
    EXPECT_FALSE(answer<vxi11::Device_WriteResp>(waits));
    // A program of the chassis socket is held off the same way.
    EXPECT_EQ(socketRequest(MessageType::StatusByte).type, MessageType::Locked);
    EXPECT_EQ(simple(CoreProcedure::device_unlock, holder).error, Device_ErrorCode::noError);
    advanceBy(1ms);
    EXPECT_EQ(answer<vxi11::Device_WriteResp>(waits)->error, Device_ErrorCode::noError);

    // A lock the socket program holds keeps links off, until it goes with the program.
    kqsim::protocol::PayloadWriter exclusive;
    exclusive.put(static_cast<std::uint8_t>(kqsim::LockType::Exclusive)).putText("");
    EXPECT_EQ(socketRequest(MessageType::Lock, exclusive).type, MessageType::Ok);
    // The socket program's exclusive lock refuses link calls of every kind shown: lock, trigger
    // and register docmd.
    EXPECT_EQ(lock(holder).error, Device_ErrorCode::deviceLockedByAnotherLink);
    EXPECT_EQ(simple(CoreProcedure::device_trigger, holder).error,
              Device_ErrorCode::deviceLockedByAnotherLink);
    EXPECT_EQ(docmd(holder, vxi11::ChassisCommand::readWord, vxi11::encodeWordAddress({0}, true)).error,
              Device_ErrorCode::deviceLockedByAnotherLink);
    // Removing the program releases its lock, so the holder can lock again straight away.
    service_.removeProgram(kSocketProgram);
    EXPECT_EQ(lock(holder).error, Device_ErrorCode::noError);

    // A link that locks at open waits up to lock_timeout, and is not made when it cannot lock.
    const std::uint32_t opening =
        send(CoreProcedure::create_link, vxi11::Create_LinkParms{1, true, 500, "vxi0,24"}, kSecond);
    // The link being opened is counted while it waits for the lock: holder, other and this one
    // make three. After its 500 ms it is refused and removed, leaving two.
    EXPECT_EQ(device_.linkCount(), 3u);
    advanceBy(500ms);
    EXPECT_EQ(answer<vxi11::Create_LinkResp>(opening)->error, Device_ErrorCode::deviceLockedByAnotherLink);
    EXPECT_EQ(device_.linkCount(), 2u);
    // The lock goes with its link, or with its connection.
    const std::uint32_t next =
        send(CoreProcedure::create_link, vxi11::Create_LinkParms{1, true, 500, "vxi0,24"}, kSecond);
    // Destroying the holder releases its lock, so the waiting create_link on kSecond succeeds
    // after the next advance.
    EXPECT_EQ(simple(CoreProcedure::destroy_link, holder).error, Device_ErrorCode::noError);
    advanceBy(1ms);
    EXPECT_EQ(answer<vxi11::Create_LinkResp>(next)->error, Device_ErrorCode::noError);
    // Closing kSecond drops the link that locked at open and its lock, so a fresh link on kFirst
    // can lock.
    device_.connectionClosed(kSecond);
    EXPECT_EQ(lock(link()).error, Device_ErrorCode::noError);
}

TEST_F(Vxi11DeviceTest, RepliesBelongToWhoAsked) {
    using kqsim::protocol::MessageType;
    const std::int32_t lid = link();
    // The link's query reply is left unread while a socket program and another link talk to the
    // same module in between.
    write(lid, "*IDN?\n");
    // A socket program's query in between gets its own reply; the link's stays for the link.
    kqsim::protocol::PayloadWriter message;
    // The 17 is the length of the query text including its newline.
    message.put<std::uint8_t>(1).putBytes("SOUR:VOLT:LEV? 1\n", 17);
    EXPECT_EQ(socketRequest(MessageType::Write, message).type, MessageType::Ok);
    EXPECT_EQ(write(link("inst0", kSecond), "SOUR:VOLT:LEV 2.5,(@1)\n", true, kSecond).error,
              Device_ErrorCode::noError);
    EXPECT_EQ(text(read(lid).data), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    kqsim::protocol::PayloadWriter size;
    size.put<std::uint32_t>(100);
    const auto socketReply = socketRequest(MessageType::Read, size);
    // The first two payload bytes are skipped. The socket program's query was read before the
    // other link set 2.5, so its reply is "0\n" even though the voltage is now 2.5.
    EXPECT_EQ(std::string(socketReply.payload.begin() + 2, socketReply.payload.end()), "0\n");
    EXPECT_EQ(module().programmedVoltage(1), 2.5);
}

TEST_F(Vxi11DeviceTest, StatusByteClearTriggerAndServiceRequests) {
    const std::int32_t lid = link();
    const std::int32_t other = link("inst0", kSecond);
    EXPECT_EQ(call<vxi11::Device_Error>(CoreProcedure::device_enable_srq,
                                        vxi11::Device_EnableSrqParms{lid, true, {'h', '1'}})
                  .error,
              Device_ErrorCode::noError);
    // "*SRE 4" enables only the error-queue bit, so nothing is requested until an error arrives.
    write(lid, "*CLS;*SRE 4\n");
    advanceBy(1ms);
    EXPECT_TRUE(serviceRequests_.empty());
    // The error comes from the other connection's link, but the service request goes to kFirst,
    // the connection that enabled it, because both links share the module.
    write(other, "NO:SUCH\n", true, kSecond);  // an error in the queue: the module requests service
    advanceBy(1ms);
    // A second advance adds no request: each condition is reported once, until "*CLS" clears it.
    advanceBy(1ms);
    ASSERT_EQ(serviceRequests_.size(), 1u);  // once per request
    EXPECT_EQ(serviceRequests_[0], std::make_pair(kFirst, std::string("h1")));
    const auto polled = call<vxi11::Device_ReadStbResp>(CoreProcedure::device_readstb,
                                                        vxi11::Device_GenericParms{lid, 0, 0, 1000});
    // 0x44 is the enabled bit 0x04 together with the IEEE 488.2 summary bit 0x40.
    EXPECT_EQ(polled.stb & 0x44, 0x44);
    write(lid, "*CLS\n");
    write(lid, "NO:SUCH\n");
    // Here the new request arrives without any advanceBy in between.
    EXPECT_EQ(serviceRequests_.size(), 2u);
    call<vxi11::Device_Error>(CoreProcedure::device_enable_srq, vxi11::Device_EnableSrqParms{lid, false, {}});
    // After device_enable_srq with false, a fresh error brings no request.
    write(lid, "*CLS;NO:SUCH\n");
    advanceBy(1ms);
    EXPECT_EQ(serviceRequests_.size(), 2u);

    // Device clear drops the unread reply; the status byte keeps its error bit.
    write(lid, "*IDN?\n");
    EXPECT_EQ(simple(CoreProcedure::device_clear, lid).error, Device_ErrorCode::noError);
    // The mask keeps 0x10 (message available, in IEEE 488.2) and 0x04. The clear dropped the
    // unread reply, so only 0x04 remains.
    EXPECT_EQ(call<vxi11::Device_ReadStbResp>(CoreProcedure::device_readstb,
                                              vxi11::Device_GenericParms{lid, 0, 0, 0})
                      .stb &
                  0x14,
              0x04);
    // Trigger steps a scanning channel as "*TRG" does.
    write(lid, "*CLS;:SCAN:TABL 1,1.0,2.0;:SCAN:LIM 1,2;:SCAN ON,(@1)\n");
    EXPECT_EQ(simple(CoreProcedure::device_trigger, lid).error, Device_ErrorCode::noError);
    EXPECT_EQ(module().scanPosition(1), 1);
    EXPECT_EQ(simple(CoreProcedure::device_remote, lid).error, Device_ErrorCode::noError);
    EXPECT_EQ(simple(CoreProcedure::device_local, lid).error, Device_ErrorCode::noError);
}

TEST_F(Vxi11DeviceTest, RegisterCommands) {
    const std::int32_t lid = link();
    // Every register command is run in both byte orders, and the results must be the same.
    for (const bool networkOrder : {true, false}) {
        SCOPED_TRACE(networkOrder);
        auto result = docmd(lid, vxi11::ChassisCommand::readWord,
                            vxi11::encodeWordAddress({0x00}, networkOrder), networkOrder);
        EXPECT_EQ(vxi11::decodeWords(result.data_out, networkOrder), std::vector<std::uint16_t>{0xBA5D});
        result = docmd(lid, vxi11::ChassisCommand::moveIn,
                       vxi11::encodeBlockRead({0x00, 2, true}, networkOrder), networkOrder);
        EXPECT_EQ(vxi11::decodeWords(result.data_out, networkOrder),
                  (std::vector<std::uint16_t>{0xBA5D, 0xF103}));
        // Register-mode DAC: channel 5 to code 0xC000 (+10 V on the 20 V range).
        EXPECT_EQ(docmd(lid, vxi11::ChassisCommand::writeWord,
                        vxi11::encodeWordWrite({0x28, 4}, networkOrder), networkOrder)
                      .error,
                  Device_ErrorCode::noError);
        docmd(lid, vxi11::ChassisCommand::writeWord, vxi11::encodeWordWrite({0x2A, 0xC000}, networkOrder),
              networkOrder);
        EXPECT_EQ(module().dacCode(5), 0xC000);
        // Resets the register directly so the second pass can show its own write set the code to
        // 0xC000, not the value left by the first pass.
        module().writeRegister(0x2A, 0x8000);
        const auto listed = vxi11::decodeModuleList(
            docmd(lid, vxi11::ChassisCommand::listModules, {}, networkOrder).data_out, networkOrder);
        ASSERT_TRUE(listed);
        // Each module's bus position (24, 32, 40) appears in the list; the list must match exactly
        // in both byte orders.
        EXPECT_EQ(*listed,
                  (std::vector<vxi11::ChassisModule>{
                      {0, 24, 2, 0xA5D, 0x103}, {0, 32, 3, 0xF3A, 0x201}, {0, 40, 4, 0xA5D, 0x103}}));
    }
    struct Refused {
        const char* what;
        std::int32_t command;
        std::vector<std::uint8_t> data;
        Device_ErrorCode error;
    };
    // Each refusal checks one argument rule. Three bytes are one short of the address readWord
    // reads. 0x10000 is one past the 16-bit space. Nine two-byte words from byte offset 0xFFF0 end
    // at 0x10001, past 0xFFFF, where eight would end exactly at 0xFFFF. The increment case is
    // built from raw bytes because encodeBlockRead takes its increment as true or false, so only
    // raw bytes can carry a 2.
    const Refused refused[] = {
        {"a code of nobody's", 0x020000, {}, Device_ErrorCode::operationNotSupported},
        {"a data_in one byte short",
         static_cast<std::int32_t>(vxi11::ChassisCommand::readWord),
         {0, 0, 0},
         Device_ErrorCode::parameterError},
        {"an offset beyond A16", static_cast<std::int32_t>(vxi11::ChassisCommand::readWord),
         vxi11::encodeWordAddress({0x10000}, true), Device_ErrorCode::parameterError},
        {"a block running past A16", static_cast<std::int32_t>(vxi11::ChassisCommand::moveIn),
         vxi11::encodeBlockRead({0xFFF0, 9, true}, true), Device_ErrorCode::parameterError},
        {"an increment of 2",
         static_cast<std::int32_t>(vxi11::ChassisCommand::moveIn),
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2},
         Device_ErrorCode::parameterError},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(call<vxi11::Device_DocmdResp>(
                      CoreProcedure::device_docmd,
                      vxi11::Device_DocmdParms{lid, 0, 1000, 0, r.command, true, 2, r.data})
                      .error,
                  r.error);
    }
}

TEST_F(Vxi11DeviceTest, BlockWriteWaitsForRoomUntilItsTimeout) {
    const std::int32_t lid = link();
    const std::int32_t other = link("vxi0,40", kSecond);
    // The FIFO takes 262144 words; it does not play, so nothing makes room.
    const std::vector<std::uint16_t> words(262144 + 10, 0x8000);
    const std::uint32_t filling = send(
        CoreProcedure::device_docmd,
        vxi11::Device_DocmdParms{lid, 0, 2000, 0, static_cast<std::int32_t>(vxi11::ChassisCommand::moveOut),
                                 true, 2, vxi11::encodeBlockWrite({0x20, false, words}, true)});
    advanceBy(1s);
    EXPECT_FALSE(answer<vxi11::Device_DocmdResp>(filling));
    // Another link is served while the block write waits for room.
    EXPECT_TRUE(query(other, "*IDN?\n", kSecond).starts_with("Harlowfen"));
    advanceBy(1s);
    const auto result = answer<vxi11::Device_DocmdResp>(filling);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, Device_ErrorCode::ioTimeout);
    // After its 2000 ms io_timeout, the write reports ioTimeout but also how many words it did
    // move: the 262144 that fit. Those words stay in the FIFO.
    EXPECT_EQ(vxi11::decodeCount(result->data_out, true), 262144u);
    EXPECT_EQ(module().fifoFill(), 262144u);
}

TEST_F(Vxi11DeviceTest, GarbageArgumentsAndUnknownProceduresAreAnsweredAsSuch) {
    // Three bytes decode as no Device_WriteParms, so the call is answered with the RPC accept
    // status garbageArgs rather than a device error.
    device_.coreCall(kFirst, 5, CoreProcedure::device_write, std::vector<std::uint8_t>{1, 2, 3}, now_);
    // Indexing answers_ directly relies on each of these calls being answered at once, in order.
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].header.acceptStat, vxi11::AcceptStat::garbageArgs);
    device_.abortCall(kFirst, 6, std::vector<std::uint8_t>{}, now_);
    EXPECT_EQ(answers_[1].header.acceptStat, vxi11::AcceptStat::garbageArgs);
    // 21 is outside the CoreProcedure values this device serves, so the answer is procUnavail.
    device_.coreCall(kFirst, 7, static_cast<CoreProcedure>(21), vxi11::encode(vxi11::Device_Link{1}), now_);
    EXPECT_EQ(answers_[2].header.acceptStat, vxi11::AcceptStat::procUnavail);
}

}  // namespace
