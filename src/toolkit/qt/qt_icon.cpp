#include "toolkit/qt/qt_icon.h"

#include <QImage>
#include <QPixmap>

namespace velmaris::toolkit::qt {

Result<QIcon> to_qicon(const IconImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) {
    return fail("window icon: " + std::to_string(image.rgba.size()) + " bytes for " +
                std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels");
  }
  // QImage only borrows the bytes; copy() gives the icon pixels of its own.
  const QImage borrowed(image.rgba.data(), static_cast<int>(image.width),
                        static_cast<int>(image.height), static_cast<qsizetype>(image.width) * 4,
                        QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(borrowed.copy()));
}

}  // namespace velmaris::toolkit::qt
