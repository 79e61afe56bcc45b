#!/usr/bin/env python3
"""The add-on in Debian's real Kodi, checked from outside: its libraries need nothing that Kodi's
process has not loaded already; Kodi lists and enables it, draws it in the visualisation window
(lit, moving, upright, like orvane-preview's picture), reaches it with every preset request, keeps
the chosen preset across a restart, keeps drawing over a new track, draws its own GUI over it as
over Debian's Spectrum, and quits cleanly with nothing unexpected in its log, on GLX and on EGL.

    check_kodi.py --build <build folder> [--work <folder>] [--screenshot <png>] [--plain] [--report-frame-times]
                  [--frame-record <json>]

--plain: Debian's kodi package alone, as a new user has it; the checks that need more (Spectrum, a
separate package) are left out, and the output says so.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

from elftools.elf.elffile import ELFFile

import frame_times
import images
from kodi_session import ADDON_ID, HEIGHT, WIDTH, Failure, run, wait_until

PRESETS = ["Pastelllinien", "Resonance", "Liquid Emblem", "Klangarchiv", "Lichtgewebe", "Eclipse", "Gravity"]
SPECTRUM_ID = "visualization.spectrum"
PRESET_LIST_WINDOW = "visualisationpresetlist"
PRESET_LIST_DIALOG = 10122
PRESET_LIST = "Container(3)"  # the list control of Kodi's preset list dialog

# Lines of ours that may stand in Kodi's log; anything else of ours is a failure.
EXPECTED_LINES = [
    re.compile(r"Orvane-Visuals: native Direct3D renderer initialized at \d+x\d+$"),
    re.compile(r"Orvane-Visuals: preset \d \([A-Za-z ]+\)$"),
]


def step(text):
    print(f"=== {text}", flush=True)


def ok(text):
    print(f"ok: {text}", flush=True)


def check(condition, text):
    if not condition:
        raise Failure(text)
    ok(text)


def make_tracks(folder):
    """Two generated tracks: a bass pulse under a tone and noise, then a brighter one."""
    tracks = []
    for number, (bass, tone, pulse) in enumerate([(55, 440, 2.0), (90, 1200, 3.0)], start=1):
        path = os.path.join(folder, f"track-{number}.wav")
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-y",
             "-f", "lavfi", "-i", f"sine=frequency={bass}:duration=150:sample_rate=44100",
             "-f", "lavfi", "-i", f"sine=frequency={tone}:duration=150:sample_rate=44100",
             "-f", "lavfi", "-i", "anoisesrc=duration=150:color=pink:amplitude=0.2:sample_rate=44100",
             "-filter_complex", f"[0]apulsator=hz={pulse}[b];[b][1][2]amix=inputs=3:normalize=0,volume=0.9",
             "-ac", "2", path],
            check=True, timeout=120)
        tracks.append(path)
    return tracks


def our_log_lines(kodi):
    lines = []
    for line in kodi.log().splitlines():
        at = line.find("Orvane-Visuals:")
        if at >= 0:
            lines.append(line[at:].rstrip())
    return lines


def needed_libraries(path):
    """The libraries an ELF file names as needed (DT_NEEDED), in its order."""
    with open(path, "rb") as library:
        dynamic = ELFFile(library).get_section_by_name(".dynamic")
        return [tag.needed for tag in dynamic.iter_tags("DT_NEEDED")] if dynamic else []


def resolved_libraries(path):
    """What the dynamic loader here finds for `path` and all it needs: name -> real path, None when not found."""
    output = subprocess.run(["ldd", path], check=True, capture_output=True, text=True, timeout=30).stdout
    found = {}
    for line in output.splitlines():
        name, arrow, target = line.strip().partition(" => ")
        if arrow:
            target = target.split(" (")[0]
            found[name] = None if target == "not found" else os.path.realpath(target)
        elif name.startswith("/"):
            target = name.split(" (")[0]
            found[os.path.basename(target)] = os.path.realpath(target)
    return found


def package_libraries(kodi):
    """What Kodi loads of the installed package: the library addon.xml names, and the libraries of
    the package that it needs."""
    folder = os.path.join(kodi.home, ".kodi", "addons", ADDON_ID)
    with open(os.path.join(folder, "addon.xml")) as manifest:
        named = re.search(r'library_linux="([^"]+)"', manifest.read())
    if not named:
        raise Failure("the installed addon.xml names no library_linux")
    library = os.path.join(folder, named.group(1))
    return [library] + [os.path.join(folder, need) for need in needed_libraries(library)
                        if os.path.isfile(os.path.join(folder, need))]


def library_checks(kodi):
    """Before Kodi loads the add-on: every library the package's libraries need is found on this system
    and is one that Kodi's process has mapped already, so the add-on brings in nothing new."""
    step("The package needs nothing beyond what Kodi has loaded")
    libraries = package_libraries(kodi)
    mapped = kodi.mapped_files()
    ours = {os.path.basename(library) for library in libraries}
    check(libraries and not any(os.path.realpath(library) in mapped for library in libraries),
          f"Kodi runs without the add-on loaded yet ({len(mapped)} files mapped)")
    for library in libraries:
        name = os.path.basename(library)
        needed = needed_libraries(library)
        found = resolved_libraries(library)
        unresolved = [need for need in needed if found.get(need) is None]
        check(not unresolved, f"{name} needs {', '.join(needed)}; "
              + ("the loader here finds them all" if not unresolved else f"the loader here finds no {', '.join(unresolved)}"))
        unmapped = [need for need in needed if need not in ours and found.get(need) not in mapped]
        check(not unmapped, "Kodi's process has mapped "
              + ("all of them already" if not unmapped else f"none of {', '.join(unmapped)}"))


