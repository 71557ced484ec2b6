// Claiming the single instance on Linux: take the lock and become the first copy, or hand the
// launch over to the copy that holds it. Needs no run loop, no Qt and nothing of the shell, so
// the program's launcher runs it before the shell is loaded (a later copy then ends in a few
// milliseconds), and the guard runs it again inside the shell.
//
// A copy that can neither claim nor hand over safely ends with an error rather than run beside
// the first copy: a second window, or a link given to a listener that is not ours, is worse
// than a launch that stops with a line saying why.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/posix/file_descriptor.h"
#include "instance/handoff.h"

namespace velmaris::instance {

struct GuardPaths {
  std::filesystem::path folder;
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// <runtime folder>/<identifier>, made and kept user-only, with the lock file and the socket in
// it. An error when there is no usable runtime folder (XDG_RUNTIME_DIR, when set, must be a
// user-only folder of this user, not a link to one), or when the instance folder is a symbolic
// link, not a folder or another user's.
[[nodiscard]] Result<GuardPaths> guard_paths(const std::string& identifier);

[[nodiscard]] std::optional<sockaddr_un> socket_address(const std::filesystem::path& path);

enum class Claim {
  // The running copy has the launch (or is still handling it): this copy ends with status 0.
  HandedOver,
  // This copy holds the lock and is the first copy.
  FirstCopy,
};

struct ClaimResult {
  Claim claim = Claim::FirstCopy;
  // Held (locked) when `claim` is FirstCopy; releasing it gives up the claim.
  base::posix::FileDescriptor lock;
};

// `launch` is this copy's working folder and arguments, sent only when another copy holds the
// lock, and only to a socket and a listening process of this user. Arguments beyond the
// hand-off's size bound are dropped, with a line on standard error. An error when an entry of
// the folder is refused, when another user's process holds the instance, or when the lock
// holder does not take the hand-off.
[[nodiscard]] Result<ClaimResult> claim_instance(const GuardPaths& paths, const Handoff& launch);

// The working folder as the hand-off carries it: the empty text when it cannot be read or is
// not valid UTF-8 (as on Windows).
[[nodiscard]] std::string working_directory();

}  // namespace velmaris::instance
