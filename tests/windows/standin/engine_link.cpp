#include "engine_link.h"

#include <ws2tcpip.h>

#include <charconv>
#include <utility>

namespace velmaris::standin {

struct EngineLink::Inbox {
  Handlers handlers;
  // Only the UI thread reads and writes this, from the tasks the reader posts.
  bool lost = false;
};

namespace {

// How long a send may block before the connection counts as lost: the engine reads all the
// time, even while it holds a navigation for an answer.
constexpr DWORD kSendTimeoutMs = 10'000;

// Winsock for the life of the process, started on first use.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

std::string wsa_error_text(const char* what) {
  return std::string(what) + " failed, Winsock error " + std::to_string(WSAGetLastError());
}

}  // namespace

std::expected<std::unique_ptr<EngineLink>, std::string> EngineLink::connect(
    const std::string& address, RuntimePtr runtime) {
  // Loopback only, by number: the engine is the test's own.
  constexpr std::string_view kLoopback = "127.0.0.1:";
  unsigned port = 0;
  const char* digits = address.data() + kLoopback.size();
  const char* end = address.data() + address.size();
  if (!address.starts_with(kLoopback) || std::from_chars(digits, end, port).ptr != end ||
      port == 0 || port > 65535) {
    return std::unexpected("not 127.0.0.1:<port>: " + address);
  }
  if (!winsock_started()) return std::unexpected(wsa_error_text("WSAStartup"));
  Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (socket.get() == INVALID_SOCKET) return std::unexpected(wsa_error_text("socket"));
  sockaddr_in engine{};
  engine.sin_family = AF_INET;
  engine.sin_port = htons(static_cast<u_short>(port));
  engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On loopback the answer is immediate: accepted, or refused.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&engine), sizeof engine) != 0) {
    return std::unexpected(wsa_error_text("connect"));
  }
  const DWORD timeout = kSendTimeoutMs;
  setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  const BOOL no_delay = TRUE;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  return std::unique_ptr<EngineLink>(new EngineLink(socket.release(), std::move(runtime)));
}

EngineLink::EngineLink(SOCKET socket, RuntimePtr runtime)
    : socket_(socket), runtime_(std::move(runtime)), inbox_(std::make_shared<Inbox>()) {}

EngineLink::~EngineLink() {
  // The reader's recv ends with the connection; its tasks find the inbox gone.
  shutdown(socket_.get(), SD_BOTH);
  if (reader_.joinable()) reader_.join();
  inbox_.reset();
}

void EngineLink::start(Handlers handlers) {
  inbox_->handlers = std::move(handlers);
  reader_ = std::thread(&EngineLink::read, socket_.get(), std::weak_ptr<Inbox>(inbox_), runtime_);
}

void EngineLink::send(const Json& line) {
  if (lost_) return;
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  std::size_t sent = 0;
  while (sent < text.size()) {
    const int chunk =
        ::send(socket_.get(), text.data() + sent,
               static_cast<int>(std::min<std::size_t>(text.size() - sent, 1 << 20)), 0);
    if (chunk <= 0) {
      lose(wsa_error_text("send"));
      return;
    }
    sent += static_cast<std::size_t>(chunk);
  }
}

void EngineLink::lose(const std::string& reason) {
  if (lost_) return;
  lost_ = true;
  shutdown(socket_.get(), SD_BOTH);
  inbox_->lost = true;
  if (inbox_->handlers.lost) inbox_->handlers.lost(reason);
}

void EngineLink::read(SOCKET socket, std::weak_ptr<Inbox> inbox, RuntimePtr runtime) {
  // Everything the reader finds goes to the UI thread as a task, where the inbox is checked:
  // the link may have ended meanwhile.
  const auto deliver = [&](std::function<void(Inbox&)> work) {
    runtime->tasks->post([inbox, work = std::move(work)] {
      if (const auto alive = inbox.lock(); alive && !alive->lost) work(*alive);
    });
  };
  const auto lost = [&](std::string reason) {
    deliver([reason = std::move(reason)](Inbox& box) {
      box.lost = true;
      if (box.handlers.lost) box.handlers.lost(reason);
    });
  };
  std::string buffer;
  char chunk[64 * 1024];
  for (;;) {
    const int received = recv(socket, chunk, sizeof chunk, 0);
    if (received == 0) return lost("the engine closed the connection");
    if (received < 0) return lost(wsa_error_text("recv"));
    const std::size_t searched = buffer.size();
    buffer.append(chunk, static_cast<std::size_t>(received));
    std::size_t start = 0;
    for (auto end = buffer.find('\n', searched); end != std::string::npos;
         end = buffer.find('\n', start)) {
      if (end - start > kMaxEngineLineBytes) return lost("a line of the engine over the limit");
      Json line = Json::parse(std::string_view(buffer).substr(start, end - start), nullptr,
                              /*allow_exceptions=*/false);
      start = end + 1;
      if (!line.is_object()) return lost("a line of the engine that is not a JSON object");
      deliver([line = std::move(line)](Inbox& box) {
        if (box.handlers.line) box.handlers.line(line);
      });
    }
    buffer.erase(0, start);
    if (buffer.size() > kMaxEngineLineBytes) return lost("a line of the engine over the limit");
  }
}

}  // namespace velmaris::standin