def interface_check(kodi, expected):
    """Kodi's log names the window system interface of its context (GLX or EGL) and its GL version."""
    log = kodi.log()
    interface = re.search(r"\b(GLX|EGL)_EXTENSIONS:", log)
    version = re.search(r"GL_VERSION = (.*)", log)
    found = interface.group(1) if interface else "none"
    check(found == expected, f"Kodi draws through {expected} (its log names {found}), OpenGL "
          + (version.group(1).strip() if version else "of no version"))


def wait_for_log(kodi, pattern, timeout=30):
    return wait_until(f"the log line '{pattern}'", lambda: re.search(pattern, kodi.log()), timeout)


def active_preset(kodi):
    return kodi.labels("Visualisation.Preset")["Visualisation.Preset"]


def stored_preset(kodi):
    path = os.path.join(kodi.home, ".kodi", "userdata", "addon_data", ADDON_ID, "settings.xml")
    try:
        with open(path) as settings:
            match = re.search(r'<setting id="preset"[^>]*>(-?\d+)</setting>', settings.read())
    except FileNotFoundError:
        return None
    return int(match.group(1)) if match else None


def wait_for_preset(kodi, name, what):
    wait_until(f"{what}: Kodi showing preset {name}", lambda: active_preset(kodi) == name, 15)
    wait_until(f"{what}: the add-on storing preset {name}",
               lambda: stored_preset(kodi) == PRESETS.index(name), 15)
    ok(f"{what} reaches the add-on: preset {name}, stored in settings.xml")


def drawing_checks(kodi, folder, tag):
    """The visualisation window shows our picture: lit and moving."""
    first = os.path.join(folder, f"{tag}-a.png")
    second = os.path.join(folder, f"{tag}-b.png")
    kodi.screenshot(first)
    time.sleep(1.5)
    kodi.screenshot(second)
    a = images.load(first, 160, 90)
    b = images.load(second, 160, 90)
    check(a.mean() > 12 and a.share_above(30) > 0.02,
          f"{tag}: the window is lit (mean {a.mean():.1f}, {100 * a.share_above(30):.1f} % above 30)")
    moved = images.share_changed(a, b, 2)
    check(moved > 0.005, f"{tag}: the picture moves between two screenshots ({100 * moved:.1f} % of it changed)")
    return second


# Where Eclipse draws the icon's lettering at 1280x720, give or take the disk's slow drift.
LETTERING = (510, 330, 260, 70)
LETTERING_SLACK = 24


