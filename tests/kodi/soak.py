#!/usr/bin/env python3
"""A long run of the add-on in Debian's real Kodi: a preset change every few seconds, a new track
every minute; Kodi must stay up, its resident memory stay flat after the first minute, and no frame
after the first minute last longer than 100 ms, but for those of Kodi's own track changes.

    soak.py --build <build folder> [--minutes 10] [--preset-seconds 5] [--track-seconds 60] [--work <folder>]
            [--visualisation <add-on id>]

The memory is sampled every second. Building a variant, or Kodi opening a track, holds a few tens of
megabytes for a moment, which the allocator hands back; what must stay flat is the level under those
peaks, the lowest sample of each minute. With another visualisation (Debian's Spectrum) the same run
shows how much of a rise is Kodi's own; preset changes then do nothing.
"""

import argparse
import os
import sys
import time

import frame_times
from check_kodi import LONGEST_FRAME_MS, SPECTRUM_ID, make_tracks, wait_for_log
from kodi_session import ADDON_ID, Failure, run

ALLOWED_SPREAD_KB = 10 * 1024
TRACK_CHANGE_MS = 3000  # Kodi opening a track and starting its audio: its frames, not ours


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--preset-seconds", type=float, default=5.0)
    parser.add_argument("--track-seconds", type=float, default=60.0)
    parser.add_argument("--work")
    parser.add_argument("--visualisation", default=ADDON_ID,
                        help=f"the add-on shown; {SPECTRUM_ID} for Kodi's own baseline")
    args = parser.parse_args()
    package = os.path.join(os.path.abspath(args.build), "addon", ADDON_ID)
    return run(package, os.path.abspath(args.work) if args.work else None, lambda kodi: soak(kodi, args))


def soak(kodi, args):
    kodi.swap_times_library = os.path.join(os.path.abspath(args.build), "tests", "liborvane-swap-times.so")
    if not os.path.isfile(kodi.swap_times_library):
        raise Failure(f"no {kodi.swap_times_library}, which records Kodi's frame times; build first")
    kodi.start()
    tracks = make_tracks(kodi.root)
    kodi.enable(args.visualisation)
    kodi.choose_visualisation(args.visualisation)
    kodi.play(tracks[0])
    kodi.show_visualisation()
    if args.visualisation == ADDON_ID:
        wait_for_log(kodi, r"Orvane-Visuals: native Direct3D renderer initialized")

    begun = time.monotonic()
    end = begun + 60 * args.minutes
    next_preset = begun + args.preset_seconds
    next_track = begun + args.track_seconds
    samples = []  # (seconds, resident kB)
    per_minute = {}  # minute: (lowest, highest) resident kB
    track_changes_ms = []
    presets = tracks_played = 0
    while time.monotonic() < end:
        if not kodi.alive():
            raise Failure(f"Kodi ended after {time.monotonic() - begun:.0f} s")
        now = time.monotonic()
        if now >= next_preset:
            kodi.action("nextpreset" if presets % 4 else "randompreset")
            presets += 1
            next_preset += args.preset_seconds
        if now >= next_track:
            tracks_played += 1
            track_changes_ms.append(time.monotonic_ns() / 1e6)
            kodi.play(tracks[tracks_played % len(tracks)])
            kodi.show_visualisation()
            next_track += args.track_seconds
        samples.append((now - begun, kodi.resident_kilobytes()))
        minute, kb = int(samples[-1][0] // 60), samples[-1][1]
        if minute not in per_minute and minute - 1 in per_minute:
            lowest, highest = per_minute[minute - 1]
            print(f"minute {minute}: resident memory {lowest / 1024:.1f} MB at the lowest, "
                  f"{highest / 1024:.1f} MB at the highest, {presets} preset changes, "
                  f"{kodi.labels('System.FPS')['System.FPS']} fps", flush=True)
        lowest, highest = per_minute.get(minute, (kb, kb))
        per_minute[minute] = (min(lowest, kb), max(highest, kb))
        time.sleep(1.0)

    settled = [kb for seconds, kb in samples if seconds >= 60] or [samples[-1][1]]
    floors = [lowest for minute, (lowest, _) in per_minute.items() if minute >= 1] or [samples[-1][1]]
    spread = max(floors) - min(floors)
    fps = kodi.labels("System.FPS")["System.FPS"]
    print(f"{args.minutes:g} min with {args.visualisation}, {presets} preset changes, {tracks_played} new tracks; "
          f"resident memory {samples[0][1] / 1024:.1f} MB at the start; after the first minute the lowest of "
          f"each minute {min(floors) / 1024:.1f} to {max(floors) / 1024:.1f} MB (spread {spread / 1024:.1f} MB), "
          f"single samples {min(settled) / 1024:.1f} to {max(settled) / 1024:.1f} MB; {fps} fps at the end",
          flush=True)
    swaps = frame_times.swap_times_ms(kodi.swap_times)
    after_first_minute = [(later - earlier, later) for earlier, later in zip(swaps, swaps[1:])
                          if later > begun * 1000 + 60000]
    ours = [frame for frame, ended in after_first_minute
            if not any(0 <= ended - change <= TRACK_CHANGE_MS for change in track_changes_ms)]
    longest_ours = max(ours, default=0.0)
    print(f"longest frame after the first minute: {max(after_first_minute, default=(0.0, 0))[0]:.1f} ms, "
          f"{longest_ours:.1f} ms but for Kodi's track changes; median {frame_times.median(ours):.1f} ms", flush=True)
    if spread > ALLOWED_SPREAD_KB:
        raise Failure(f"the lowest resident memory of each minute spreads over {spread / 1024:.1f} MB "
                      "after the first minute")
    if longest_ours > LONGEST_FRAME_MS:
        raise Failure(f"a frame after the first minute took {longest_ours:.1f} ms")
    code = kodi.quit_kodi()
    if code != 0:
        raise Failure(f"Kodi quit with code {code}")
    print("soak passed", flush=True)


if __name__ == "__main__":
    sys.exit(main())
