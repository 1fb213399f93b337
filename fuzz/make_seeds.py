#!/usr/bin/env python3
"""Writes the starting corpus of the fuzz targets into fuzz/seeds/<target>/.

The seeds are the protocol's own examples: frames with escapes, packets of each type,
every kind of reply line, and dialog records that walk through all four modes. Run it
again after changing a seed; the files are committed so the fuzzers and the regression
test start from them.
"""
import pathlib

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"


def write(target, name, data):
    d = SEEDS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(bytes(data))


# SLIP decoder: raw received bytes.
write("slip", "escapes", [0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xC0])
write("slip", "escape-first", [0xC0, 0xDB, 0xDC, 0x41, 0xC0])
write("slip", "two-frames", [0xC0, 0x41, 0xC0, 0x42, 0xC0, 0xC0])
write("slip", "bad-escape", [0x41, 0x42, 0xC0, 0x43, 0xC0, 0xC0, 0x41, 0xDB, 0x41, 0x42, 0xC0, 0x43, 0xC0,
                             0xC0, 0x41, 0xDB, 0xC0, 0x42, 0xC0])
write("slip", "too-long", [0xC0] + [0x55] * 129 + [0xC0, 0x66, 0xC0] + [0xC0] + [0x77] * 128 + [0xC0])

# Packet parser: raw bytes of bare packets.
write("packet", "led", [0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0x02, 0x15, 0x02, 0x02, 0x03, 0x03])
write("packet", "test-and-drop", [0x02, 0x20, 0x00, 0x03, 0x02, 0x15, 0x02, 0x01, 0x01, 0x00, 0x02, 0x30, 0x00, 0x03])
write("packet", "text", [0x02, 0x16, 0x07, 0x48, 0x49, 0x0A, 0x4A, 0x4B, 0x0D, 0x0A, 0x03])
write("packet", "long-text", [0x02, 0x16, 120] + [0x41] * 120 + [0x03])
write("packet", "too-long", [0x02, 0x16, 253, 0x41, 0x03, 0x02, 0x16, 252] + [0x42] * 252 + [0x03])

# Reply lines: one line each, without its CR.
for name, line in [("id", b"%ID255"), ("da", b"$DA003"), ("rp", b"%RP129"), ("ch", b"%CH19"),
                   ("sp", b"$SP4N"), ("id-over", b"%ID256"), ("sp-bad", b"%SP4X")]:
    write("reply", name, line)


# Position: a 19-byte mask, then a position p (4 bytes, little-endian); the target checks the
# mask itself and the payload of p with the mask XORed in.
def position(k):
    return list(k.to_bytes(4, "little"))


FIRST_PAYLOAD = [0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE, 0x52, 0x90, 0x49, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB,
                 0xB3, 0xA6, 0xDB]
write("position", "first-payload", FIRST_PAYLOAD)
write("position", "found", [0] * 19 + position(123456))
write("position", "last-of-cycle", [0] * 19 + position((1 << 22) - 1))
write("position", "past-the-cycle", [0] * 19 + position((1 << 22) + 9))
write("position", "one-byte-flipped", [0] * 7 + [0x40] + [0] * 11 + position(65536))
write("position", "random-bytes", [0x5A, 0x11, 0xC3, 0x07, 0x9E, 0x42, 0xF0, 0x0D, 0x66, 0xB8, 0x21, 0x73, 0xE4, 0x38,
                                   0x95, 0x1F, 0xAA, 0x04, 0xCE])
write("position", "short", [0x29, 0x23])


# Dialog: records [control] [size] [bytes]; control bits 0-1 the mode (0 none, 1 Slave,
# 2 Master, 3 setting), bit 2 the Master box, bits 3-4 the operation (0 received bytes,
# 1 DispatchPacket, 2 WM_SLIP_FRAME); the record holds size % 100 + 1 bytes.
def record(mode, master, data, op=0):
    assert 1 <= len(data) <= 100
    return [mode | (4 if master else 0) | (op << 3), len(data) - 1] + list(data)


SETTING, SLAVE, MASTER, NONE = 3, 1, 2, 0
replies = b"%ID003\r\n$DA003\r%RP129\r%CH09\r$SP4N\r"
write("dialog", "setting-report", record(SETTING, False, replies) + record(SETTING, False, b"%ID255\rOK\r"))
write("dialog", "slave-packets",
      record(SLAVE, False, [0x55, 0x02, 0x15, 0x02, 0x01, 0x01, 0x03]) +
      record(SLAVE, False, [0x02, 0x16, 0x04, 0x41, 0x42, 0x0D, 0x0A, 0x03, 0x02, 0x20, 0x00, 0x03]))
write("dialog", "master-frames",
      record(MASTER, True, [0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x02, 0x01, 0x03, 0xC0]) +
      record(MASTER, True, [0xC0, 0x00, 0xFF, 0x02, 0x16, 0x03, 0xDB, 0xDC, 0x0D, 0x0A, 0x03, 0xC0]) +
      record(MASTER, False, [0xC0, 0x00, 0xFF, 0x02, 0x15, 0x02, 0x03, 0x01, 0x03, 0xC0]))
write("dialog", "mode-changes",
      record(NONE, False, b"x" * 30) + record(SETTING, False, b"%ID0") + record(SLAVE, False, b"12\x02\x15") +
      record(SETTING, False, b"07\r") + record(SETTING, False, b"y" * 100) + record(SETTING, False, b"z" * 60) +
      record(SLAVE, False, [0x02, 0x15, 0x02, 0x03, 0x01, 0x03]))
write("dialog", "direct-calls",
      record(NONE, False, [0x15, 0x02, 0x01], op=1) + record(NONE, False, [0x16, 0x41, 0x42], op=1) +
      record(NONE, True, [0x00, 0xFF, 0x02, 0x15, 0x02, 0x01, 0x00, 0x03], op=2) +
      record(NONE, True, [0x00, 0xFF, 0x02], op=2))
