/*
 * Starts child programs for the tests and runs a private chassis server for them. Every child goes
 * through spawn, which builds argv and an environment in which the extra NAME=value entries win
 * over this process's own. startProgram, runProgram and ProgramDialog differ only in which of the
 * child's descriptors they wire to pipes. ChassisServerProcess makes a temporary folder and starts
 * the server on a socket inside it, through /bin/sh when a file limit or log is asked for. It
 * polls until the socket accepts, and stops the server with SIGTERM, resuming it first if paused.
 * RawClient builds protocol frames by hand and sends them on a Unix socket, and UseChassisServer
 * points this process at a socket while it lives.
 */
#include "chassis_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"
#include "unix_socket.h"

extern char** environ;

namespace kqvisatest {

namespace {

// Borrows each string's buffer into a null-ended char* array of the form posix_spawn takes. The
// strings must outlive the result and must not be resized meanwhile, or the pointers dangle.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnvironment, posix_spawn_file_actions_t* actions) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The extra settings replace this process's own of the same names.
    std::vector<std::string> envp = extraEnvironment;
    const auto overridden = [&](std::string_view entry) {
        // The name keeps its '=', so HOME=/root is dropped for an extra HOME=/tmp but HOMEDIR=x is
        // kept. An entry without '=' gives find() == npos, npos + 1 == 0 and so an empty name,
        // which every extra setting starts with.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                           [&](const std::string& extra) { return extra.starts_with(name); });
    };
    // The extra settings come first in envp, and only the environ entries they do not name are
    // appended after them.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!overridden(*entry)) envp.emplace_back(*entry);
    }
    auto argvPointers = pointers(argv);
    auto envpPointers = pointers(envp);
    pid_t pid = -1;
    // posix_spawn reports failure by its return value, not errno; pid is then left at -1, which
    // waitForProgram and the destructors treat as no program.
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argvPointers.data(), envpPointers.data()) != 0)
        return -1;
    return pid;
}

}  // namespace

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment) {
    return spawn(program, arguments, extraEnvironment, nullptr);
}

int waitForProgram(pid_t pid) {
    int status = 0;
    // pid <= 0 covers a failed start, because waitpid with 0 or -1 would instead wait for any
    // child of this process.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal, such as SIGKILL or an unhandled SIGTERM, gives -1, the same as
    // a failure to wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string runProgram(const std::string& program, const std::vector<std::string>& arguments, int& status,
                       const std::vector<std::string>& extraEnvironment, bool withErrors) {
    int pipeEnds[2];
    status = -1;
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output (and standard error when withErrors is set) becomes the pipe's
    // write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const pid_t pid = spawn(program, arguments, extraEnvironment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // Closing this process's write end lets read reach end of file once the child exits. Without
    // it the loop below would block for ever, and after a failed start it ends at once.
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    // Output is read fully before waiting, so a child that writes more than the pipe holds is
    // never stuck on a full pipe.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    close(pipeEnds[0]);
    status = waitForProgram(pid);
    return output;
}

