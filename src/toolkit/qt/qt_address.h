// Addresses between the toolkit (text) and the engine (QUrl).
#pragma once

#include <QUrl>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmaris::toolkit::qt {

// The toolkit's address (a WHATWG serialization) as the engine's URL; an error when Qt cannot
// load it.
[[nodiscard]] Result<QUrl> to_qurl(std::string_view address);

inline std::string address_of(const QUrl& url) { return url.toEncoded().toStdString(); }

}  // namespace velmaris::toolkit::qt
