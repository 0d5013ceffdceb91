// A local (Unix domain) stream socket that serves one client of this user at a time: the
// listening end, bound with rights 0600, and the accepted connection with checked peer.
#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/fs/file_descriptor.h"

namespace kv::platform {

// The longest socket path bind() takes (sun_path without its terminating zero).
std::size_t localSocketPathLimit();

class LocalSocketConnection {
 public:
  LocalSocketConnection() = default;
  explicit LocalSocketConnection(FileDescriptor socket) : socket_(std::move(socket)) {}

  // Up to capacity bytes; 0 when the peer has closed or reset the connection, -1 with errno
  // on any other error. Interrupted calls are retried.
  long receive(void* buffer, std::size_t capacity);
  // Every byte; false (errno kept) when the peer is gone or a send fails. Never raises SIGPIPE.
  bool sendAll(const void* data, std::size_t count);
  bool isOpen() const { return socket_.isOpen(); }
  void close() { socket_.close(); }

 private:
  FileDescriptor socket_;
};

class LocalSocketListener {
 public:
  // Removes what is left at path by an earlier listener, binds a new socket there with rights
  // 0600 and listens. False with errno kept.
  bool listen(const std::filesystem::path& path);
  // Waits for the next client. false with errno kept on a failed accept. peerIsThisUser tells
  // whether the client runs as this process's effective user (SO_PEERCRED).
  bool accept(LocalSocketConnection& client, bool& peerIsThisUser);
  // Stops listening and removes the socket file, so no further client can connect.
  void close();
  ~LocalSocketListener() { close(); }

 private:
  FileDescriptor socket_;
  std::filesystem::path path_;
};

}  // namespace kv::platform
