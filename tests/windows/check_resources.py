#!/usr/bin/env python3
"""Reads the built velmaris-desktop.exe and checks what the system sees of it: the PE header
(x86-64, GUI subsystem), the version block, the icon group 32512 and the manifest; and that it
is built as it ships, stripped, with its symbols beside it in velmaris-desktop.exe.debug.

usage: check_resources.py PROGRAM.exe SOURCE_DIR
"""
import re
import struct
import sys
import unittest
import zlib
from pathlib import Path

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

PROGRAM = None
SOURCE_DIR = None


def resources(pe, type_id):
    """{name or id: bytes} of every resource of one type (first language of each)."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != type_id:
            continue
        for name_entry in type_entry.directory.entries:
            key = name_entry.id if name_entry.name is None else str(name_entry.name)
            language = name_entry.directory.entries[0]
            data = language.data.struct
            found[key] = pe.get_data(data.OffsetToData, data.Size)
    return found


def decode_rgba_png(data):
    """Pixels of an 8-bit RGBA, non-interlaced PNG as bytes, rows top to bottom."""
    assert data[:8] == PNG_SIGNATURE
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    assert (depth, color, interlace) == (8, 6, 0), header
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    out, previous = bytearray(), bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1 : (row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            up_left = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[i] = (line[i] + predictor) & 0xFF
        out += line
        previous = line
    return bytes(out)


def section_names(pe):
    """{name: section}; a long name ("/4") is looked up in the COFF string table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + header.NumberOfSymbols * 18
    found = {}
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and header.PointerToSymbolTable:
            offset = strings + int(name[1:])
            name = pe.__data__[offset : pe.__data__.find(b"\0", offset)]
        found[name.decode()] = section
    return found


class ProgramFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)

    def test_header_says_x86_64_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(
            self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
        )

    def test_needs_no_mingw_runtime_dll(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        for dll in imported:
            self.assertFalse(dll.startswith(("libstdc++", "libgcc", "libwinpthread")), dll)
        self.assertNotIn("webview2loader.dll", imported, "the loader is loaded at run time")

    def test_version_block_fixed_part(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x40004)
        self.assertEqual(fixed.FileType, 1)
        self.assertEqual(fixed.FileSubtype, 0)
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))

    def test_version_block_strings_and_translation(self):
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [var.entry for var in info.Var]
        self.assertEqual([table.LangID for table in tables], [b"000004b0"])
        self.assertEqual(
            tables[0].entries,
            {
                b"CompanyName": b"velmaris",
                b"FileDescription": b"Velmaris",
                b"FileVersion": b"1.0.0",
                b"ProductName": b"Velmaris",
                b"ProductVersion": b"1.0.0",
            },
        )
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_icon_group_holds_six_png_images_in_order(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [32512])
        group = groups[32512]
        _, kind, count = struct.unpack("<HHH", group[:6])
        self.assertEqual((kind, count), (1, 6))
        icons = resources(self.pe, RT_ICON)
        for index, size in enumerate(ICON_SIZES):
            width, height, colors, _, planes, bits, length, icon_id = struct.unpack(
                "<BBBBHHIH", group[6 + 14 * index : 6 + 14 * (index + 1)]
            )
            side = 0 if size == 256 else size
            with self.subTest(size=size):
                self.assertEqual((width, height, colors, planes, bits), (side, side, 0, 1, 32))
                image = icons[icon_id]
                self.assertEqual(len(image), length)
                self.assertEqual(image[:8], PNG_SIGNATURE)
                self.assertEqual(struct.unpack(">II", image[16:24]), (size, size))
                self.assertEqual(image[24:26], b"\x08\x06", "8-bit RGBA")
                source = SOURCE_DIR / "resources" / "icons" / f"{size}x{size}.png"
                self.assertEqual(image, source.read_bytes())

    def test_fallback_window_icon_has_the_pixels_of_the_32_pixel_image(self):
        icons = resources(self.pe, RT_ICON)
        group = resources(self.pe, RT_GROUP_ICON)[32512]
        first_id = struct.unpack("<H", group[6 + 12 : 6 + 14])[0]
        pixels = decode_rgba_png(icons[first_id])
        source = (SOURCE_DIR / "src" / "app" / "app_icon_pixels.cpp").read_text()
        array = re.search(r"kPixels\s*=\s*\{([^}]*)\}", source).group(1)
        compiled_in = bytes(int(value) for value in re.findall(r"\d+", array))
        self.assertEqual(len(compiled_in), 4096)
        self.assertEqual(pixels, compiled_in)

    def test_stripped_with_a_debug_link_to_its_symbols(self):
        self.assertEqual(self.pe.FILE_HEADER.NumberOfSymbols, 0, "no symbol table")
        sections = section_names(self.pe)
        self.assertEqual([name for name in sections if name.startswith(".debug")], [])
        self.assertIn(".gnu_debuglink", sections)
        # The file name, NUL-padded to a multiple of 4, then the CRC-32 of the debug file.
        link = sections[".gnu_debuglink"]
        link = link.get_data()[: link.Misc_VirtualSize]
        name = link[: link.index(b"\0")].decode()
        self.assertEqual(name, Path(PROGRAM).name + ".debug")
        debug_file = Path(PROGRAM).with_name(name)
        crc_offset = (len(name) + 1 + 3) // 4 * 4
        (crc,) = struct.unpack("<I", link[crc_offset : crc_offset + 4])
        self.assertEqual(crc, zlib.crc32(debug_file.read_bytes()), "the debug file of this build")
        debug = pefile.PE(str(debug_file), fast_load=True)
        self.assertGreater(debug.FILE_HEADER.NumberOfSymbols, 0, "the symbols are kept there")

    def test_manifest_declares_only_common_controls_6(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(list(manifests), [1])
        text = manifests[1].decode("utf-8")
        identities = re.findall(r"<assemblyIdentity\b[^>]*>", text)
        self.assertEqual(len(identities), 1, text)
        for attribute in (
            'type="win32"',
            'name="Microsoft.Windows.Common-Controls"',
            'version="6.0.0.0"',
            'processorArchitecture="*"',
            'publicKeyToken="6595b64144ccf1df"',
            'language="*"',
        ):
            self.assertIn(attribute, identities[0])
        for absent in ("dpiAware", "dpiAwareness", "trustInfo", "requestedExecutionLevel"):
            self.assertNotIn(absent, text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    PROGRAM, SOURCE_DIR = sys.argv[1], Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
