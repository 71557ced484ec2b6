#include "toolkit/win32/window_icon.h"

#include <vector>

#include "base/win32/os_error.h"

namespace velmaris::toolkit::win32 {

Result<base::win32::UniqueIcon> create_icon(const IconImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256 ||
      image.rgba.size() != pixels * 4) {
    return fail("the window icon's pixel data does not match its size");
  }
  // A top-down 32-bit DIB: icons with an alpha channel take their transparency from it, so
  // the mask bitmap below only has to exist.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  base::win32::UniqueBitmap color(CreateDIBSection(
      nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || bits == nullptr) return fail("could not create the window icon's bitmap");
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &image.rgba[i * 4];
    // RGBA in, BGRA out.
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  // An all-zero mask: every pixel shows, as far as the alpha channel lets it. Monochrome rows
  // are padded to 16 bits.
  const std::vector<std::uint8_t> mask_bits(((image.width + 15) / 16) * 2 * image.height, 0);
  base::win32::UniqueBitmap mask(CreateBitmap(
      static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, mask_bits.data()));
  if (!mask) return fail("could not create the window icon's mask");
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color.get();
  info.hbmMask = mask.get();
  // CreateIconIndirect copies both bitmaps; ours are freed on return.
  base::win32::UniqueIcon icon(CreateIconIndirect(&info));
  if (!icon) return std::unexpected(base::win32::last_os_error("could not create the window icon"));
  return icon;
}

}  // namespace velmaris::toolkit::win32
