"""Kodi's frame times, from the moments its buffer swaps returned (recorded by the preloaded
tests/kodi/swap_times.cpp, on the clock of time.monotonic_ns)."""

import statistics
import struct


def swap_times_ms(path):
    """Every recorded swap, in milliseconds, oldest first."""
    with open(path, "rb") as recorded:
        data = recorded.read()
    count = len(data) // 8
    return [nanoseconds / 1e6 for nanoseconds in struct.unpack(f"<{count}q", data[:count * 8])]


def frame_spans_ending_within(swaps, start_ms, end_ms):
    """(began, ended) of the frames whose swap returned within (start_ms, end_ms]; a frame under way
    at start_ms counts whole, since a stall that began before the request is still seen after it."""
    return [(earlier, later) for earlier, later in zip(swaps, swaps[1:]) if start_ms < later <= end_ms]


def frames_ending_within(swaps, start_ms, end_ms):
    """The lengths of the frames of frame_spans_ending_within."""
    return [ended - began for began, ended in frame_spans_ending_within(swaps, start_ms, end_ms)]


def median(frames):
    return statistics.median(frames) if frames else float("nan")
