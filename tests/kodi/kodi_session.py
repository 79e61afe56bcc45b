"""Debian's real Kodi, run headless with a throw-away home and driven through its JSON-RPC.

One KodiSession owns the processes it starts (an X server, a PulseAudio null sink, kodi.bin) and
ends exactly those, by their ids. Every wait is bounded.
"""

import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ADDON_ID = "visualization.orvane"
HOME_WINDOW = 10000
YES_NO_DIALOG = 10100
VISUALISATION_WINDOW = 12006
WIDTH, HEIGHT = 1280, 720


class Failure(Exception):
    """A check or a step that did not hold; the message says what was seen."""


def kodi_binary():
    found = glob.glob("/usr/lib/*/kodi/kodi.bin")
    if not found:
        raise Failure("Debian's kodi is not installed (no /usr/lib/*/kodi/kodi.bin)")
    return found[0]


def gl_interface_option(env):
    """Kodi 21 and later choose the GL interface on X11 with --gl-interface; Kodi 20 reads
    KODI_GL_INTERFACE. Whether this Kodi offers the option, from its own help text."""
    try:
        help_text = subprocess.run([kodi_binary(), "--help"], env=env, capture_output=True, text=True,
                                   timeout=60).stdout
    except subprocess.TimeoutExpired:
        raise Failure("kodi.bin --help did not end within 60 s")
    return "--gl-interface=" in help_text


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(what, predicate, timeout, interval=0.25):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Rpc:
    """Kodi's JSON-RPC over raw TCP: one JSON object per message, notifications in between."""

    def __init__(self, port, timeout=20):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = ""
        self.decoder = json.JSONDecoder()
        self.next_id = 0

    def close(self):
        self.sock.close()

    def call(self, method, **params):
        self.next_id += 1
        request = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params:
            request["params"] = params
        self.sock.sendall(json.dumps(request).encode())
        while True:
            message = self._receive()
            if message.get("id") != self.next_id:
                continue  # a notification
            if "error" in message:
                raise Failure(f"{method} {params} answered {message['error']}")
            return message["result"]

    def _receive(self):
        while True:
            self.buffer = self.buffer.lstrip()
            if self.buffer:
                try:
                    message, end = self.decoder.raw_decode(self.buffer)
                    self.buffer = self.buffer[end:]
                    return message
                except ValueError:
                    pass  # not complete yet
            data = self.sock.recv(65536)
            if not data:
                raise Failure("Kodi closed the JSON-RPC connection")
            self.buffer += data.decode("utf-8", "replace")


