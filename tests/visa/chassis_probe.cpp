// A second program on the chassis server, for the server tests: one VISA operation from the command
// line, its result on standard output. Sessions have a timeout of 500 ms, or MS with -t MS first.
//   chassis_probe query RESOURCE TEXT    write TEXT and a newline, print the reply
//   chassis_probe read RESOURCE          print the status of a read and what it got
//   chassis_probe write RESOURCE TEXT    write TEXT and a newline, close the session
//   chassis_probe try-write RESOURCE TEXT   the same, printing the status of the write
//   chassis_probe write-when-told RESOURCE TEXT   open, print "ready", write once a line comes on
//                                        standard input, close and print the status of the write
//   chassis_probe hold-lock RESOURCE     lock the module, print the status, keep the lock until
//                                        standard input ends
//   chassis_probe fill-fifo RESOURCE N   move N words into the FIFO port, waiting for room for ever
//   chassis_probe traced-writes RESOURCE TEXT   write TEXT and a newline, print how many messages the
//                                        bus trace holds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kqvisa/bus_trace.h"
#include "visa.h"

namespace {

constexpr ViBusAddress kFifoPort = 0x20;

int fail(const char* what, ViStatus status) {
    std::printf("%s failed: %ld\n", what, static_cast<long>(status));
    return 1;
}

ViStatus writeLine(ViSession session, const char* text) {
    const std::string line = std::string(text) + "\n";
    ViUInt32 count = 0;
    return viWrite(session, reinterpret_cast<ViConstBuf>(line.data()), static_cast<ViUInt32>(line.size()),
                   &count);
}

void waitForInput() {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr && std::strchr(line, '\n') == nullptr) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    ViUInt32 timeout = 500;
    if (argc > 2 && std::string_view(argv[1]) == "-t") {
        timeout = static_cast<ViUInt32>(std::strtoul(argv[2], nullptr, 10));
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) return 2;
    const std::string_view command = argv[1];
    ViSession resourceManager = VI_NULL;
    ViSession session = VI_NULL;
    if (const ViStatus status = viOpenDefaultRM(&resourceManager); status < VI_SUCCESS)
        return fail("viOpenDefaultRM", status);
    if (const ViStatus status = viOpen(resourceManager, argv[2], VI_NULL, VI_NULL, &session);
        status < VI_SUCCESS)
        return fail("viOpen", status);
    viSetAttribute(session, VI_ATTR_TMO_VALUE, timeout);

    if ((command == "write" || command == "try-write" || command == "write-when-told") && argc == 4) {
        if (command == "write-when-told") {
            std::printf("ready\n");
            std::fflush(stdout);
            waitForInput();
        }
        const ViStatus status = writeLine(session, argv[3]);
        viClose(resourceManager);
        if (command == "write") return status < VI_SUCCESS ? fail("viWrite", status) : 0;
        std::printf("%ld\n", static_cast<long>(status));
        return 0;
    }
    if (command == "traced-writes" && argc == 4) {
        if (const ViStatus status = writeLine(session, argv[3]); status < VI_SUCCESS)
            return fail("viWrite", status);
        std::printf("%zu\n", kqvisa::writtenMessages().size());
        return 0;
    }
    if (command == "query" && argc == 4) {
        if (const ViStatus status = writeLine(session, argv[3]); status < VI_SUCCESS)
            return fail("viWrite", status);
    }
    if (command == "query" || command == "read") {
        char reply[1024];
        ViUInt32 count = 0;
        const ViStatus status = viRead(session, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count);
        if (command == "read")
            std::printf("%ld ", static_cast<long>(status));
        else if (status < VI_SUCCESS)
            return fail("viRead", status);
        std::fwrite(reply, 1, count, stdout);
        return 0;
    }
    if (command == "hold-lock") {
        std::printf("%ld\n", static_cast<long>(viLock(session, VI_EXCLUSIVE_LOCK, 5000, VI_NULL, VI_NULL)));
        std::fflush(stdout);
        waitForInput();
        return 0;
    }
    if (command == "fill-fifo" && argc == 4) {
        const std::vector<ViUInt16> words(std::strtoul(argv[3], nullptr, 10), 0x8000);
        viSetAttribute(session, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE);
        viSetAttribute(session, VI_ATTR_DEST_INCREMENT, 0);
        const ViStatus status =
            viMoveOut16(session, VI_A16_SPACE, kFifoPort, words.size(), const_cast<ViUInt16*>(words.data()));
        std::printf("%ld\n", static_cast<long>(status));
        return 0;
    }
    return 2;
}