# What Kodi draws over the visualisation for a few seconds after a preset pick or a track change:
# the track's info panel, the seek bar and the clock.
OVERLAYS = ["Player.ShowInfo", "Window.IsVisible(seekbar)", "Window.IsVisible(1109)"]


def wait_for_bare_visualisation(kodi):
    wait_until("Kodi's overlays to leave the visualisation",
               lambda: not any(kodi.booleans(*OVERLAYS).values()), 20)
    time.sleep(0.5)  # past their fade-out


def upright_checks(kodi, build, folder, preset):
    """Our picture in Kodi against orvane-preview's still of the same preset: alike as a whole, and the
    lettering reads the right way up."""
    shot = os.path.join(folder, f"upright-{preset}.png")
    wait_for_bare_visualisation(kodi)
    kodi.screenshot(shot)
    preview_dir = os.path.join(folder, "preview")
    subprocess.run([os.path.join(build, "tools", "orvane-preview"), "--preset", str(preset), "--size",
                    f"{WIDTH}x{HEIGHT}", "--out", preview_dir], check=True, timeout=300, stdout=subprocess.DEVNULL)
    still = os.path.join(preview_dir, [name for name in os.listdir(preview_dir) if name.startswith(f"preset-{preset}-")][0])
    alike = images.correlation(images.load(shot, 128, 72), images.load(still, 128, 72))
    check(alike > 0.6, f"Kodi's picture of {PRESETS[preset]} is close to orvane-preview's (correlation {alike:.2f})")
    lettering = images.load(shot, LETTERING[2] // 2, LETTERING[3] // 2, LETTERING)
    upright = images.best_correlation(lettering, still, LETTERING, LETTERING_SLACK)
    upside_down = images.best_correlation(lettering, still, LETTERING, LETTERING_SLACK, upside_down=True)
    check(upright > 0.85 and upright > upside_down + 0.1,
          f"its lettering reads the right way up (correlation {upright:.2f}, upside down {upside_down:.2f})")
    return shot


def preset_checks(kodi):
    step("Presets")
    names = preset_list(kodi)
    check(names == PRESETS, f"Kodi's preset list shows the seven names: {names}")
    close_preset_list(kodi)

    start = PRESETS.index(active_preset(kodi))
    kodi.action("nextpreset")
    wait_for_preset(kodi, PRESETS[(start + 1) % 7], "next")
    kodi.action("previouspreset")
    wait_for_preset(kodi, PRESETS[start], "previous")
    before = stored_preset(kodi)
    kodi.action("randompreset")
    wait_until("random: a preset change", lambda: active_preset(kodi) != PRESETS[before], 15)
    wait_for_preset(kodi, active_preset(kodi), "random")

    kodi.action("lockpreset")
    wait_until("the lock", lambda: kodi.booleans("Visualisation.Locked")["Visualisation.Locked"], 10)
    ok("lock reaches the add-on: Kodi shows the preset locked")
    kodi.action("lockpreset")
    wait_until("the unlock", lambda: not kodi.booleans("Visualisation.Locked")["Visualisation.Locked"], 10)
    ok("a second lock request unlocks it")

    pick = PRESETS.index("Eclipse")
    if active_preset(kodi) == "Eclipse":
        pick_from_list(kodi, PRESETS.index("Liquid Emblem"))
    pick_from_list(kodi, pick)
    wait_for_preset(kodi, PRESETS[pick], "a pick from Kodi's preset list")
    return pick


# After a preset change request: the change, the 0.65 s cross-fade, and a settled stretch whose
# median frame is the preset's.
CHANGE_WINDOW_MS = 3000
SETTLED_AFTER_MS = 1200
LONGEST_FRAME_MS = 100
RANDOM_CHANGES = 20


def frame_time_checks(kodi, shown_since, enforce, record=None):
    """Kodi's frames around preset changes, with Mesa's shader cache empty (the home is new): none
    after a change longer than LONGEST_FRAME_MS, first time through all seven presets, through twenty
    random changes and a pick from the list; and the median frame of each preset (Spectrum's is
    printed with the GUI checks, which show it)."""
    step("Frame times at preset changes")
    time.sleep(max(0.0, shown_since + 10 - time.monotonic()))  # the visualisation open 10 s
    changes = []  # (request, preset, requested at in ms)

    def change(request, act):
        requested = act()
        time.sleep(max(0.0, requested + CHANGE_WINDOW_MS - time.monotonic_ns() / 1e6) / 1000)
        changes.append((request, active_preset(kodi), requested))

    def action(name):
        def act():
            requested = time.monotonic_ns() / 1e6
            kodi.action(name)
            return requested
        return act

    for _ in range(len(PRESETS)):
        change("next", action("nextpreset"))
    change("previous", action("previouspreset"))
    for _ in range(RANDOM_CHANGES):
        change("random", action("randompreset"))
    target = (PRESETS.index(active_preset(kodi)) + 3) % len(PRESETS)
    change("pick", lambda: pick_from_list(kodi, target))

    swaps = frame_times.swap_times_ms(kodi.swap_times)
    if record:
        with open(record, "w") as written:
            json.dump({"swaps_ms": swaps, "changes": [{"request": request, "preset": preset, "requested_ms": at}
                                                       for request, preset, at in changes]}, written)
    settled = {name: [] for name in PRESETS}
    worst = []
    for request, preset, requested in changes:
        frames = frame_times.frames_ending_within(swaps, requested, requested + CHANGE_WINDOW_MS)
        longest = max(frames, default=float("inf"))
        worst.append((longest, request, preset))
        settled[preset] += frame_times.frames_ending_within(swaps, requested + SETTLED_AFTER_MS,
                                                            requested + CHANGE_WINDOW_MS)
        print(f"  {request:>8} to {preset:<14} longest frame {longest:6.1f} ms over {len(frames)} frames", flush=True)
    print("median frame per preset at "
          f"{WIDTH}x{HEIGHT}: " + ", ".join(f"{name} {frame_times.median(settled[name]):.1f} ms"
                                           for name in PRESETS), flush=True)
    longest, request, preset = max(worst)
    if not enforce:
        print(f"the longest frame after a preset change: {longest:.1f} ms ({request} to {preset}; "
              f"reported, not checked, in this run)", flush=True)
        return
    check(longest <= LONGEST_FRAME_MS, f"no frame after a preset change is longer than {LONGEST_FRAME_MS} ms "
          f"(the longest: {longest:.1f} ms, {request} to {preset}; {len(changes)} changes)")


def switch_visualisation(kodi, addon_id):
    """Makes `addon_id` Kodi's visualisation and shows it, by way of the home screen."""
    kodi.enable(addon_id)
    kodi.choose_visualisation(addon_id)
    kodi.rpc.call("GUI.ActivateWindow", window="home")
    wait_until("the home screen", lambda: kodi.window() == 10000, 10)
    kodi.show_visualisation()


def open_preset_list(kodi):
    kodi.rpc.call("GUI.ActivateWindow", window=PRESET_LIST_WINDOW)
    wait_until("the preset list", lambda: kodi.window() == PRESET_LIST_DIALOG, 20)


def close_preset_list(kodi):
    kodi.rpc.call("Input.Back")
    wait_until("the preset list to close", lambda: kodi.window() != PRESET_LIST_DIALOG, 20)


def preset_list(kodi):
    """The names in Kodi's preset list dialog, read from its list control."""
    open_preset_list(kodi)
    count = wait_until("the preset list's items",
                       lambda: int(kodi.labels(f"{PRESET_LIST}.NumItems")[f"{PRESET_LIST}.NumItems"] or 0), 20)
    labels = kodi.labels(*[f"{PRESET_LIST}.ListItemAbsolute({i}).Label" for i in range(count)])
    return [labels[f"{PRESET_LIST}.ListItemAbsolute({i}).Label"] for i in range(count)]


def pick_from_list(kodi, index):
    """Moves the focus of Kodi's preset list to `index` and selects it, as a user does. Returns when
    the selection was sent, on the clock of time.monotonic_ns, in milliseconds."""
    open_preset_list(kodi)
    current = f"{PRESET_LIST}.CurrentItem"
    position = int(kodi.labels(current)[current] or 1) - 1
    for _ in range((index - position) % 7):
        kodi.rpc.call("Input.Down")
    wait_until(f"item {index} in focus", lambda: kodi.labels(current)[current] == str(index + 1), 20)
    selected = time.monotonic_ns() / 1e6
    kodi.rpc.call("Input.Select")
    wait_until(f"Kodi showing preset {PRESETS[index]}", lambda: active_preset(kodi) == PRESETS[index], 20)
    close_preset_list(kodi)
    return selected


# Parts of the screen where Kodi's music OSD draws the same thing whatever plays: the heading, the
# cover placeholder, the transport and option buttons below the progress bar (the clock, the time and
# the progress bar move).
GUI_REGIONS = [(0, 0, 320, 64), (60, 370, 180, 170), (0, 658, 260, 62), (920, 658, 360, 62)]


def near_white(path, region):
    left, top, width, height = region
    picture = images.load(path, width, height, region)
    return [value > 200 for value in picture.values]


def osd_screenshot(kodi, path):
    kodi.rpc.call("Input.ShowOSD")
    wait_until("the OSD", lambda: kodi.window() == 10120, 10)
    time.sleep(2)  # past its fade-in
    kodi.screenshot(path)
    kodi.rpc.call("Input.Back")
    wait_until("the OSD to close", lambda: kodi.window() != 10120, 10)


def gui_checks(kodi, folder):
    """Kodi's OSD over our visualisation against the same OSD over Debian's Spectrum: if any GL
    state of ours leaked into Kodi's drawing, its icons and lettering would not come out the same."""
    step("Kodi's own GUI over the visualisation")
    ours = os.path.join(folder, "osd-orvane.png")
    osd_screenshot(kodi, ours)
    our_fps = kodi.labels("System.FPS")["System.FPS"]

    switch_visualisation(kodi, SPECTRUM_ID)
    start = time.monotonic_ns() / 1e6
    time.sleep(3)
    spectrum_fps = kodi.labels("System.FPS")["System.FPS"]
    frames = frame_times.frames_ending_within(frame_times.swap_times_ms(kodi.swap_times), start + 1000, start + 3000)
    print(f"Spectrum in the same run: median frame {frame_times.median(frames):.1f} ms", flush=True)
    theirs = os.path.join(folder, "osd-spectrum.png")
    osd_screenshot(kodi, theirs)
    print(f"Kodi's frame rate at {WIDTH}x{HEIGHT}: {our_fps} fps with Orvane Visuals, "
          f"{spectrum_fps} fps with Spectrum", flush=True)

    for region in GUI_REGIONS:
        expected = near_white(theirs, region)
        seen = near_white(ours, region)
        lit = sum(expected)
        kept = sum(1 for e, o in zip(expected, seen) if e and o)
        extra = sum(1 for e, o in zip(expected, seen) if o and not e)
        check(lit > 50 and kept >= 0.97 * lit and extra <= 0.03 * lit,
              f"the OSD at {region} is drawn as over Spectrum ({kept} of {lit} bright pixels kept, {extra} extra)")

    switch_visualisation(kodi, ADDON_ID)
    time.sleep(3)
    return ours


def log_checks(kodi):
    log = kodi.log()
    gl_errors = [line for line in log.splitlines() if re.search(r"\bGL[_ ]?ERROR|glGetError|OpenGL error", line, re.I)]
    check(not gl_errors, "Kodi's log shows no GL error" + ("" if not gl_errors else f": {gl_errors[:3]}"))
    ours = our_log_lines(kodi)
    unexpected = [line for line in ours if not any(pattern.match(line) for pattern in EXPECTED_LINES)]
    check(not unexpected, f"Kodi's log holds only the lines of ours that are expected ({len(ours)} lines)"
          + ("" if not unexpected else f": {unexpected[:5]}"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the Linux build folder (package folder and orvane-preview)")
    parser.add_argument("--work", help="where the throw-away home and the screenshots go (default: a temporary folder)")
    parser.add_argument("--screenshot", help="also copy a screenshot of Kodi showing the add-on to this file")
    parser.add_argument("--report-frame-times", action="store_true",
                        help="print the frame times around preset changes without failing on them")
    parser.add_argument("--frame-record",
                        help="write Kodi's buffer swaps and the preset change requests of the frame checks to this "
                             "JSON file (milliseconds, on the clock of time.monotonic_ns)")
    parser.add_argument("--plain", action="store_true",
                        help="Debian's kodi package alone: leave out the checks that need Spectrum")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    package = os.path.join(build, "addon", ADDON_ID)
    return run(package, os.path.abspath(args.work) if args.work else None,
               lambda kodi: check_everything(kodi, build, args.screenshot, args.plain,
                                             not args.report_frame_times, args.frame_record))


def check_everything(kodi, build, screenshot, plain, enforce_frame_times, frame_record=None):
    step("Kodi starts with the add-on installed")
    kodi.swap_times_library = os.path.join(build, "tests", "liborvane-swap-times.so")
    if not os.path.isfile(kodi.swap_times_library):
        raise Failure(f"no {kodi.swap_times_library}, which records Kodi's frame times; build first")
    kodi.start()
    ok(f"Kodi {kodi.version()} is up")
    library_checks(kodi)
    tracks = make_tracks(kodi.root)
    viz = kodi.rpc.call("Addons.GetAddons", type="xbmc.player.musicviz", properties=["name", "enabled"])["addons"]
    ours = [addon for addon in viz if addon["addonid"] == ADDON_ID]
    check(ours and ours[0]["name"] == "Orvane Visuals", "Kodi lists \"Orvane Visuals\" among the visualisations")
    kodi.enable(ADDON_ID)
    details = kodi.rpc.call("Addons.GetAddonDetails", addonid=ADDON_ID, properties=["enabled"])["addon"]
    check(details["enabled"], "Kodi enables it")

    step("Drawing in the visualisation window (GLX)")
    kodi.choose_visualisation(ADDON_ID)
    kodi.play(tracks[0])
    kodi.show_visualisation()
    wait_for_log(kodi, r"Orvane-Visuals: native Direct3D renderer initialized at 1280x720")
    shown_since = time.monotonic()
    ok("Init succeeded on Kodi's own context")
    interface_check(kodi, "GLX")
    mapped = kodi.mapped_files()
    check(all(os.path.realpath(library) in mapped for library in package_libraries(kodi)),
          "Kodi's process has loaded the package's libraries checked above")
    time.sleep(3)
    drawing_checks(kodi, kodi.root, "glx")
    frame_time_checks(kodi, shown_since, enforce_frame_times, frame_record)
    pick = preset_checks(kodi)
    time.sleep(2)  # past the cross-fade
    shown = upright_checks(kodi, build, kodi.root, pick)
    if plain:
        print("left out: Kodi's OSD over the visualisation compared with the same over Spectrum "
              "(Spectrum is a separate package, not part of a plain Kodi)", flush=True)
    else:
        shown = gui_checks(kodi, kodi.root)
    if screenshot:
        shutil.copyfile(shown, screenshot)

    step("A second track")
    kodi.play(tracks[1])
    kodi.show_visualisation()
    time.sleep(3)
    drawing_checks(kodi, kodi.root, "second-track")

    step("Kodi quits and starts again, now on EGL")
    log_checks(kodi)
    code = kodi.quit_kodi()
    check(code == 0, f"Kodi quits cleanly (exit code {code})")
    kodi.gl_interface = "EGL"
    kodi.start_kodi()
    kodi.play(tracks[0])
    kodi.show_visualisation()
    wait_for_log(kodi, r"Orvane-Visuals: native Direct3D renderer initialized at 1280x720")
    interface_check(kodi, "EGL")
    time.sleep(3)
    check(active_preset(kodi) == PRESETS[pick], f"after the restart the preset is {PRESETS[pick]} again")
    drawing_checks(kodi, kodi.root, "egl")
    log_checks(kodi)
    code = kodi.quit_kodi()
    check(code == 0, f"Kodi on EGL quits cleanly (exit code {code})")
    print("Kodi check passed", flush=True)


if __name__ == "__main__":
    sys.exit(main())
