// An engine's address as the toolkit's handlers take it: the URL's encoded form, as text.
#pragma once

#include <QUrl>
#include <string>

namespace velmaris::toolkit::qt {

inline std::string address_of(const QUrl& url) { return url.toEncoded().toStdString(); }

}  // namespace velmaris::toolkit::qt
