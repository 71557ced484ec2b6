// Names of downloads: the name a download starts from, its numbered alternatives in the order
// they are tried, each shortened to what the file system takes, and which names count as taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmaris::window {

inline constexpr std::string_view fallback_download_name = "download";
inline constexpr std::string_view duplicate_marker = ".dup";
inline constexpr int numbered_name_limit = 999;

// Whose rules a file name must follow besides the common ones.
enum class NameRules {
  posix,
  // Also the characters, device names and name ends Windows refuses or reads otherwise.
  windows,
};

// The longest file name and the longest whole path the system takes, counted in the units of
// its native path strings: bytes on Linux, UTF-16 code units on Windows; and its naming rules.
struct NameLimits {
  std::size_t component = 255;
  std::size_t path = 4095;
  NameRules rules = NameRules::posix;
};

// Whether something occupies `path`: a file, a folder, a link (even a dangling one), or an
// entry whose metadata cannot be read. Only "no such entry" counts as free.
[[nodiscard]] bool is_taken(const std::filesystem::path& path);

// `name` made safe to show and to open under `rules`; nothing when no name is left.
//
// Every system: the control characters (C0, DEL, C1) and the bidirectional controls (U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) are removed; they hide what a name is
// ("report<U+202E>fdp.exe" shows as "reportexe.pdf"). Windows besides: each of < > : " / \ | ? *
// becomes "_", trailing dots and spaces are removed, and a device name (CON, PRN, AUX, NUL,
// COM0 to COM9, LPT0 to LPT9, their superscript-digit forms, CONIN$, CONOUT$; before the first
// dot, in any case) gets a leading "_". A name left empty or of only dots and spaces is no name.
[[nodiscard]] std::optional<std::u32string> safe_file_name(std::u32string_view name,
                                                           NameRules rules);

// The file name to start from: the last component of `proposed`, made safe under `rules`, or
// nothing when it is absent, holds a NUL, is not valid Unicode or leaves no safe name.
[[nodiscard]] std::optional<std::filesystem::path> usable_file_name(
    const std::filesystem::path& proposed, NameRules rules = NameRules::posix);

// A download's name split where the numbering goes: "archive.tar" and ".gz"; ".env" and "".
struct DownloadName {
  std::filesystem::path stem;
  std::filesystem::path extension;
};

// The name of the proposed destination, or "download" when it has no usable one.
[[nodiscard]] DownloadName download_name(const std::filesystem::path& proposed,
                                         NameRules rules = NameRules::posix);

// How many names the rule has: the name itself, "stem (k)ext" for k = 1..999, the last-resort
// "stem-<process id>.dup ext", and that one numbered 1..999 in the same way.
inline constexpr int candidate_name_count = 2 * (numbered_name_limit + 1);

// The rule's name number `index` (0 .. candidate_name_count - 1) for a file inside `folder`.
// A name too long for `limits` loses whole code points from the end of its stem; the
// extension and the numbering stay, so a long name still lands and still shows its number.
[[nodiscard]] std::filesystem::path candidate_name(const DownloadName& name, int index,
                                                   std::uint32_t process_id,
                                                   const std::filesystem::path& folder,
                                                   const NameLimits& limits);

// The first candidate inside `folder` that is neither taken nor in `reserved` (paths chosen
// for downloads still running). Nothing when every name is.
[[nodiscard]] std::optional<std::filesystem::path> choose_download_path(
    const std::filesystem::path& folder, const std::filesystem::path& proposed,
    std::uint32_t process_id, const std::set<std::filesystem::path>& reserved = {},
    const NameLimits& limits = {});

}  // namespace velmaris::window
