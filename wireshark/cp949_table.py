#!/usr/bin/env python3
"""Prints the table of quorvane.lua's CP949 decoder: the characters of the KS X 1001 rows that
hold no Hangul syllables (symbols, jamo, hanja), as glibc's CP949 converter decodes them, one
row of 94 cells (trail bytes A1..FE) per line, U+FFFD where glibc has no character.

    python3 wireshark/cp949_table.py > rows.txt   # then put rows.txt in place of CP949_ROWS

glibc's converter is the one the dialog shows texts with, so the dissector shows what the
dialog shows; tests/wireshark/dissector_test.cpp holds the two to one rule over every lead
byte with every second byte."""
import ctypes
import ctypes.util

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4

# Rows B0..C8 are the Hangul syllables, which the Lua computes.
ROWS = [lead for lead in range(0xA1, 0xFF) if not 0xB0 <= lead <= 0xC8]


def decode_cell(cd, cell):
    """The character of a two-byte cell, or None when glibc does not take the pair whole."""
    libc.iconv(cd, None, None, None, None)
    src = ctypes.create_string_buffer(cell, len(cell))
    src_ptr = ctypes.c_char_p(ctypes.addressof(src))
    src_left = ctypes.c_size_t(len(cell))
    dst = ctypes.create_string_buffer(16)
    dst_ptr = ctypes.c_char_p(ctypes.addressof(dst))
    dst_left = ctypes.c_size_t(len(dst))
    result = libc.iconv(cd, ctypes.byref(src_ptr), ctypes.byref(src_left), ctypes.byref(dst_ptr),
                        ctypes.byref(dst_left))
    if result == ctypes.c_size_t(-1).value or src_left.value != 0:
        return None
    text = dst.raw[: len(dst) - dst_left.value].decode("utf-8")
    return text if len(text) == 1 and ord(text) >= 0x80 and text != "\ufffd" else None


def main():
    cd = libc.iconv_open(b"UTF-8", b"CP949")
    if cd == ctypes.c_void_p(-1).value:
        raise SystemExit("glibc has no CP949 converter")
    for lead in ROWS:
        cells = [decode_cell(cd, bytes([lead, trail])) for trail in range(0xA1, 0xFF)]
        print("".join(c or "\ufffd" for c in cells))


if __name__ == "__main__":
    main()
