#include "window/app_origin.h"

namespace velmaris::window {

Result<url::Url> resolve_app_origin(std::string_view primary, std::string_view fallback) {
  // The basic URL parser itself strips surrounding C0 controls and spaces and drops tabs and
  // newlines inside, so the texts are handed over as they are.
  if (auto parsed = url::parse(primary)) return std::move(*parsed);
  if (auto parsed = url::parse(fallback)) return std::move(*parsed);
  return fail("valid fallback app url");
}

Result<url::Url> resolve_app_origin() {
  return resolve_app_origin(primary_app_origin(), fallback_app_origin());
}

}  // namespace velmaris::window
