#!/usr/bin/env python3
"""Writes the starting corpus of fuzz_decoders into fuzz/corpus/: real frames cut
into reads, in the target's input layout (see fuzz_decoders.cpp)."""
import pathlib

MARKER = bytes([0xFF, 0x55, 0xF5, 0x5F])
SINGLE, N2, N5, N10 = 0, 1, 2, 3


def frame(trigger=1000, seed=0, rearm_at=None):
    # A square wave as the instrument's generator gives it, a little noise.
    samples = bytearray(0x30 + (i * 7 + seed) % 5 if (i // 60 + seed) % 2 else 0xC0 + (i * 3 + seed) % 7
                        for i in range(500))
    if rearm_at is not None:
        samples[rearm_at:rearm_at + 8] = b"\xA0" * 8
    return (MARKER + bytes([0x00, 0x01, 0x02, 0x03, 0x04]) + bytes(samples)
            + trigger.to_bytes(2, "big") + b"\x00\x00" + b"\xA0" * 16)


def start(sample_index=499, split="%", tail=b"\x00\x00\x00", sync=False, mode="%", toggle=False,
          time_scale=0, level=110):
    v = sample_index + 6
    flags = (1 if sync else 0) | ({"\0": 0, "X": 1, "%": 2, "T": 3}[mode] << 1) | (8 if toggle else 0)
    return (v.to_bytes(2, "big") + bytes([{"\0": 0, "%": 1, "1": 2, "2": 3}[split], 0]) + tail
            + bytes([flags, time_scale, level]))


def tick(read, decoder=SINGLE, act_at=0, action=0, restart=True):
    control = decoder | (act_at << 2) | (action << 5) | (0x80 if restart else 0)
    return bytes([control]) + len(read).to_bytes(2, "big") + read


def cut(stream, *points):
    edges = [0, *points, len(stream)]
    return [stream[a:b] for a, b in zip(edges, edges[1:])]


STREAM = 0xA5
CLOSING_SPLIT = 0xA6


def stream(frames, reads=(), decoder=SINGLE, keep_running=False, time_scale=0, mode=STREAM):
    """A stream-mode input: frames as (trigger or None, rearm, kept or None, junk steps, seed)."""
    out = bytes([mode, decoder | (4 if keep_running else 0) | (time_scale << 3), len(frames) - 1])
    for trigger, rearm, kept, junk, seed in frames:
        control = (1 if trigger is not None else 0) | (2 if rearm else 0) | (4 if kept is not None else 0) | (junk << 3)
        out += bytes([control]) + seed.to_bytes(2, "big")
        if trigger is not None:
            out += trigger.to_bytes(2, "big")
        if kept is not None:
            out += (kept - 1).to_bytes(2, "big")
    # closing-split mode: the byte after the frames picks the frame split.
    return out + b"".join(r.to_bytes(2, "big") for r in reads) + (bytes([len(frames) - 1]) if mode == CLOSING_SPLIT else b"")


def seeds():
    f1, f2, f3 = frame(seed=0), frame(seed=1), frame(seed=2)
    yield "single_whole", start() + tick(f1)
    yield "single_three_frames", start() + tick(b"\x13\x37" + f1 + f2 + f3)
    yield "single_cut_everywhere", start() + b"".join(
        tick(r) for r in cut(b"\x42" * 6 + f1 + f2, 8, 12, 200, 540, 545, 1040))
    yield "single_trigger_rearm", start() + tick(frame(250, rearm_at=100) + f2) + tick(frame(250) + f3)
    yield "single_split_trigger", start() + b"".join(tick(r) for r in cut(frame(600) + f2, 509))
    yield "single_stop_request", start(sync=True) + tick(f1 + f2, act_at=2, action=0)
    yield "multi5_trigger_123_cut_150", start(time_scale=4) + b"".join(
        tick(r, N5) for r in cut(frame(123) + f2, 160))
    yield "multi10_trigger_499", start(time_scale=5) + tick(frame(499), N10) + tick(f2 + f3, N10)
    yield "multi2_cut_before_last", start(time_scale=4) + b"".join(
        tick(r, N2) for r in cut(f1 + f2 + f3, 529 + 259, 1058 + 259))
    yield "stream_cut_junk_whole", stream([(None, False, 300, 20, 1), (None, False, None, 5, 2)])
    yield "stream_cut_triggered_closing_next_read", stream(
        [(None, False, 100, 3, 3), (250, False, None, 2, 4), (None, False, None, 0, 5)], reads=(800, 700))
    yield "stream_multi5_cuts", stream(
        [(123, False, 520, 4, 6), (None, False, None, 1, 7), (None, False, 40, 0, 8), (None, False, None, 2, 9)],
        reads=(300, 3, 600, 150), decoder=N5, time_scale=5)
    yield "stream_keep_running_rearm", stream(
        [(200, True, None, 1, 10), (300, False, None, 1, 11), (None, False, None, 1, 12)],
        reads=(1000,), decoder=N2, keep_running=True)
    yield "closing_split_single", stream(
        [(None, False, None, 1, 13), (250, False, None, 0, 14)], mode=CLOSING_SPLIT)
    yield "closing_split_multi5", stream(
        [(None, False, None, 2, 15), (None, False, None, 0, 16)], decoder=N5, time_scale=5,
        mode=CLOSING_SPLIT)
    yield "switch_while_stopping", start(mode="X", toggle=True, sync=True) + tick(f1[:300], N5) + tick(f1[300:] + f2)


def main():
    out = pathlib.Path(__file__).resolve().parent / "corpus"
    out.mkdir(exist_ok=True)
    for name, data in seeds():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
