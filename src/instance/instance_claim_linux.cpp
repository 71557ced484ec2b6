#include "instance/instance_claim_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/utf.h"
#include "instance/handoff_limit.h"

namespace velmaris::instance {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using base::posix::FileDescriptor;
using std::chrono::milliseconds;

// How long a later copy waits for the first copy to handle its hand-off.
constexpr milliseconds ack_timeout{5000};
// How long a later copy that meets the lock taken waits for the lock holder to listen, or for
// the lock to be free. A first copy listens right after taking the lock, and one that dies
// releases its lock a moment after its socket goes; a holder that does neither within this
// time is stuck, and this copy gives up rather than run beside it.
constexpr milliseconds answer_wait{5000};
// A first copy that dies during a hand-off sends the later copy round again; rounds are
// bounded in case copies keep dying (or a living one keeps hanging up).
constexpr int max_hand_over_rounds = 3;

std::string system_message(int error) { return std::system_category().message(error); }

std::unexpected<Error> another_users_instance(const fs::path& folder) {
  return fail("another user's process holds the Velmaris instance in " + folder.string());
}

struct EntryKind {
  std::string_view name;  // as a refusal names it
  mode_t type;            // S_IFDIR, S_IFREG, S_IFSOCK
  std::string_view wrong_type;
};

constexpr EntryKind runtime_entry{"runtime folder (XDG_RUNTIME_DIR)", S_IFDIR,
                                  "it is not a folder"};
constexpr EntryKind folder_entry{"Velmaris instance folder", S_IFDIR, "it is not a folder"};
constexpr EntryKind lock_entry{"Velmaris instance lock", S_IFREG, "it is not a regular file"};
constexpr EntryKind socket_entry{"Velmaris instance socket", S_IFSOCK, "it is not a socket"};

std::unexpected<Error> refuse(const EntryKind& kind, const fs::path& path,
                              std::string_view reason) {
  return fail("refusing the " + std::string(kind.name) + " " + path.string() + ": " +
              std::string(reason));
}

// A link is refused rather than followed, and an entry of another type than its own was put
// there by someone else, or by mistake.
Status check_type(const fs::path& path, const EntryKind& kind, const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return refuse(kind, path, "it is a symbolic link");
  if ((info.st_mode & S_IFMT) != kind.type) return refuse(kind, path, kind.wrong_type);
  return {};
}

// An entry of the instance folder, as lstat or fstat found it, may be used only when it is of
// its own type and this user's.
Status check_entry(const GuardPaths& paths, const fs::path& path, const EntryKind& kind,
                   const struct stat& info) {
  if (auto checked = check_type(path, kind, info); !checked) return checked;
  if (info.st_uid != ::geteuid()) return another_users_instance(paths.folder);
  return {};
}

std::unexpected<Error> system_failure(std::string_view what, const fs::path& path, int error) {
  return fail(std::string(what) + " " + path.string() + ": " + system_message(error), error);
}

// Why an entry could not be opened: a refusal when lstat shows one, else the system's error.
std::unexpected<Error> explain_open_failure(const GuardPaths& paths, const fs::path& path,
                                            const EntryKind& kind, int error,
                                            std::string_view what) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (auto checked = check_entry(paths, path, kind, info); !checked) {
      return std::unexpected(checked.error());
    }
  }
  return system_failure(what, path, error);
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

Result<FileDescriptor> open_lock(const GuardPaths& paths) {
  // Not followed if it is a link, and not blocked on if it is a pipe: checked once open.
  FileDescriptor lock(
      ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!lock.valid()) {
    return explain_open_failure(paths, paths.lock, lock_entry, errno,
                                "cannot open the Velmaris instance lock");
  }
  struct stat info {};
  if (::fstat(lock.get(), &info) != 0) {
    return system_failure("cannot read the Velmaris instance lock", paths.lock, errno);
  }
  if (auto checked = check_entry(paths, paths.lock, lock_entry, info); !checked) {
    return std::unexpected(checked.error());
  }
  return lock;
}

// Connects to the lock holder's socket, but only when the socket file and the process that
// listens on it are this user's: the hand-off may carry a sign-in code. An invalid
// descriptor when there is no one to connect to yet.
Result<FileDescriptor> connect_to_first_copy(const GuardPaths& paths) {
  struct stat info {};
  if (::lstat(paths.socket.c_str(), &info) != 0) return FileDescriptor{};
  if (auto checked = check_entry(paths, paths.socket, socket_entry, info); !checked) {
    return std::unexpected(checked.error());
  }
  const auto address = socket_address(paths.socket);
  if (!address) {
    return fail("the Velmaris instance socket path is too long: " + paths.socket.string());
  }
  FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!peer.valid()) {
    return system_failure("cannot make a socket to connect to", paths.socket, errno);
  }
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return FileDescriptor{};
  }
  // The socket file may have been swapped since it was looked at; who listens cannot be. The
  // credentials are those of the process that called listen().
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return system_failure("cannot tell who listens on the Velmaris instance socket", paths.socket,
                          errno);
  }
  if (credentials.uid != ::geteuid()) return another_users_instance(paths.folder);
  return peer;
}

// What a later copy meets: the lock, free after all, or the first copy on the other end of a
// checked connection.
struct Meeting {
  bool took_lock = false;
  FileDescriptor first_copy;
};

