#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus (fuzz/corpus) in its input format.

Layout bytes: one per slot (0 empty, 1 PWM, 2 encoder), then a slot-limit
byte (below 0x80: the default of 7). Then ops: a byte below 0xAA calls
export (byte % 31) with its arguments, 0xAA and up changes the backplane.
Each seed calls one export on a sound backplane, so fuzzing starts from
every main path; a few seeds add the failures that need set-up.
"""
import pathlib
import struct

PWM, ENC = 0, 19  # first export index of each library
LAYOUT = bytes([1, 1, 1, 1, 2, 2, 2, 0, 0])


def small(value):
    """Int(): 0 to 7 directly, -16 to 15 through the second selector."""
    return bytes([value]) if 0 <= value <= 7 else bytes([0x40 | (value + 16)])


def raw(value):
    return b"\xc0" + struct.pack("<I", value & 0xFFFFFFFF)


def flt(value):
    return b"\x40" + struct.pack("<f", value)


PTR = b"\x01"
NULL = b"\x00"


def call(index, *args):
    return bytes([index]) + b"".join(args)


def backplane(case, *args):
    return bytes([0xAA, case]) + b"".join(args)


SEEDS = {
    "pwm_init": call(PWM + 0, small(0)),
    "pwm_firmware": call(PWM + 1, small(1)),
    "pwm_lib_version": call(PWM + 2),
    "pwm_lib_date": call(PWM + 3, PTR),
    "pwm_get_di": call(PWM + 4, small(2), PTR, PTR),
    "pwm_duty_count": call(PWM + 5, small(0), small(1), raw(65537), raw(1)),
    "pwm_duty": call(PWM + 6, raw(1000), raw(50), small(0), small(0)),
    "pwm_duty_deci": call(PWM + 7, raw(10), raw(500), small(1), small(2)),
    "pwm_duty_float": call(PWM + 8, flt(2.5), flt(12.5), small(2), small(7)),
    "pwm_burst": call(PWM + 9, small(0), small(3), raw(300)),
    "pwm_count_mode": call(PWM + 10, small(0), small(3), small(1)),
    "pwm_start": call(PWM + 11, small(3), small(4)),
    "pwm_stop": call(PWM + 12, small(3), small(4)),
    "pwm_set_sync": call(PWM + 13, small(0), small(5), small(1))
    + call(PWM + 13, small(0), small(5), small(0)),
    "pwm_get_sync": call(PWM + 14, small(0), PTR),
    "pwm_sync_start": call(PWM + 15, small(1)),
    "pwm_sync_stop": call(PWM + 16, small(1)),
    "pwm_set_trigger": call(PWM + 17, small(2), small(6), small(1))
    + call(PWM + 17, small(2), small(6), small(2)),
    "pwm_get_trigger": call(PWM + 18, small(2), small(6), PTR),
    "enc_init": call(ENC + 0, small(4)),
    "enc_firmware": call(ENC + 1, small(5)),
    "enc_lib_version": call(ENC + 2),
    "enc_lib_date": call(ENC + 3, PTR),
    "enc_set_mode": call(ENC + 4, small(4), small(0), small(3)),
    "enc_get_mode": call(ENC + 5, small(4), small(1), PTR),
    "enc_set_xor": call(ENC + 6, small(5), small(2), small(1)),
    "enc_get_xor": call(ENC + 7, small(5), small(2), PTR),
    "enc_reset": call(ENC + 8, small(6), small(0)),
    "enc_read_counter": backplane(7, small(5), bytes([1]), struct.pack("<I", 0x80000001))
    + call(ENC + 9, small(4), small(1), PTR),
    "enc_line_status": backplane(8, small(5), bytes([0]), bytes([7]))
    + call(ENC + 10, small(4), small(0), PTR, PTR, PTR),
    "enc_index": call(ENC + 11, small(6), small(2), PTR),
    # Failures that need the backplane's help: a read-back that does not
    # confirm the selection, an identification byte that changes between
    # two checks of one call, a slot above the platform's limit.
    "fail_select_start": backplane(5, bytes([1]), bytes([2]))
    + call(PWM + 11, small(0), small(0))
    + call(PWM + 12, small(0), small(0)),
    "id_changes_in_commit": backplane(2, bytes([1]), bytes([0]), bytes([1]), b"\x00", b"\x85")
    + call(PWM + 9, small(0), small(0), raw(1)),
    "id_changes_in_set_mode": backplane(2, bytes([5]), bytes([0]), bytes([1]), b"\x40", b"\x85")
    + call(ENC + 4, small(4), small(0), small(2)),
    "slot_above_limit": call(ENC + 5, small(6), small(0), PTR),
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, ops in SEEDS.items():
        data = LAYOUT + ops
        if name == "slot_above_limit":
            data = LAYOUT[:-1] + b"\x80" + small(5) + ops
        (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()