ProgramDialog::ProgramDialog(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extraEnvironment) {
    int toProgram[2];
    int fromProgram[2];
    // O_CLOEXEC keeps the unused ends out of the child. The dup2 actions still give it descriptors
    // 0 and 1, since the duplicated descriptor does not inherit that flag.
    if (pipe2(toProgram, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    if (pipe2(fromProgram, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toProgram[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromProgram[1], STDOUT_FILENO);
    // On a failed start pid_ stays -1, so the destructor sends no signal; readLine then sees end
    // of file at once, because the write end is closed below.
    pid_ = spawn(program, arguments, extraEnvironment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, readLine sees end of file when the child exits, and the
    // child sees end of file on its input once input_ is closed.
    close(toProgram[0]);
    close(fromProgram[1]);
    input_ = toProgram[1];
    output_ = fdopen(fromProgram[0], "r");
}

ProgramDialog::~ProgramDialog() {
    // The program is killed and then reaped so no zombie is left. After wait() has run, pid_ is -1
    // and this step is skipped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitForProgram(pid_);
    }
    if (input_ >= 0) close(input_);
    if (output_ != nullptr) std::fclose(output_);
}

std::string ProgramDialog::readLine() {
    std::string line;
    // End of output and an empty line both give "", so a caller cannot tell them apart from the
    // result alone.
    for (int c; (c = std::fgetc(output_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

void ProgramDialog::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // The count is discarded, so writeLine reports nothing when the child does not take the line.
    [[maybe_unused]] const ssize_t written = write(input_, text.data(), text.size());
}

int ProgramDialog::wait() {
    const int status = waitForProgram(pid_);
    // Clearing pid_ keeps the destructor from killing or waiting again for a pid that is already
    // reaped.
    pid_ = -1;
    return status;
}

RawClient::RawClient(const std::string& socketPath) {
    std::string error;
    // On failure socket_ stays empty, so valid() is false, and the error text is dropped.
    if (auto socket = kqsim::connectUnixSocket(socketPath, 5, error)) socket_ = std::move(*socket);
}

std::string RawClient::frame(kqsim::protocol::MessageType type, std::uint32_t sequence,
                             const std::vector<char>& payload) {
    kqsim::protocol::FrameHeader header;
    header.type = static_cast<std::uint16_t>(type);
    header.length = static_cast<std::uint32_t>(payload.size());
    header.sequence = sequence;
    // The header is copied byte for byte in this machine's layout and order, and length counts
    // only the payload. For example, a 3-byte payload gives length 3 and a string of sizeof header
    // + 3 bytes.
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(payload.data(), payload.size());
}

std::string RawClient::message(std::uint32_t sequence, const std::string& text) {
    kqsim::protocol::PayloadWriter payload;
    // The three fixed fields precede the text, which is neither ended nor length-prefixed here;
    // its length follows from the header's length minus those fields.
    payload.put<std::uint16_t>(0).put<std::uint32_t>(0).put<std::uint8_t>(1).putBytes(text.data(),
                                                                                      text.size());
    return frame(kqsim::protocol::MessageType::Write, sequence, payload.bytes());
}

bool RawClient::send(std::string bytes) {
    // bytes is taken by value so that data() yields the writable pointer that iovec holds.
    std::array<iovec, 1> parts{{{bytes.data(), bytes.size()}}};
    return kqsim::sendAll(socket_.get(), parts);
}

bool RawClient::sendWithFile(const std::string& bytes, int file) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    // alignas makes the buffer usable as a cmsghdr, and CMSG_SPACE(sizeof(int)) sizes it for
    // exactly one descriptor.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &file, sizeof file);
    // MSG_NOSIGNAL turns a closed peer into a -1 return instead of SIGPIPE. Unlike send(), a
    // partial sendmsg counts as failure here, since nothing resends the rest.
    return ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::optional<kqsim::protocol::FrameHeader> RawClient::receive() {
    kqsim::protocol::FrameHeader header{};
    if (!kqsim::receiveAll(socket_.get(), &header, sizeof header)) return std::nullopt;
    // The payload is read and discarded so the next receive starts at a frame boundary; only the
    // header is returned.
    std::vector<char> payload(header.length);
    if (!kqsim::receiveAll(socket_.get(), payload.data(), payload.size())) return std::nullopt;
    return header;
}

ChassisServerProcess::ChassisServerProcess(const ServerOptions& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kq7120-chassis-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the created
    // folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    // Where the default socket is when XDG_RUNTIME_DIR is the folder.
    socketPath_ = folder_ + "/kq7120-sim/chassis.sock";
    std::vector<std::string> arguments{"--socket", socketPath_, "--state-dir", folder_ + "/state"};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    // The server is started directly unless a file limit or a log file is asked for.
    if (options.fileLimit == 0 && options.logFile.empty()) {
        pid_ = startProgram(KQ_CHASSIS_SERVER, arguments);
    } else {
        // The shell sets the limit and the log, then becomes the server.
        std::string command;
        if (options.fileLimit > 0) command += "ulimit -n " + std::to_string(options.fileLimit) + " && ";
        // $0 is the server path and $@ its arguments, given after the command. exec keeps the
        // shell's pid, so pid_ and its signals reach the server itself. For example, fileLimit 64
        // with log /tmp/x.log gives: ulimit -n 64 && exec "$0" "$@" 2>'/tmp/x.log'.
        command += "exec \"$0\" \"$@\"";
        if (!options.logFile.empty()) command += " 2>'" + options.logFile + "'";
        std::vector<std::string> shellArguments{"-c", command, KQ_CHASSIS_SERVER};
        shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
        pid_ = startProgram("/bin/sh", shellArguments);
    }
    waitUntilAnswering();
}

void ChassisServerProcess::waitUntilAnswering() const {
    // Up to 500 tries, 10 ms apart, plus each try's own connect time.
    for (int attempt = 0; attempt < 500 && !answering(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!answering()) throw std::runtime_error("the chassis server did not start");
}

void ChassisServerProcess::restart() {
    stop();
    // Only the socket and state-folder arguments are passed again; a file limit, log file or extra
    // options from construction are not reapplied.
    pid_ = startProgram(KQ_CHASSIS_SERVER, {"--socket", socketPath_, "--state-dir", folder_ + "/state"});
    waitUntilAnswering();
}

ChassisServerProcess::~ChassisServerProcess() {
    stop();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

bool ChassisServerProcess::answering() const {
    std::string error;
    // The connection, once made, is dropped at once; only whether the socket accepts matters.
    return kqsim::connectUnixSocket(socketPath_, 1, error).has_value();
}

void ChassisServerProcess::pause() {
    ::kill(pid_, SIGSTOP);
    // paused_ lets stop() resume the server before sending SIGTERM.
    paused_ = true;
}

void ChassisServerProcess::resume() {
    ::kill(pid_, SIGCONT);
    paused_ = false;
}

void ChassisServerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // The child is reaped so no zombie keeps the pid; pid_ is then cleared so stop() does nothing.
    waitForProgram(pid_);
    pid_ = -1;
}

int ChassisServerProcess::stop() {
    if (pid_ <= 0) return -1;
    // A paused server must run to stop. Only then: a signal more while the sanitizer's leak check
    // stops the exiting server's threads can leave that check waiting for ever.
    if (paused_) resume();
    ::kill(pid_, SIGTERM);
    const int status = waitForProgram(pid_);
    pid_ = -1;
    return status;
}

UseChassisServer::UseChassisServer(const std::string& socketPath) {
    // Any earlier value is overwritten, and the destructor unsets the variable rather than
    // restoring that value.
    setenv(kqsim::kServerSocketVariable, socketPath.c_str(), 1);
    // installMainframe(nullptr) is called both here and in the destructor, so the mainframe
    // installed before and after this object's life is nullptr.
    kqsim::installMainframe(nullptr);
}

UseChassisServer::~UseChassisServer() {
    unsetenv(kqsim::kServerSocketVariable);
    kqsim::installMainframe(nullptr);
}

}  // namespace kqvisatest
