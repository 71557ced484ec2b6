// The stand-in's end of the connection to velmaris-standin-engine (README.md, "Backed by a
// real engine"): JSON objects, one per line, each at most kMaxEngineLineBytes, over loopback
// TCP. A reader thread takes the engine's lines and hands them to the UI thread's task queue,
// in order; the UI thread never waits for the engine. A lost connection, or a line that breaks
// the protocol, is reported once, and the link then stays silent.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "json.h"
#include "runtime.h"

namespace velmaris::standin {

inline constexpr std::size_t kMaxEngineLineBytes = std::size_t{32} << 20;

// A connected socket, closed with its owner.
class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  [[nodiscard]] SOCKET get() const { return socket_; }
  // Hands the socket over to a new owner.
  [[nodiscard]] SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }

 private:
  SOCKET socket_;
};

class EngineLink {
 public:
  struct Handlers {
    // Each line of the engine, on the UI thread.
    std::function<void(const Json& line)> line;
    // Once, on the UI thread, when the connection is lost or the engine breaks the protocol.
    std::function<void(const std::string& reason)> lost;
  };

  // Connects to "127.0.0.1:<port>"; the error says why not.
  [[nodiscard]] static std::expected<std::unique_ptr<EngineLink>, std::string> connect(
      const std::string& address, RuntimePtr runtime);
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;
  // Ends the connection and waits for the reader to stop; its lines still queued are dropped.
  ~EngineLink();

  // Starts reading; the handlers run from the UI thread's task queue.
  void start(Handlers handlers);
  // Sends one line (UI thread). A send that fails, or takes longer than the socket's send
  // timeout, loses the connection.
  void send(const Json& line);
  [[nodiscard]] bool lost() const { return lost_; }

 private:
  struct Inbox;
  EngineLink(SOCKET socket, RuntimePtr runtime);
  static void read(SOCKET socket, std::weak_ptr<Inbox> inbox, RuntimePtr runtime);
  void lose(const std::string& reason);

  Socket socket_;
  RuntimePtr runtime_;
  std::shared_ptr<Inbox> inbox_;
  std::thread reader_;
  bool lost_ = false;
};

}  // namespace velmaris::standin
