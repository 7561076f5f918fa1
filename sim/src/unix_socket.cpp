/*
 * Implements an owning descriptor and the blocking Unix-socket helpers: a connect that sets
 * timeouts, and send and receive loops that finish partial transfers and retry after EINTR. It
 * also implements checks on a folder's owner and mode and on the credentials of the peer.
 * FileDescriptor closes what it holds on reset, destruction or move-assignment. release hands the
 * number out without closing it.
 */
#include "unix_socket.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kqsim {

FileDescriptor::~FileDescriptor() { reset(); }

// It closes its current descriptor before taking the other's. The self-check keeps it from closing
// the one it would keep.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// After this call the caller must close the descriptor; this object holds -1.
int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<FileDescriptor> connectUnixSocket(const std::string& path, int receiveTimeoutSeconds,
                                                std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, so a path exactly as long as sun_path
    // is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "the socket path is empty or longer than " + std::to_string(sizeof address.sun_path - 1) +
                " bytes";
        return std::nullopt;
    }
    // The copy of size()+1 bytes includes the NUL. The zero-initialized address would also supply
    // it.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // The same limit also bounds each send. When the limit runs out, recv and sendmsg fail with
    // -1, so receiveAll and sendAll return false.
    const timeval timeout{receiveTimeoutSeconds, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return socket;
}

// sendmsg may send only part of the parts, so this loops until all are gone. It changes the
// caller's iovec array in place as it goes. MSG_NOSIGNAL turns a vanished peer into an EPIPE
// failure rather than SIGPIPE. A result of 0 counts as failure, which keeps the loop from
// spinning.
bool sendAll(int fd, std::span<iovec> parts) {
    while (!parts.empty()) {
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = parts.size();
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // This drops every fully sent part, then advances into the first partly sent one. Example:
        // with parts of 10 and 20 bytes and 15 sent, the first is dropped and the second resumes 5
        // bytes in, with 15 left.
        auto left = static_cast<std::size_t>(sent);
        while (!parts.empty() && left >= parts.front().iov_len) {
            left -= parts.front().iov_len;
            parts = parts.subspan(1);
        }
        if (!parts.empty()) {
            parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + left;
            parts.front().iov_len -= left;
        }
    }
    return true;
}

// recv returning 0 means the peer closed, and -1 after the timeout means no data came; both return
// false. Bytes received before that stay in `into`.
bool receiveAll(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t received = ::recv(fd, at, size, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return false;
        at += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

bool ensurePrivateFolder(const std::string& path, std::string& error) {
    // EEXIST is accepted so that an existing folder goes through the same checks. The umask can
    // only remove bits from 0700.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link placed at `path` fails the folder check
    // below.
    if (::lstat(path.c_str(), &status) != 0) {
        error = "cannot examine " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    if (status.st_uid != getuid()) {
        error = path + " belongs to another user";
        return false;
    }
    // Any group or other permission bit, read included, is refused.
    if ((status.st_mode & 077) != 0) {
        error = path + " is open to other users (it must be 0700)";
        return false;
    }
    return true;
}

// This function uses stat, so a symbolic link to a folder is judged by its target. Only group and
// other write bits are refused, so a folder that others can read passes. A failing mode is printed
// as four octal digits, for example 0775.
bool onlyUserWrites(const std::string& folder, uid_t user, std::string& error) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        error = "cannot examine " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (status.st_uid != user) {
        error = folder + " belongs to another user (uid " + std::to_string(status.st_uid) + ")";
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        error = folder + " may be written by other users (mode " + mode + ")";
        return false;
    }
    return true;
}

bool peerIsUser(int fd, uid_t user, std::string& error) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The reply must fill a whole ucred; a shorter one counts as failure.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        error = std::string("cannot tell who is at the other end: ") + std::strerror(errno);
        return false;
    }
    if (peer.uid != user) {
        error = "the other end runs as another user (uid " + std::to_string(peer.uid) + ", process " +
                std::to_string(peer.pid) + ")";
        return false;
    }
    return true;
}

}  // namespace kqsim
