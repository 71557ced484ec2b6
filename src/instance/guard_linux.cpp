// The Linux counterpart of the single-instance guard: a lock (flock) and a Unix stream socket in
// a user-only folder under the user's runtime folder, both named from the identifier. The lock
// holder is the first copy and listens on the main loop; a later copy connects, sends the
// hand-off text, waits for the one-byte acknowledgement and exits with status 0.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/built_in_config.h"
#include "deeplink/command_line.h"
#include "deeplink/utf8_repair.h"
#include "instance/guard.h"
#include "instance/handoff.h"

namespace velmaris::instance {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A hand-off is a working folder and a few arguments; anything larger is not one of ours.
constexpr std::size_t max_message_bytes = 1 << 20;
// How long a later copy waits for the first copy to handle its hand-off.
constexpr milliseconds ack_timeout{5000};
// The first copy listens right after taking the lock; a later copy that meets the lock in
// between retries its connection for this long before it starts as an ordinary copy.
constexpr milliseconds connect_retry_time{500};
// A first copy that dies while a later copy waits on it releases its lock as it goes; the later
// copy then waits this long for the lock and becomes the first copy itself. Rounds are bounded
// in case copies keep dying.
constexpr milliseconds lock_release_wait{2000};
constexpr int max_hand_over_rounds = 3;
constexpr char ack_byte = 1;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~FileDescriptor() { reset(); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Notifiers may be released from inside their own signal, so deletion is deferred to the loop.
struct LaterDeleter {
  void operator()(QSocketNotifier* notifier) const {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
};
using Notifier = std::unique_ptr<QSocketNotifier, LaterDeleter>;

struct GuardPaths {
  fs::path folder;
  fs::path lock;
  fs::path socket;
};

// <runtime folder>/<identifier>, made and kept user-only. Nothing when it cannot be had: then
// the guard steps aside and this copy runs as an ordinary one.
std::optional<GuardPaths> guard_paths(const std::string& identifier) {
  const auto runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return std::nullopt;
  GuardPaths paths;
  paths.folder = fs::path(runtime.toStdString()) / identifier;
  paths.lock = paths.folder / "instance.lock";
  paths.socket = paths.folder / "instance.socket";
  if (paths.socket.native().size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  if (::mkdir(paths.folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Checked through a descriptor of the folder itself, so a link swapped in is not followed.
  FileDescriptor folder(
      ::open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder.valid() || ::fstat(folder.get(), &info) != 0) return std::nullopt;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) return std::nullopt;
  return paths;
}

std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto& text = path.native();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

FileDescriptor connect_to_first_copy(const fs::path& socket_path) {
  const auto address = socket_address(socket_path);
  if (!address) return {};
  const auto deadline = Clock::now() + connect_retry_time;
  for (;;) {
    FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!peer.valid()) return {};
    if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      return peer;
    }
    if (Clock::now() >= deadline) return {};
    ::poll(nullptr, 0, 10);
  }
}

enum class HandOver { Acknowledged, TimedOut, FirstCopyGone };

// The later copy's side: sends the text, then waits for the first copy to have handled it.
// A first copy that is alive but slow is left to finish on its own (like SendMessageW's
// result on Windows, a timeout is not examined); one that went away before answering lost
// the text with it, which the caller must know to take the link itself.
HandOver hand_over(FileDescriptor peer, std::string_view text) {
  const auto deadline = Clock::now() + ack_timeout;
  for (std::size_t sent = 0; sent < text.size();) {
    if (!wait_for(peer.get(), POLLOUT, deadline)) return HandOver::TimedOut;
    const auto n =
        ::send(peer.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return HandOver::FirstCopyGone;
    sent += static_cast<std::size_t>(n);
  }
  char ack = 0;
  while (wait_for(peer.get(), POLLIN, deadline)) {
    const auto n = ::recv(peer.get(), &ack, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1 ? HandOver::Acknowledged : HandOver::FirstCopyGone;
  }
  return HandOver::TimedOut;
}

// Takes the lock when it is free or becomes free within `patience`: a first copy that has just
// died may close its socket a moment before the kernel releases its lock.
bool take_lock(int fd, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || Clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 10);
  }
}

std::string working_directory() {
  // Mirrors Windows: the empty text when the folder cannot be read or is not valid text.
  std::error_code error;
  const std::string folder = fs::current_path(error).string();
  if (error || deeplink::repair_utf8(folder) != folder) return {};
  return folder;
}

class LinuxGuard final : public toolkit::Plugin {
 public:
  explicit LinuxGuard(InstanceCallback callback) : callback_(std::move(callback)) {}

  // Decided before the run loop exists: a later copy needs none of it and hands over at once.
  Status prepare(toolkit::AppHandle app) override {
    app_.emplace(app);
    const auto paths = guard_paths(app.config().identifier);
    if (!paths) return {};
    FileDescriptor lock(
        ::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.valid()) return {};
    const std::string text = encode_handoff(working_directory(), deeplink::process_arguments());
    // Each round either ends the process or finds the first copy gone; then its lock is free
    // or another copy has just taken it, and the next round becomes the first copy or hands
    // over to the new one.
    milliseconds patience{0};
    for (int round = 0; round < max_hand_over_rounds; ++round) {
      if (take_lock(lock.get(), patience)) {
        lock_ = std::move(lock);
        // Connections wait in the backlog until the loop exists and watches the socket.
        listen_on(paths->socket);
        return {};
      }
      if (errno != EWOULDBLOCK) return {};
      FileDescriptor peer = connect_to_first_copy(paths->socket);
      // The lock is held but nobody answers: an ordinary copy, as on Windows when the mutex
      // exists without its window.
      if (!peer.valid()) return {};
      if (hand_over(std::move(peer), text) != HandOver::FirstCopyGone) app.exit_process(0);
      patience = lock_release_wait;
    }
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
      if (connection.received.size() > max_message_bytes) return hang_up(it);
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

  InstanceCallback callback_;
  std::optional<toolkit::AppHandle> app_;
  FileDescriptor lock_;
  fs::path socket_path_;
  FileDescriptor server_;
  Notifier server_notifier_;
  std::map<int, Connection> connections_;
};

}  // namespace

std::unique_ptr<toolkit::Plugin> make_single_instance_guard(InstanceCallback callback) {
  return std::make_unique<LinuxGuard>(std::move(callback));
}

}  // namespace velmaris::instance
