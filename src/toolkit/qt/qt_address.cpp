#include "toolkit/qt/qt_address.h"

#include <QByteArray>

namespace velmaris::toolkit::qt {

// The address is already a WHATWG serialization: percent-encoded where needed, ASCII host.
// Tolerant parsing keeps characters that such a serialization may leave unencoded.
Result<QUrl> to_qurl(std::string_view address) {
  QUrl url = QUrl::fromEncoded(QByteArray(address.data(), static_cast<qsizetype>(address.size())),
                               QUrl::TolerantMode);
  if (!url.isValid()) {
    return fail("not a loadable address: " + std::string(address) + " (" +
                url.errorString().toStdString() + ")");
  }
  return url;
}

}  // namespace velmaris::toolkit::qt
