// A chassis server of the test's own: kq7120-chassis started on a socket and a state folder in a
// private temporary folder, and programs started against it. Tests never touch a user's server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chassis_protocol.h"
#include "unix_socket.h"

namespace kqvisatest {

// Runs `program` with `arguments` and the environment of this process plus `extraEnvironment`
// ("NAME=value"); -1 when it cannot be started.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment = {});
// Waits for the program to end; its exit status, or -1 when it was killed or cannot be waited for.
int waitForProgram(pid_t pid);
// Runs the program to its end and gives its standard output (with its standard error after it when
// `withErrors`); `status` gets its exit status.
std::string runProgram(const std::string& program, const std::vector<std::string>& arguments, int& status,
                       const std::vector<std::string>& extraEnvironment = {}, bool withErrors = false);

// A program the test talks to: lines to its standard input, lines from its standard output.
class ProgramDialog {
public:
    ProgramDialog(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment = {});
    // Kills the program if it still runs.
    ~ProgramDialog();
    ProgramDialog(const ProgramDialog&) = delete;
    ProgramDialog& operator=(const ProgramDialog&) = delete;

    pid_t pid() const { return pid_; }
    // The next line it writes, without the newline; "" once its output ends.
    std::string readLine();
    void writeLine(const std::string& line);
    // Its exit status, or -1 when it was killed.
    int wait();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
};

// A connection of the test's own that speaks the server's protocol by hand.
class RawClient {
public:
    // Connected to `socketPath`, or not connected at all (valid() false).
    explicit RawClient(const std::string& socketPath);

    static std::string frame(kqsim::protocol::MessageType type, std::uint32_t sequence,
                             const std::vector<char>& payload = {});
    // A message for the first module, written whole.
    static std::string message(std::uint32_t sequence, const std::string& text);

    bool valid() const { return socket_.valid(); }
    bool send(std::string bytes);
    // `bytes` with the descriptor `file` passed along (SCM_RIGHTS), as a program shares memory.
    bool sendWithFile(const std::string& bytes, int file);
    // The next answer's header, or nothing when none comes within 5 s or the connection ends.
    std::optional<kqsim::protocol::FrameHeader> receive();
    void close() { socket_.reset(); }

private:
    kqsim::FileDescriptor socket_;
};

struct ServerOptions {
    int fileLimit = 0;                   // the server's limit of open files (ulimit -n), 0 for the test's own
    std::string logFile;                 // where its standard error goes, "" for the test's own
    std::vector<std::string> arguments;  // more options for the server (--vxi11 ...)
};

class ChassisServerProcess {
public:
    // Starts the server (KQ_CHASSIS_SERVER) in a new private folder and waits until it answers.
    explicit ChassisServerProcess(const ServerOptions& options = {});
    // Stops the server (if running) and removes the folder.
    ~ChassisServerProcess();
    ChassisServerProcess(const ChassisServerProcess&) = delete;
    ChassisServerProcess& operator=(const ChassisServerProcess&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& socketPath() const { return socketPath_; }
    bool answering() const;
    pid_t pid() const { return pid_; }
    // SIGSTOP and SIGCONT: the server stops taking and answering requests, then carries on.
    void pause();
    void resume();
    // SIGKILL: no clean shutdown.
    void kill();
    // SIGTERM; the server's exit status.
    int stop();
    // A new server on the same socket and state folder, after this one stopped or was killed.
    void restart();

private:
    void waitUntilAnswering() const;

    std::string folder_;
    std::string socketPath_;
    pid_t pid_ = -1;
    bool paused_ = false;
};

// Points this process's simulated VISA at `socketPath` (KQ7120_SIM_SERVER) and drops the mainframe
// in use, so the next search looks again; the previous setting is restored at the end.
class UseChassisServer {
public:
    explicit UseChassisServer(const std::string& socketPath);
    ~UseChassisServer();
    UseChassisServer(const UseChassisServer&) = delete;
    UseChassisServer& operator=(const UseChassisServer&) = delete;
};

}  // namespace kqvisatest
