/*
 * Carries byte streams over a Unix domain socket that appears as a file at a path. A listener
 * binds and listens first, then hands out accepted connections, each owning its own descriptor.
 * After listen() the listener holds both a descriptor and a path, or neither, so close() removes
 * only a path that this listener bound.
 */
#include "platform/ipc/local_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::platform {

std::size_t localSocketPathLimit() {
  return sizeof(sockaddr_un::sun_path) - 1;
}

long LocalSocketConnection::receive(void* buffer, std::size_t capacity) {
  while (true) {
    const ssize_t got = ::recv(socket_.get(), buffer, capacity, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    // A client that closed with unread replies resets the connection: it has left, normally.
    if (errno == ECONNRESET) return 0;
    return -1;
  }
}

// send() may take only part of the data: if it takes 4 of 10 bytes, the pointer moves on by 4 and
// 6 remain. A count of 0 succeeds without a call.
bool LocalSocketConnection::sendAll(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t sent = ::send(socket_.get(), bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool LocalSocketListener::listen(const std::filesystem::path& path) {
  close();
  const std::string& text = path.native();
  if (text.size() > localSocketPathLimit()) {
    errno = ENAMETOOLONG;
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The size check above leaves room for the terminating zero copied here.
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.isOpen()) return false;
  // Only a socket may be replaced: anything else at the path is not ours to delete.
  struct stat info {};
  if (::lstat(text.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      errno = EEXIST;
      return false;
    }
    if (::unlink(text.c_str()) != 0) return false;
  }
  // The socket is born with no rights for anyone but its owner.
  const mode_t previous = ::umask(0177);
  const int bound =
      ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(previous);
  if (bound != 0) {
    errno = bindError;
    return false;
  }
  // Recorded only once bind succeeds, so an earlier failure never makes close() delete a file
  // bound by someone else.
  path_ = path;
  if (::chmod(text.c_str(), 0600) != 0 || ::listen(socket.get(), 1) != 0) {
    const int error = errno;
    ::unlink(text.c_str());
    path_.clear();
    errno = error;
    return false;
  }
  socket_ = std::move(socket);
  return true;
}

// The client is handed over even when peerIsThisUser is false, so the caller must test the flag
// before serving it. It is also false when the credentials cannot be read.
bool LocalSocketListener::accept(LocalSocketConnection& client, bool& peerIsThisUser) {
  while (true) {
    FileDescriptor accepted(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted.isOpen()) {
      // ECONNABORTED means this client left before it was accepted, so the wait goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return false;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    peerIsThisUser =
        ::getsockopt(accepted.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == ::geteuid();
    client = LocalSocketConnection(std::move(accepted));
    return true;
  }
}

void LocalSocketListener::close() {
  if (socket_.isOpen()) socket_.close();
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

}  // namespace kv::platform
