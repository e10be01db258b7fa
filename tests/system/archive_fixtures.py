"""Tiny LZH and RAR archives built from their public formats: Debian has no
packer for either, so the tests of lhasa and unar make their input here."""
import binascii
import struct

import crcmod

ARC16 = crcmod.mkCrcFun(0x18005, rev=True, initCrc=0, xorOut=0)


def lzh_stored(name, data, stamp):
    """An LHA level-0 archive holding one stored (-lh0-) member."""
    raw = name.encode()
    body = (b"-lh0-" + struct.pack("<III", len(data), len(data), stamp) + bytes([0x20, 0, len(raw)])
            + raw + struct.pack("<H", ARC16(data)))
    return bytes([len(body), sum(body) & 0xFF]) + body + data + b"\0"


def rar_stored(name, data, stamp):
    """A RAR 1.5-4.x archive: marker, main header, one stored file, end block."""
    def block(body_after_crc):
        return struct.pack("<H", binascii.crc32(body_after_crc) & 0xFFFF) + body_after_crc
    main = block(struct.pack("<BHH", 0x73, 0, 13) + b"\0" * 6)
    raw = name.encode()
    head = (struct.pack("<BHH", 0x74, 0x8000, 32 + len(raw)) +
            struct.pack("<IIBIIBBHI", len(data), len(data), 3, binascii.crc32(data), stamp, 20,
                        0x30, len(raw), 0o100644 << 16 | 0x20) + raw)
    end = block(struct.pack("<BHH", 0x7B, 0x4000, 7))
    return b"Rar!\x1a\x07\x00" + main + block(head) + data + end
