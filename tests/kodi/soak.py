#!/usr/bin/env python3
"""A long run of the add-on in Debian's real Kodi: a preset change every few seconds, a new track
every minute; Kodi must stay up and its resident memory stay flat after the first minute.

    soak.py --build <build folder> [--minutes 10] [--preset-seconds 5] [--track-seconds 60] [--work <folder>]
"""

import argparse
import os
import sys
import time

from check_kodi import make_tracks, wait_for_log
from kodi_session import ADDON_ID, Failure, run

ALLOWED_SPREAD_KB = 10 * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--preset-seconds", type=float, default=5.0)
    parser.add_argument("--track-seconds", type=float, default=60.0)
    parser.add_argument("--work")
    args = parser.parse_args()
    package = os.path.join(os.path.abspath(args.build), "addon", ADDON_ID)
    return run(package, os.path.abspath(args.work) if args.work else None, lambda kodi: soak(kodi, args))


def soak(kodi, args):
    kodi.start()
    tracks = make_tracks(kodi.root)
    kodi.enable(ADDON_ID)
    kodi.choose_visualisation(ADDON_ID)
    kodi.play(tracks[0])
    kodi.show_visualisation()
    wait_for_log(kodi, r"Orvane-Visuals: native Direct3D renderer initialized")

    begun = time.monotonic()
    end = begun + 60 * args.minutes
    next_preset = begun + args.preset_seconds
    next_track = begun + args.track_seconds
    samples = []  # (seconds, resident kB)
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
            kodi.play(tracks[tracks_played % len(tracks)])
            kodi.show_visualisation()
            next_track += args.track_seconds
        samples.append((now - begun, kodi.resident_kilobytes()))
        if int(samples[-1][0] // 60) > int(samples[-2][0] // 60 if len(samples) > 1 else 0):
            print(f"minute {int(samples[-1][0] // 60)}: resident memory {samples[-1][1] / 1024:.1f} MB, "
                  f"{presets} preset changes, {kodi.labels('System.FPS')['System.FPS']} fps", flush=True)
        time.sleep(1.0)

    settled = [kb for seconds, kb in samples if seconds >= 60] or [samples[-1][1]]
    spread = max(settled) - min(settled)
    fps = kodi.labels("System.FPS")["System.FPS"]
    print(f"{args.minutes:g} min, {presets} preset changes, {tracks_played} new tracks; resident memory "
          f"{samples[0][1] / 1024:.1f} MB at the start, {min(settled) / 1024:.1f} to {max(settled) / 1024:.1f} MB "
          f"after the first minute (spread {spread / 1024:.1f} MB); {fps} fps at the end", flush=True)
    if spread > ALLOWED_SPREAD_KB:
        raise Failure(f"resident memory spread {spread / 1024:.1f} MB after the first minute")
    code = kodi.quit_kodi()
    if code != 0:
        raise Failure(f"Kodi quit with code {code}")
    print("soak passed", flush=True)


if __name__ == "__main__":
    sys.exit(main())
