#!/usr/bin/env python3
"""Writes an ELF file made by hand, for the cases a linker never makes:
    crafted_elf.py OUTPUT CASE
where CASE names one of CASES below. Every byte of the file past its
headers is its offset's low byte plus one, so that any misplaced byte
shows. Used by crafted_firmware.sh, which compares bin2load with objcopy."""
import struct
import sys

PT_LOAD, PT_TLS = 1, 7
SHT_PROGBITS, SHT_NOBITS = 1, 8
SHF_ALLOC, SHF_TLS = 0x2, 0x400


def segment(type, offset, vaddr, paddr, filesz, memsz=None):
    return dict(type=type, offset=offset, vaddr=vaddr, paddr=paddr, filesz=filesz,
                memsz=filesz if memsz is None else memsz)


def section(addr, offset, size, flags=SHF_ALLOC, type=SHT_PROGBITS):
    return dict(type=type, flags=flags, addr=addr, offset=offset, size=size)


# Each case: (64-bit, big-endian, segments, sections, file size).
CASES = {
    # A section that runs past its segment's file bytes: in no segment.
    "partly_outside": (False, False, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x100)],
                       [section(0x1000, 0x100, 0x40), section(0x10F8, 0x1F8, 0x10)], 0x400),
    # An allocated section no segment holds goes to its own address.
    "in_no_segment": (True, False, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x80)],
                      [section(0x1000, 0x100, 0x80), section(0x3000, 0x280, 0x20)], 0x400),
    # A section whose address is outside the segment that holds its bytes.
    "address_outside": (False, True, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x100)],
                        [section(0x1000, 0x100, 0x20), section(0x5000, 0x180, 0x20)], 0x400),
    # Two segments sharing file bytes: the one whose addresses hold the section's.
    "shared_bytes": (True, True, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x100),
                                  segment(PT_LOAD, 0x100, 0x2000, 0x9000, 0x100)],
                     [section(0x2000, 0x100, 0x40), section(0x1080, 0x180, 0x10)], 0x400),
    # Every physical address 0, more than one segment: sections at their own.
    "physical_zero": (False, False, [segment(PT_LOAD, 0x100, 0x1000, 0, 0x80),
                                     segment(PT_LOAD, 0x180, 0x4000, 0, 0x80)],
                      [section(0x1000, 0x100, 0x80), section(0x4000, 0x180, 0x80)], 0x400),
    # More program headers than e_phnum holds (PN_XNUM), the last one loading.
    "many_segments": (False, False,
                      [segment(4, 0x100, 0, 0, 0)] * 70000 +
                      [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x80)],
                      [section(0x1000, 0x100, 0x80)], 0x400),
    # A section past the end of the file: objcopy refuses it too.
    "past_end": (True, False, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x100)],
                 [section(0x1000, 0x100, 0x80), section(0x3000, 0xFFFF0, 0x20)], 0x400),
    # A thread-local section goes where its PT_TLS segment puts it.
    "thread_local": (True, False, [segment(PT_LOAD, 0x100, 0x1000, 0x8000, 0x100),
                                   segment(PT_TLS, 0x180, 0x1080, 0x8080, 0x40)],
                     [section(0x1000, 0x100, 0x80),
                      section(0x1080, 0x180, 0x40, SHF_ALLOC | SHF_TLS)], 0x400),
}


def write(path, is_64, big, segments, sections, size):
    order = ">" if big else "<"
    header_size, entry_size, section_entry_size = (64, 56, 64) if is_64 else (52, 32, 40)
    data = bytearray((k + 1) & 0xFF for k in range(size))
    # The program headers after the rest, where there is room for many.
    phoff = size
    data += bytes(entry_size * len(segments))
    size = len(data)
    strtab = b"\0.s\0"
    data += strtab
    shoff = len(data)
    program_count = len(segments) if len(segments) < 0xFFFF else 0xFFFF
    all_sections = [dict(section(0, 0, 0, 0, 0), info=len(segments) if program_count == 0xFFFF
                         else 0)] + sections + [
        dict(type=3, flags=0, addr=0, offset=size, size=len(strtab))]
    identification = b"\x7fELF" + bytes([2 if is_64 else 1, 2 if big else 1, 1]) + bytes(9)
    if is_64:
        header = struct.pack(order + "HHIQQQIHHHHHH", 2, 0, 1, 0, phoff, shoff, 0, header_size,
                             entry_size, program_count, section_entry_size, len(all_sections),
                             len(all_sections) - 1)
    else:
        header = struct.pack(order + "HHIIIIIHHHHHH", 2, 0, 1, 0, phoff, shoff, 0, header_size,
                             entry_size, program_count, section_entry_size, len(all_sections),
                             len(all_sections) - 1)
    data[0:header_size] = identification + header
    for k, s in enumerate(segments):
        if is_64:
            entry = struct.pack(order + "IIQQQQQQ", s["type"], 5, s["offset"], s["vaddr"],
                                s["paddr"], s["filesz"], s["memsz"], 1)
        else:
            entry = struct.pack(order + "IIIIIIII", s["type"], s["offset"], s["vaddr"],
                                s["paddr"], s["filesz"], s["memsz"], 5, 1)
        data[phoff + k * entry_size:phoff + (k + 1) * entry_size] = entry
    for k, s in enumerate(all_sections):
        name = 1 if 0 < k < len(all_sections) - 1 else 0
        if is_64:
            entry = struct.pack(order + "IIQQQQIIQQ", name, s["type"], s["flags"], s["addr"],
                                s["offset"], s["size"], 0, s.get("info", 0), 1, 0)
        else:
            entry = struct.pack(order + "IIIIIIIIII", name, s["type"], s["flags"], s["addr"],
                                s["offset"], s["size"], 0, s.get("info", 0), 1, 0)
        data += entry
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    write(sys.argv[1], *CASES[sys.argv[2]])
