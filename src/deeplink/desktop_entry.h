// The Linux desktop's side of a scheme registration, as text: the desktop entry that starts this
// program for a scheme's links and the scheme's default in mimeapps.list.
// https://specifications.freedesktop.org/desktop-entry-spec/latest/
// https://specifications.freedesktop.org/mime-apps-spec/latest/
#pragma once

#include <string>
#include <string_view>

namespace velmaris::deeplink {

// `argument` as one argument of an Exec key: as it is when it holds only letters, digits and
// "/._-+"; otherwise quoted, with the quoting rule's escapes and then the string value's
// escapes applied, and "%" doubled so it is no field code. A path holding a line break stays
// on the Exec line.
[[nodiscard]] std::string exec_argument(std::string_view argument);

struct DesktopEntry {
  std::string name;        // Name=
  std::string icon;        // Icon=, an icon-theme name
  std::string executable;  // the program, started with the link as its one argument
  std::string mime_type;   // e.g. "x-scheme-handler/velmaris"
};

[[nodiscard]] std::string desktop_entry_text(const DesktopEntry& entry);

// `mimeapps` with "<mime_type>=<desktop_id>;" as the default in [Default Applications]: an
// existing line for the type is replaced, else one is added to the group, which is created at
// the end when missing. Every other line and group stays as it was.
[[nodiscard]] std::string with_default_application(std::string_view mimeapps,
                                                   std::string_view mime_type,
                                                   std::string_view desktop_id);

}  // namespace velmaris::deeplink