Result<Meeting> meet_first_copy(int lock, const GuardPaths& paths) {
  const auto deadline = Clock::now() + answer_wait;
  for (;;) {
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return Meeting{true, {}};
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return system_failure("cannot lock the Velmaris instance lock", paths.lock, errno);
    }
    auto peer = connect_to_first_copy(paths);
    if (!peer) return std::unexpected(peer.error());
    if (peer->valid()) return Meeting{false, std::move(*peer)};
    if (Clock::now() >= deadline) {
      return fail("the Velmaris instance in " + paths.folder.string() +
                  " holds its lock but does not answer");
    }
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

// Not an error: the launch goes on, only without the arguments the first copy would refuse.
void report_dropped(std::size_t dropped) {
  const std::string line = "Velmaris desktop: " + std::to_string(dropped) +
                           (dropped == 1 ? " argument was" : " arguments were") +
                           " dropped from the hand-off to the running copy, which takes at most " +
                           std::to_string(max_handoff_bytes) + " bytes and " +
                           std::to_string(max_handoff_arguments) + " arguments\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Without XDG_RUNTIME_DIR, every copy of this user agrees on the folder Qt falls back to:
// runtime-<user name> in the temporary folder, made with mode 0700 when it is missing. It is
// worked out here rather than asked of Qt so that a later launch, which only hands over, does
// not load QtCore (and its ICU) at all.
fs::path fallback_runtime_folder() {
  const char* temporary = std::getenv("TMPDIR");
  const fs::path base = temporary != nullptr && *temporary == '/' ? fs::path(temporary) : "/tmp";
  std::string user = std::to_string(::geteuid());
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
    user = found->pw_name;
  }
  const fs::path folder = base.lexically_normal() / ("runtime-" + user);
  // An existing entry of any kind is left as it is and checked like a named folder.
  (void)::mkdir(folder.c_str(), 0700);
  return folder;
}

// The user's runtime folder. One that XDG_RUNTIME_DIR names is checked here rather than left to
// Qt, which warns about an unusable one and falls back to a folder under /tmp: a copy started
// with another value than the first copy's would then meet no first copy and open a second
// window. It is the session's folder, so it is refused, never repaired; so is the fallback.
Result<fs::path> runtime_folder() {
  const char* named = std::getenv("XDG_RUNTIME_DIR");
  const fs::path folder =
      named == nullptr || *named == '\0' ? fallback_runtime_folder() : fs::path(named);
  if (!folder.is_absolute()) return refuse(runtime_entry, folder, "it is not an absolute path");
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return system_failure("cannot use the runtime folder (XDG_RUNTIME_DIR)", folder, errno);
  }
  if (auto checked = check_type(folder, runtime_entry, info); !checked) {
    return std::unexpected(checked.error());
  }
  if (info.st_uid != ::geteuid()) return refuse(runtime_entry, folder, "it is another user's");
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return refuse(runtime_entry, folder,
                  std::string("other users have access to it (mode ") + mode + ", not 0700)");
  }
  return folder;
}

}  // namespace

Result<GuardPaths> guard_paths(const std::string& identifier) {
  const auto runtime = runtime_folder();
  if (!runtime) return std::unexpected(runtime.error());
  GuardPaths paths;
  paths.folder = *runtime / identifier;
  paths.lock = paths.folder / "instance.lock";
  paths.socket = paths.folder / "instance.socket";
  if (!socket_address(paths.socket)) {
    return fail("the Velmaris instance socket path is too long: " + paths.socket.string());
  }
  if (::mkdir(paths.folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return system_failure("cannot create the Velmaris instance folder", paths.folder, errno);
  }
  // Checked through a descriptor of the folder itself, so a link swapped in is not followed.
  FileDescriptor folder(
      ::open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    return explain_open_failure(paths, paths.folder, folder_entry, errno,
                                "cannot open the Velmaris instance folder");
  }
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) {
    return system_failure("cannot read the Velmaris instance folder", paths.folder, errno);
  }
  if (auto checked = check_entry(paths, paths.folder, folder_entry, info); !checked) {
    return std::unexpected(checked.error());
  }
  // The folder is this user's, so only this user can have opened it up; closing it again is
  // safe, since every entry in it is checked before use.
  if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
    return system_failure("cannot make user-only the Velmaris instance folder", paths.folder,
                          errno);
  }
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

Result<ClaimResult> claim_instance(const GuardPaths& paths, const Handoff& launch) {
  auto lock = open_lock(paths);
  if (!lock) return std::unexpected(lock.error());
  std::optional<FittedHandoff> handoff;
  // Each round either hands over or finds the first copy gone; then its lock is free or
  // another copy has just taken it, and the next round becomes the first copy or hands over to
  // the new one.
  for (int round = 0; round < max_hand_over_rounds; ++round) {
    auto met = meet_first_copy(lock->get(), paths);
    if (!met) return std::unexpected(met.error());
    if (met->took_lock) return ClaimResult{Claim::FirstCopy, std::move(*lock)};
    if (!handoff) {
      handoff = fit_handoff(launch.working_directory, launch.arguments);
      if (handoff->dropped_arguments > 0) report_dropped(handoff->dropped_arguments);
    }
    if (hand_over(std::move(met->first_copy), handoff->text) != HandOver::FirstCopyGone) {
      return ClaimResult{Claim::HandedOver, {}};
    }
  }
  return fail("the Velmaris instance in " + paths.folder.string() +
              " hung up without taking the hand-off");
}

std::string working_directory() {
  std::error_code error;
  const std::string folder = fs::current_path(error).string();
  if (error || !base::is_valid_utf8(folder)) return {};
  return folder;
}

}  // namespace velmaris::instance
