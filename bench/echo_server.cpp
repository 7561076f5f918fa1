/*
 * Gives the benchmarks a minimal socket peer. The constructor binds a Unix stream socket in a
 * private temporary folder, forks a child that echoes back whatever any client sends, and keeps
 * only the write end of a stop pipe. Closing that end in the destructor wakes the child, which
 * exits; the parent then reaps it and removes the folder. EchoClient connects to the socket path,
 * and roundTrips sends fixed-size messages and reads each echo back in full.
 */
#include "echo_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path, so the zeroed address keeps a terminating null
    // even for a long path.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

[[noreturn]] void serve(int listener, int stop) {
    std::vector<pollfd> polled{{stop, POLLIN, 0}, {listener, POLLIN, 0}};
    kqsim::ReadyWait wait;
    std::array<char, 4096> buffer;
    for (;;) {
        if (wait.wait(polled, -1) < 0) continue;
        // Slot 0 is the stop pipe; any event there, including the hang-up when the parent closes
        // its end, ends the child.
        if (polled[0].revents != 0) ::_exit(0);
        if ((polled[1].revents & POLLIN) != 0) {
            // Clients are non-blocking, so a recv on a connection with nothing left cannot stall
            // the single loop.
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) polled.push_back({client, POLLIN, 0});
        }
        for (std::size_t i = 2; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            const ssize_t count = ::recv(polled[i].fd, buffer.data(), buffer.size(), 0);
            if (count > 0 &&
                ::send(polled[i].fd, buffer.data(), static_cast<std::size_t>(count), MSG_NOSIGNAL) == count)
                continue;
            ::close(polled[i].fd);
            // Stepping i back makes the next pass look at the entry that moved into this slot.
            polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i--));
        }
    }
}

}  // namespace

EchoServer::EchoServer() {
    char folder[] = "/tmp/kq-echo-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/echo";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path_);
    int stop[2] = {-1, -1};
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
        if (listener >= 0) ::close(listener);
        return;
    }
    // The child keeps the listener and the pipe's read end; serve never returns, so the child
    // never runs the parent's lines below.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(stop[1]);
        serve(listener, stop[0]);
    }
    ::close(listener);
    ::close(stop[0]);
    stop_ = stop[1];
}

EchoServer::~EchoServer() {
    if (stop_ >= 0) ::close(stop_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

EchoClient::~EchoClient() {
    if (socket_ >= 0) ::close(socket_);
}

bool EchoClient::connect(const std::string& path) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    return socket_ >= 0 &&
           ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool EchoClient::roundTrips(int count) {
    std::array<char, kMessage> message{};
    for (int trip = 0; trip < count; ++trip) {
        if (::send(socket_, message.data(), message.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(message.size()))
            return false;
        std::size_t received = 0;
        while (received < message.size()) {
            const ssize_t got =
                wait_.receive(socket_, message.data() + received, message.size() - received, -1);
            // A non-blocking or interrupted receive is retried; a zero count means the server
            // closed the connection.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (got <= 0) return false;
            received += static_cast<std::size_t>(got);
        }
    }
    return true;
}
