"""What a shortcut (.lnk) file says, read from its bytes as [MS-SHLLINK] lays them out: the
target's path, the description, the working folder, the arguments and the icon."""
import struct

HAS_TARGET_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x01
SHELL_LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def _c_string(data, offset, wide):
    if wide:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    # The system's ANSI code page; Western Windows (and Wine's default) use 1252.
    return data[offset:data.index(b"\0", offset)].decode("cp1252")


def read(path):
    """{"target", "description", "relative_path", "working_dir", "arguments", "icon_location",
    "icon_index", "show_command"}; a string field the file does not hold is None."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, clsid, flags = struct.unpack_from("<I16sI", data, 0)
    if header_size != 0x4C or clsid != SHELL_LINK_CLSID:
        raise ValueError(f"{path} is not a shell link")
    icon_index, show_command = struct.unpack_from("<iI", data, 0x38)
    link = {"target": None, "icon_index": icon_index, "show_command": show_command}
    offset = header_size
    if flags & HAS_TARGET_ID_LIST:
        (size,) = struct.unpack_from("<H", data, offset)
        offset += 2 + size
    if flags & HAS_LINK_INFO:
        (size, info_header_size, info_flags, _, base_offset, _, suffix_offset) = \
            struct.unpack_from("<7I", data, offset)
        if info_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            if info_header_size >= 0x24:
                base_wide, suffix_wide = struct.unpack_from("<2I", data, offset + 28)
                link["target"] = (_c_string(data, offset + base_wide, True) +
                                  _c_string(data, offset + suffix_wide, True))
            else:
                link["target"] = (_c_string(data, offset + base_offset, False) +
                                  _c_string(data, offset + suffix_offset, False))
        offset += size
    wide = bool(flags & IS_UNICODE)
    for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON_LOCATION, "icon_location")):
        link[name] = None
        if flags & flag:
            (count,) = struct.unpack_from("<H", data, offset)
            offset += 2
            length = count * 2 if wide else count
            text = data[offset:offset + length]
            # Wine counts the terminating NUL as well; Windows does not.
            link[name] = (text.decode("utf-16-le") if wide else text.decode("cp1252")).rstrip("\0")
            offset += length
    return link