class KodiSession:
    """Xvfb, a PulseAudio null sink and kodi.bin in a temporary home, with the add-on installed."""

    def __init__(self, package_dir, work_dir=None, gl_interface=None, keep_home=None):
        self.package_dir = package_dir
        self.gl_interface = gl_interface
        self.root = keep_home or tempfile.mkdtemp(prefix="orvane-kodi-", dir=work_dir)
        self.home = os.path.join(self.root, "home")
        self.temp = os.path.join(self.root, "temp")
        self.runtime = os.path.join(self.root, "run")
        self.processes = {}
        self.rpc = None
        self.display = None
        self.port = None
        self.kodi_started = None
        # With a swap-times library (tests/kodi/swap_times.cpp) set, Kodi records its frames here.
        self.swap_times_library = None
        self.swap_times = os.path.join(self.root, "swap-times")

    # --- set-up -------------------------------------------------------------------------------

    def install(self):
        """Writes the throw-away home: the package folder as Kodi installs it, and the settings."""
        addons = os.path.join(self.home, ".kodi", "addons")
        userdata = os.path.join(self.home, ".kodi", "userdata")
        os.makedirs(addons, exist_ok=True)
        os.makedirs(userdata, exist_ok=True)
        os.makedirs(self.temp, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        target = os.path.join(addons, ADDON_ID)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(self.package_dir, target)
        self.port = free_port()
        with open(os.path.join(userdata, "advancedsettings.xml"), "w") as settings:
            settings.write(
                "<advancedsettings>\n"
                "  <loglevel>1</loglevel>\n"
                f"  <jsonrpc><tcpport>{self.port}</tcpport></jsonrpc>\n"
                "</advancedsettings>\n")

    def environment(self):
        env = {key: value for key, value in os.environ.items() if not key.startswith(("KODI", "PULSE"))}
        # Mesa finds its shader cache through XDG_CACHE_HOME, or else the passwd entry's home, not
        # HOME: a new user's empty one lies in the throw-away home.
        env.update(HOME=self.home, KODI_DATA=os.path.join(self.home, ".kodi"), KODI_TEMP=self.temp,
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=self.runtime, KODI_AE_SINK="PULSE", DISPLAY=f":{self.display}")
        return env

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "xvfb.log"), "w"))
        os.close(write_end)
        self.processes["Xvfb"] = xvfb
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise Failure("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb closed its display pipe")
            number += chunk
        os.close(read_end)
        self.display = int(number.strip())

    def start_sound(self):
        env = self.environment()
        pulse = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
             "--load=module-null-sink", "--load=module-native-protocol-unix"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "pulseaudio.log"), "w"))
        self.processes["pulseaudio"] = pulse
        wait_until("PulseAudio's socket", lambda: os.path.exists(os.path.join(self.runtime, "pulse", "native")), 30)

    def start_kodi(self):
        """Starts kodi.bin and waits until JSON-RPC answers and every start-up prompt is closed."""
        self.kodi_started = time.monotonic()
        command = [kodi_binary(), "--windowing=x11"]
        env = self.environment()
        if self.swap_times_library:
            env.update(LD_PRELOAD=self.swap_times_library, ORVANE_SWAP_TIMES=self.swap_times)
        if self.gl_interface and gl_interface_option(env):
            command.append(f"--gl-interface={self.gl_interface.lower()}")
        elif self.gl_interface:
            env["KODI_GL_INTERFACE"] = self.gl_interface
        kodi = subprocess.Popen(command, env=env, cwd=self.root,
                                stdout=open(os.path.join(self.root, "kodi.stdout"), "a"), stderr=subprocess.STDOUT)
        self.processes["kodi"] = kodi

        def connect():
            if kodi.poll() is not None:
                raise Failure(f"kodi.bin ended at start with code {kodi.returncode}")
            try:
                return Rpc(self.port)
            except OSError:
                return None

        self.rpc = wait_until("Kodi's JSON-RPC", connect, 90, 0.5)
        self.close_prompts()

    def start(self):
        self.install()
        self.start_display()
        self.start_sound()
        self.start_kodi()
        return self

    def close_prompts(self):
        """At start Kodi asks once per disabled add-on whether to enable it; it refuses to open
        windows while a prompt is up."""
        deadline = time.monotonic() + 60
        home_seen = 0
        while home_seen < 3:
            if time.monotonic() > deadline:
                raise Failure(f"Kodi never settled on its home screen (window {self.window()})")
            window = self.window()
            if window == YES_NO_DIALOG:
                self.rpc.call("Input.Back")
                home_seen = 0
            elif window == HOME_WINDOW:
                home_seen += 1
            time.sleep(0.5)

    # --- reading Kodi --------------------------------------------------------------------------

    def window(self):
        return self.rpc.call("GUI.GetProperties", properties=["currentwindow"])["currentwindow"]["id"]

    def labels(self, *names):
        return self.rpc.call("XBMC.GetInfoLabels", labels=list(names))

    def booleans(self, *names):
        return self.rpc.call("XBMC.GetInfoBooleans", booleans=list(names))

    def log_path(self):
        return os.path.join(self.temp, "kodi.log")

    def log(self):
        try:
            with open(self.log_path(), encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def screenshot(self, path):
        """The whole screen as Kodi last presented it, as PNG; returns the raw RGB bytes too."""
        subprocess.run(["import", "-display", f":{self.display}", "-window", "root", path], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return read_rgb(path)

    def resident_kilobytes(self):
        with open(f"/proc/{self.processes['kodi'].pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def mapped_files(self):
        """The real paths of every file Kodi's process has mapped (its libraries among them)."""
        with open(f"/proc/{self.processes['kodi'].pid}/maps") as maps:
            fields = (line.split(maxsplit=5) for line in maps)
            return {os.path.realpath(entry[5].strip()) for entry in fields if len(entry) == 6 and entry[5].startswith("/")}

    def version(self):
        version = self.rpc.call("Application.GetProperties", properties=["version"])["version"]
        return f"{version['major']}.{version['minor']}"

    def alive(self):
        return self.processes.get("kodi") is not None and self.processes["kodi"].poll() is None

    # --- driving Kodi --------------------------------------------------------------------------

    def enable(self, addon_id):
        self.rpc.call("Addons.SetAddonEnabled", addonid=addon_id, enabled=True)

    def choose_visualisation(self, addon_id):
        self.rpc.call("Settings.SetSettingValue", setting="musicplayer.visualisation", value=addon_id)

    def play(self, path):
        self.rpc.call("Player.Open", item={"file": path})
        wait_until("playback", lambda: self.rpc.call("Player.GetActivePlayers"), 30)

    def show_visualisation(self, timeout=30):
        # Asked again every few seconds: Kodi can drop a request that comes while its busy dialog is
        # up for a starting track.
        deadline = time.monotonic() + timeout
        while True:
            self.rpc.call("GUI.ActivateWindow", window="visualisation")
            try:
                return wait_until("the visualisation window", lambda: self.window() == VISUALISATION_WINDOW, 3)
            except Failure:
                if time.monotonic() > deadline:
                    raise Failure(f"timed out after {timeout} s waiting for the visualisation window")

    def action(self, name):
        self.rpc.call("Input.ExecuteAction", action=name)

    # --- ending --------------------------------------------------------------------------------

    def quit_kodi(self, timeout=60):
        """Asks Kodi to quit and waits for it; returns its exit code."""
        kodi = self.processes.get("kodi")
        if kodi is None or kodi.poll() is not None:
            raise Failure("Kodi is not running")
        try:
            self.rpc.call("Application.Quit")
        except (Failure, OSError):
            pass  # the connection may go before the answer
        self.rpc.close()
        self.rpc = None
        try:
            code = kodi.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"Kodi did not quit within {timeout} s")
        del self.processes["kodi"]
        return code

    def stop(self):
        """Ends whatever this session started and is still running, Kodi first."""
        if self.rpc:
            self.rpc.close()
            self.rpc = None
        for name in ("kodi", "pulseaudio", "Xvfb"):
            process = self.processes.pop(name, None)
            if process is None or process.poll() is not None:
                continue
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(15)


def run(package_dir, work_dir, body):
    """Runs body(session) against a fresh KodiSession and returns an exit code: 0 when it returns,
    1 on a Failure (with the end of Kodi's log; the throw-away home then stays for a look)."""
    if not os.path.isfile(os.path.join(package_dir, "addon.xml")):
        print(f"no package folder in {package_dir}; build first", file=sys.stderr)
        return 2
    if work_dir:
        os.makedirs(work_dir, exist_ok=True)
    session = KodiSession(package_dir, work_dir=work_dir)
    print(f"work folder: {session.root}", flush=True)
    try:
        body(session)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print("--- end of Kodi's log:", file=sys.stderr)
        print("\n".join(session.log().splitlines()[-40:]), file=sys.stderr)
        print(f"--- the throw-away home and screenshots stay in {session.root}", file=sys.stderr)
        return 1
    finally:
        session.stop()
    shutil.rmtree(session.root, ignore_errors=True)
    return 0


def read_rgb(path):
    """Width, height and packed 8-bit RGB rows, top row first, of an image file (via ImageMagick)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True,
                          timeout=30).stdout.split()
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True,
                            timeout=60).stdout
    return int(size[0]), int(size[1]), pixels
