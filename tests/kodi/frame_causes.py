#!/usr/bin/env python3
"""What the processors did during Kodi's long frames after preset changes: each frame longer than
a threshold in the 3 s after a change of the kodi stage's frame checks, with the processor time of
Kodi's render thread, llvmpipe's drawing threads, the layer's variant builder, Kodi's other threads,
other processes and idle, from perf's samples of every processor (scripts/kodi-frame-causes.sh).

    frame_causes.py <frame record> <samples> --sample-ns <perf's period> [--longer-than 80] [--most 25]

The frame record is check_kodi.py's --frame-record; the samples are `perf script -F comm,pid,tid,time`
of a `perf record -a -k CLOCK_MONOTONIC -e cpu-clock` over the same run.
"""

import argparse
import bisect
import collections
import json
import re
import sys

import frame_times
from check_kodi import CHANGE_WINDOW_MS

SAMPLE = re.compile(r"\s*(?P<comm>.*?)\s+(?P<pid>-?\d+)/(?P<tid>-?\d+)\s+(?P<seconds>\d+\.\d+):")
KINDS = ["render thread", "drawing threads", "variant builder", "other threads", "other processes", "idle"]


def read_samples(path):
    """(ms, comm, pid, tid) of every sample, oldest first."""
    samples = []
    with open(path) as lines:
        for line in lines:
            match = SAMPLE.match(line)
            if match:
                samples.append((float(match["seconds"]) * 1000, match["comm"], int(match["pid"]), int(match["tid"])))
    samples.sort()
    return samples


def kodi_pid(samples):
    threads = collections.Counter(pid for _, comm, pid, tid in samples if comm == "kodi.bin" and pid == tid)
    if not threads:
        sys.exit("frame_causes.py: no sample of Kodi's render thread (kodi.bin)")
    return threads.most_common(1)[0][0]


def kind(sample, kodi):
    _, comm, pid, tid = sample
    if pid != kodi:
        return "idle" if pid == 0 else "other processes"
    if tid == kodi:
        return "render thread"
    if comm == "variant-builder":
        return "variant builder"
    return "drawing threads" if comm.startswith("llvmpipe") else "other threads"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("record")
    parser.add_argument("samples")
    parser.add_argument("--sample-ns", type=int, required=True, help="perf's sampling period (its -c for cpu-clock)")
    parser.add_argument("--longer-than", type=float, default=80.0, help="the frames shown, in ms")
    parser.add_argument("--most", type=int, default=25, help="how many of them, longest first")
    args = parser.parse_args()

    with open(args.record) as record:
        recorded = json.load(record)
    swaps = recorded["swaps_ms"]
    samples = read_samples(args.samples)
    times = [sample[0] for sample in samples]
    kodi = kodi_pid(samples)

    long_frames = []  # (length, began, ended, request, from, to, ms after the request)
    before = "(the start)"
    for change in recorded["changes"]:
        requested = change["requested_ms"]
        for began, ended in frame_times.frame_spans_ending_within(swaps, requested, requested + CHANGE_WINDOW_MS):
            if ended - began > args.longer_than:
                long_frames.append((ended - began, began, ended, change["request"], before, change["preset"],
                                    ended - requested))
        before = change["preset"]
    long_frames.sort(reverse=True)
    if times and long_frames and not times[0] <= long_frames[0][1] <= times[-1]:
        sys.exit("frame_causes.py: the samples do not cover the frames (perf record -k CLOCK_MONOTONIC?)")

    print(f"{len(long_frames)} frames over {args.longer_than:g} ms in the {CHANGE_WINDOW_MS} ms after a change; "
          "processor time in ms, which over two processors adds up to twice the frame")
    without_builder = 0
    for shown, (length, began, ended, request, previous, preset, after) in enumerate(long_frames):
        spent = collections.Counter()
        for sample in samples[bisect.bisect_left(times, began):bisect.bisect_right(times, ended)]:
            spent[kind(sample, kodi)] += args.sample_ns / 1e6
        without_builder += spent["variant builder"] == 0
        if shown < args.most:
            print(f"{length:6.1f} ms, {after:5.0f} ms after {request} {previous} -> {preset}: "
                  + ", ".join(f"{name} {spent[name]:.1f}" for name in KINDS))
    print(f"{without_builder} of the {len(long_frames)} with no sample of the variant builder")


if __name__ == "__main__":
    main()
