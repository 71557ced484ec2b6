#include "instance/instance_claim_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/utf.h"

namespace velmaris::instance {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using base::posix::FileDescriptor;
using std::chrono::milliseconds;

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

}  // namespace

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

ClaimResult claim_instance(const GuardPaths& paths, std::string_view handoff_text) {
  FileDescriptor lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.valid()) return {};
  // Each round either hands over or finds the first copy gone; then its lock is free or
  // another copy has just taken it, and the next round becomes the first copy or hands over to
  // the new one.
  milliseconds patience{0};
  for (int round = 0; round < max_hand_over_rounds; ++round) {
    if (take_lock(lock.get(), patience)) return {Claim::FirstCopy, std::move(lock)};
    if (errno != EWOULDBLOCK) return {};
    FileDescriptor peer = connect_to_first_copy(paths.socket);
    if (!peer.valid()) return {};
    if (hand_over(std::move(peer), handoff_text) != HandOver::FirstCopyGone) {
      return {Claim::HandedOver, {}};
    }
    patience = lock_release_wait;
  }
  return {};
}

std::string working_directory() {
  std::error_code error;
  const std::string folder = fs::current_path(error).string();
  if (error || !base::is_valid_utf8(folder)) return {};
  return folder;
}

}  // namespace velmaris::instance
