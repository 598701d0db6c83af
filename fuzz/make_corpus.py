#!/usr/bin/env python3
"""Writes the seed corpus: small valid files of each kind and damaged ones."""
import os
import struct
import sys

out = sys.argv[1]


def chunk_le(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def chunk_be(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack(">I", len(body)) + body + pad


def wav(channels=2, rate=44100, bits=16, data=bytes(range(64)), extra=b"", fmt_size=16):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    fmt += b"\0" * (fmt_size - 16)
    body = b"WAVE" + chunk_le(b"fmt ", fmt) + extra + chunk_le(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ext80(rate):
    if rate == 0:
        return b"\0" * 10
    exponent = rate.bit_length() - 1
    mantissa = rate << (63 - exponent)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def aiff(channels=2, rate=44100, bits=16, data=bytes(range(64)), form=b"AIFF",
         compression=b"", ssnd_first=False, offset=0):
    frames = len(data) // (channels * bits // 8)
    comm = chunk_be(b"COMM", struct.pack(">HIH", channels, frames, bits) + ext80(rate) + compression)
    ssnd = chunk_be(b"SSND", struct.pack(">II", offset, 0) + b"\0" * offset + data)
    chunks = ssnd + comm if ssnd_first else comm + ssnd
    body = form + chunks
    return b"FORM" + struct.pack(">I", len(body)) + body


seeds = {
    "wav16": wav(),
    "wav24mono": wav(channels=1, bits=24, rate=48000, data=bytes(range(60))),
    "wav_list": wav(extra=chunk_le(b"LIST", b"INFOICMT\x05\0\0\0data\0")),
    "wav_fmt18": wav(fmt_size=18),
    "wav_fmt40": wav(fmt_size=40),
    "wav_open_ended": wav()[:40] + struct.pack("<I", 0xFFFFFFFF) + bytes(range(32)),
    "wav_truncated": wav()[:30],
    "wav_no_data": wav()[:36],
    "aiff16": aiff(),
    "aiff24": aiff(channels=1, bits=24, rate=48000, data=bytes(range(60))),
    "aifc_sowt": aiff(form=b"AIFC", compression=b"sowt\x00"),
    "aiff_ssnd_first": aiff(ssnd_first=True),
    "aiff_offset4": aiff(offset=4),
    "aiff_anno": aiff()[:12] + chunk_be(b"ANNO", b"SSND COMM") + aiff()[12:],
    "aiff_nan_rate": aiff()[:28] + b"\x7f\xff\xc0" + b"\0" * 7 + aiff()[38:],
    "aiff_truncated": aiff()[:40],
    # What recordings carry: bext, iXML, cue and smpl before the data, an
    # INFO list after it; AIFF's markers, loops and texts.
    "wav_bext_ixml": wav(extra=chunk_le(b"bext", b"sFILENAME=t.wav\r\nsTRK1=Boom\r\n".ljust(338, b"\0")
                                        + struct.pack("<IIH", 96000, 0, 1) + bytes(254)
                                        + b"A=PCM,F=44100,W=16,M=stereo\r\n")
                         + chunk_le(b"iXML", b"<?xml version=\"1.0\"?><BWFXML><TRACK_LIST>"
                                    b"<TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
                                    b"<NAME>Boom</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX>"
                                    b"<NAME>Lav</NAME></TRACK></TRACK_LIST></BWFXML>")),
    "wav_cue_smpl": wav(extra=chunk_le(b"cue ", struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 4, b"data", 0, 0, 4))
                        + chunk_le(b"smpl", struct.pack("<9I", 0, 0, 22676, 60, 0, 0, 0, 1, 0)
                                   + struct.pack("<6I", 1, 0, 2, 10, 0, 0))),
    "wav_list_after": wav() + chunk_le(b"LIST", b"INFOINAM\x04\0\0\0take"),
    "aiff_mark_inst": aiff()[:12] + chunk_be(b"MARK", struct.pack(">HHI", 2, 1, 2) + b"\x01a"
                                             + struct.pack(">HI", 2, 10) + b"\0\0")
                      + chunk_be(b"INST", bytes([60, 0, 0, 127, 1, 127]) + struct.pack(">h3H3H", 0, 1, 1, 2, 0, 0, 0))
                      + chunk_be(b"NAME", b"take") + aiff()[12:],
    "raw998": bytes(range(256)) * 3 + bytes(230),
    "raw_odd": bytes(range(101)),
    "empty": b"",
    "short": b"RIFF\0\0",
}

os.makedirs(out, exist_ok=True)
for name, content in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(content)
# fuzz_find_tag reads a tag-length byte and the tag first; fuzz_convert two setting bytes.
for name, content in list(seeds.items()):
    with open(os.path.join(out, "tag_data_" + name), "wb") as f:
        f.write(b"\x03data" + content)
    with open(os.path.join(out, "conv_" + name), "wb") as f:
        f.write(bytes([len(name) * 37 % 256, len(name) * 91 % 256]) + content)
