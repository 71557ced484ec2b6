// Claiming the single instance on Linux: take the lock and become the first copy, or hand the
// launch over to the copy that holds it. Needs no run loop and nothing of the shell beyond
// QtCore, so the program's launcher runs it before the shell is loaded (a later copy then
// ends in a few milliseconds), and the guard runs it again inside the shell.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/posix/file_descriptor.h"

namespace velmaris::instance {

struct GuardPaths {
  std::filesystem::path folder;
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// <runtime folder>/<identifier>, made and kept user-only, with the lock file and the socket in
// it. Nothing when it cannot be had: then the guard steps aside and the copy runs as an
// ordinary one.
[[nodiscard]] std::optional<GuardPaths> guard_paths(const std::string& identifier);

[[nodiscard]] std::optional<sockaddr_un> socket_address(const std::filesystem::path& path);

enum class Claim {
  // The running copy has the launch (or is still handling it): this copy ends with status 0.
  HandedOver,
  // This copy holds the lock and is the first copy.
  FirstCopy,
  // The lock is held but nobody answers: this copy runs without the guard, as on Windows
  // when the mutex exists without its window.
  Ordinary,
};

struct ClaimResult {
  Claim claim = Claim::Ordinary;
  // Held (locked) when `claim` is FirstCopy; releasing it gives up the claim.
  base::posix::FileDescriptor lock;
};

// `handoff_text` is the encoded hand-off, sent only when another copy holds the lock.
[[nodiscard]] ClaimResult claim_instance(const GuardPaths& paths, std::string_view handoff_text);

// The working folder as the hand-off carries it: the empty text when it cannot be read or is
// not valid UTF-8 (as on Windows).
[[nodiscard]] std::string working_directory();

}  // namespace velmaris::instance
