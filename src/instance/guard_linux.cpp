// The Linux counterpart of the single-instance guard: a lock (flock) and a Unix stream socket in
// a user-only folder under the user's runtime folder, both named from the identifier. The lock
// holder is the first copy and listens on the main loop; a later copy connects, sends the
// hand-off text, waits for the one-byte acknowledgement and exits with status 0. A copy that
// can do neither safely stops the start-up instead. The claim itself lives in
// instance_claim_linux.cpp, shared with the program's launcher.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/posix/file_descriptor.h"
#include "instance/guard.h"
#include "instance/handoff.h"
#include "instance/handoff_limit.h"
#include "instance/instance_claim_linux.h"

namespace velmaris::instance {
namespace {

namespace fs = std::filesystem;
using base::posix::FileDescriptor;

constexpr char ack_byte = 1;

// Notifiers may be released from inside their own signal, so deletion is deferred to the loop.
struct LaterDeleter {
  void operator()(QSocketNotifier* notifier) const {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
};
using Notifier = std::unique_ptr<QSocketNotifier, LaterDeleter>;

class LinuxGuard final : public toolkit::Plugin {
 public:
  LinuxGuard(std::string identifier, ArgumentSource arguments, InstanceCallback callback)
      : identifier_(std::move(identifier)),
        arguments_(std::move(arguments)),
        callback_(std::move(callback)) {}

  // Decided before the run loop exists: a later copy needs none of it and hands over at once.
  // A copy that can neither claim nor hand over stops the build: running on beside the first
  // copy would open a second window.
  Status prepare(toolkit::AppHandle app) override {
    app_.emplace(app);
    const auto paths = guard_paths(identifier_);
    if (!paths) return std::unexpected(paths.error());
    auto claimed = claim_instance(
        *paths,
        Handoff{working_directory(), arguments_ ? arguments_() : std::vector<std::string>{}});
    if (!claimed) return std::unexpected(claimed.error());
    if (claimed->claim == Claim::HandedOver) app.exit_process(0);
    lock_ = std::move(claimed->lock);
    // Connections wait in the backlog until the loop exists and watches the socket.
    listen_on(paths->socket);
    return {};
  }

  // The first copy watches its socket on the main loop, which exists from here on.
  Status initialize(toolkit::AppHandle) override {
    if (server_.valid()) {
      server_notifier_.reset(new QSocketNotifier(server_.get(), QSocketNotifier::Read));
      QObject::connect(server_notifier_.get(), &QSocketNotifier::activated,
                       [this] { accept_peers(); });
    }
    return {};
  }

  void on_exit() override {
    connections_.clear();
    stop_listening();
    lock_.reset();
  }

  ~LinuxGuard() override { stop_listening(); }

 private:
  struct Connection {
    FileDescriptor fd;
    Notifier notifier;
    std::string received;
  };

  // Only the lock holder touches the socket path, so a socket left there by a copy that died
  // (the kernel has released its lock) is stale and can be replaced.
  void listen_on(const fs::path& socket_path) {
    const auto address = socket_address(socket_path);
    if (!address) return;
    FileDescriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!server.valid()) return;
    ::unlink(socket_path.c_str());
    if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(server.get(), SOMAXCONN) != 0) {
      return;
    }
    ::chmod(socket_path.c_str(), 0600);
    socket_path_ = socket_path;
    server_ = std::move(server);
  }

  void stop_listening() {
    if (!server_.valid()) return;
    server_notifier_.reset();
    server_.reset();
    ::unlink(socket_path_.c_str());
  }

  void accept_peers() {
    for (;;) {
      FileDescriptor peer(::accept4(server_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!peer.valid()) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      // Only copies run by the same user may hand over; anyone else is hung up on at once.
      ucred credentials{};
      socklen_t size = sizeof credentials;
      if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
          credentials.uid != ::geteuid()) {
        continue;
      }
      const int fd = peer.get();
      Notifier notifier(new QSocketNotifier(fd, QSocketNotifier::Read));
      QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, fd] { read_from(fd); });
      connections_.emplace(fd, Connection{std::move(peer), std::move(notifier), {}});
    }
  }

  void read_from(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& connection = it->second;
    char buffer[16 * 1024];
    for (;;) {
      const auto n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      // A sender that stops before the NUL sent no complete hand-off: a cut-off link could
      // still read as a valid, different one, so nothing of it is used.
      if (n <= 0) return hang_up(it);
      const std::string_view chunk(buffer, static_cast<std::size_t>(n));
      const auto nul = chunk.find('\0');
      connection.received.append(chunk.substr(0, nul));
      // Later copies keep within the bound, so anything larger is not one of ours.
      if (connection.received.size() > max_handoff_bytes) return hang_up(it);
      if (nul != std::string_view::npos) return handle(it);
    }
  }

  void handle(std::map<int, Connection>::iterator it) {
    const std::string text = std::move(it->second.received);
    const int fd = it->first;
    // Handled before the acknowledgement, so a later copy ends only once its link is routed.
    it->second.notifier.reset();
    deliver_handoff(*app_, callback_, text);
    // The callback runs other code; look the connection up again rather than trust `it`.
    if (const auto again = connections_.find(fd); again != connections_.end()) {
      ::send(fd, &ack_byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      connections_.erase(again);
    }
  }

  void hang_up(std::map<int, Connection>::iterator it) { connections_.erase(it); }

  std::string identifier_;
  ArgumentSource arguments_;
  InstanceCallback callback_;
  std::optional<toolkit::AppHandle> app_;
  FileDescriptor lock_;
  fs::path socket_path_;
  FileDescriptor server_;
  Notifier server_notifier_;
  std::map<int, Connection> connections_;
};

}  // namespace

std::unique_ptr<toolkit::Plugin> make_single_instance_guard(std::string identifier,
                                                            ArgumentSource arguments,
                                                            InstanceCallback callback,
                                                            CloseRequest /*close_request*/) {
  // Nothing on Linux asks a running copy to end through the guard: the package manager
  // replaces files under a running program, which keeps its open ones.
  return std::make_unique<LinuxGuard>(std::move(identifier), std::move(arguments),
                                      std::move(callback));
}

}  // namespace velmaris::instance
