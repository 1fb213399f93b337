#!/usr/bin/env python3
"""The program as a person uses it: the real quorvane binary with the module simulator, on
a private X server (Xvfb) under a real window manager (openbox), driven only by real input
events (xdotool's XTEST pointer and keys; nothing calls into the program). What happened is
read from X (window names, mapped state, stacking, WM_TRANSIENT_FOR) and from files: the
exports the program saves and the simulator's log of what it received.

    desktop_test.py QUORVANE QUORVANE_SIM LOG_DIR [SCENARIO...]

The scenarios run in the order of SCENARIOS on one running program; each starts and ends
with the main dialog alone on the screen (the transmit test state excepted, see below).
On a failure the whole screen goes to LOG_DIR/<scenario>.png (with the program's and the
simulator's output beside it) and the run stops there.

Adding a scenario (a new window, say one the window menu opens with a file dialog):
- write a function `def my_window(d: Desktop):` that drives it with d.click_du / d.click_at
  / d.key / d.type_text and checks with d.wait_window, d.wait_gone, d.file_text and
  d.sim_log; leave the main dialog alone on the screen when it ends;
- add a row ("my-window", my_window) to SCENARIOS; a control of the main dialog it needs
  goes into MAIN_CONTROLS (dialog units, as in res/Dialogs.cpp), and a window title into
  TITLES. A file dialog is answered with d.answer_file_dialog(title, path).
"""

import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

# Upper bound for one wait on a state; generous for a loaded 2-core machine (ctest runs
# this group beside other suites), where one X round trip of the program may take a second
# and its start several. Only a failing run waits this long.
TIMEOUT = 60.0

# Window titles (regular expressions on _NET_WM_NAME / WM_NAME).
TITLES = {
    "main": r"Quorvane\(Ostrel",
    "port": r"^Port Setting$",
    "report": r"^quorvane$",  # the message box with "!!! EEPROM Data !!!", captioned with the program
    "about": r"^Quorvane 정보$",
    "stats": r"^Link statistics$",
    "save": r"^Save link statistics$",
    "record": r"^트래픽 기록$",  # the recording's file dialog
}

# The main dialog's template size and the controls the scenarios click, in dialog units
# (x, y, cx, cy) as in res/Dialogs.cpp. The pixels follow from the dialog's size on the
# screen, as the dialog's own layout does.
MAIN_TEMPLATE = (546, 362)
MAIN_CONTROLS = {
    "Port Setting": (163, 270, 58, 16),
    "Master": (226, 272, 48, 12),
    "Tx Test": (285, 268, 64, 18),
    "Read": (364, 268, 50, 15),
    "LED1 On": (302, 326, 36, 15),
    "LED2 On": (380, 326, 36, 15),
}

# The statistics window's buttons: Reset and Save... at the left of its bottom row, Close at
# the right; points a little inside each (the layout's margin is 9-11 pixels, buttons are at
# least 80 by 24 pixels).
STATS_BUTTONS = {"Reset": ("left", 30), "Save": ("left", 125), "Close": ("right", 30)}
STATS_BUTTON_FROM_BOTTOM = 22

# The Port Setting dialog's template size and its port radios, in dialog units.
PORT_TEMPLATE = (279, 141)
PORT_RADIOS = {"COM1": (11, 49, 36, 10), "COM2": (11, 64, 36, 10)}

# The simulator's log line of an LED packet that module 1 took from the program's port.
LED_SENT = "module 1 (ID 10): sends LED packet"
TEST_SENT = "module 1 (ID 10): sends test packet"


class Failure(Exception):
    pass


def run(*args, check=True):
    result = subprocess.run(args, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)}: exit {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def wait(predicate, what, timeout=TIMEOUT):
    """Polls predicate until it returns something true; that value is returned."""
    started = time.monotonic()
    end = started + timeout
    delay = 0.05
    while True:
        value = predicate()
        if value:
            if time.monotonic() - started > 2:  # for whoever looks into a slow run
                print(f"     {time.monotonic() - started:.1f} s waiting for {what}", flush=True)
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(delay)
        delay = min(delay * 1.5, 0.5)


class Desktop:
    """The X server, the window manager, the simulator and the program, and the means to
    drive them by real input and to read what they show."""

    def __init__(self, quorvane, sim, log_dir):
        self.quorvane = quorvane
        self.sim_program = sim
        self.log_dir = log_dir
        self.work = tempfile.mkdtemp(prefix="quorvane-desktop-")
        self.last_right_click = None
        self.dev = os.path.join(self.work, "dev")
        os.mkdir(self.dev)
        self.state = os.path.join(self.work, "state")
        self.procs = {}
        self.logs = {}
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER"):
            self.env.pop(name, None)
        self.sim_runs = 0

    # ---- processes ------------------------------------------------------------------
    def start(self, name, args, **kwargs):
        log = open(os.path.join(self.log_dir, f"{name}.log"), "ab")
        self.logs[name] = log
        self.procs[name] = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=self.env, **kwargs)
        return self.procs[name]

    def stop(self, name):
        proc = self.procs.pop(name, None)
        if proc is None:
            return
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.logs.pop(name).close()

    def start_x(self):
        read_end, write_end = os.pipe()
        # -noreset: every xdotool or xprop call is a client of its own, and a server that
        # resets whenever its last client leaves refuses connections while it does.
        self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        end = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            if time.monotonic() > end or self.procs["xvfb"].poll() is not None:
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        wait(lambda: self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False) != "",
             "the X server to take connections")
        self.start("openbox", ["openbox", "--sm-disable"])

        def managed():
            if self.procs["openbox"].poll() is not None:
                with open(os.path.join(self.log_dir, "openbox.log"), errors="replace") as f:
                    raise Failure(f"openbox ended at its start: {f.read().strip()}")
            return "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)

        wait(managed, "openbox to manage the screen")

    def start_sim(self):
        """Starts the simulator (two modules, module 2 answers) and points COM1 at module 1's
        pseudo-terminal through a symbolic link, replaced in one rename as a device node
        comes back."""
        self.sim_runs += 1
        info = os.path.join(self.work, f"info{self.sim_runs}")
        self.sim_log_path = os.path.join(self.log_dir, "sim.log")
        self.start("sim", [self.sim_program, "--modules", "2", "--state-dir", self.state,
                           "--factory", "1:10,10,0,0,4N", "--factory", "2:10,255,0,0,4N",
                           "--auto-answer", "2", "--info", info])
        wait(lambda: os.path.exists(info) and os.path.getsize(info) > 0, "the simulator's info file")
        ports = dict(re.findall(r"^QUORVANE_(COM\d+)=(\S+)$", open(info).read(), re.M))
        staged = os.path.join(self.dev, ".COM1")
        os.symlink(ports["COM1"], staged)
        os.rename(staged, os.path.join(self.dev, "COM1"))

    def start_ser2net(self):
        """Debian's ser2net with a configuration of its own: module 1's device (COM1's
        link) served by RFC 2217 on the port that COM2 names."""
        config = os.path.join(self.work, "ser2net.yaml")
        with open(config, "w") as f:
            f.write("%YAML 1.1\n---\nconnection: &com1\n"
                    f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{self.ser2net_port}\n"
                    f"  connector: serialdev,{os.path.join(self.dev, 'COM1')},9600n81,local\n")
        self.start("ser2net", ["ser2net", "-n", "-u", "-P", os.path.join(self.work, "ser2net.pid"), "-c", config])

        def listening():
            with open("/proc/net/tcp") as table:
                return any(line.split()[1] == f"0100007F:{self.ser2net_port:04X}" and line.split()[3] == "0A"
                           for line in table.readlines()[1:])

        wait(listening, "ser2net to listen")

    def program_sockets(self):
        return {held for held in self.program_files() if held.startswith("socket:")}

    def start_program(self):
        self.env["QUORVANE_COM1"] = os.path.join(self.dev, "COM1")
        # COM2: a network port, served by ser2net only in the scenario that uses it.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.ser2net_port = probe.getsockname()[1]
        self.env["QUORVANE_COM2"] = f"rfc2217://127.0.0.1:{self.ser2net_port}"
        self.start("quorvane", [self.quorvane])
        self.main = self.wait_window("main")

    def close(self):
        for name in ("quorvane", "ser2net", "sim", "openbox", "xvfb"):
            self.stop(name)
        shutil.rmtree(self.work, ignore_errors=True)

    def screenshot(self, name):
        path = os.path.join(self.log_dir, f"{name}.png")
        run("import", "-display", self.env["DISPLAY"], "-window", "root", path, check=False)
        return path

    def picture_for_docs(self, name, windows):
        """With QUORVANE_SCREENSHOT_DIR set: the screen around the given windows' frames."""
        folder = os.environ.get("QUORVANE_SCREENSHOT_DIR")
        if not folder:
            return
        frames = [self.frame(w) for w in windows]
        left = max(0, min(f[0] for f in frames) - 10)
        top = max(0, min(f[1] for f in frames) - 10)
        right = max(f[0] + f[2] for f in frames) + 10
        bottom = max(f[1] + f[3] for f in frames) + 10
        time.sleep(1.2)  # two refreshes of the figures and the plot
        run("import", "-display", self.env["DISPLAY"], "-window", "root", "-crop",
            f"{right - left}x{bottom - top}+{left}+{top}", "+repage", os.path.join(folder, name))

    # ---- reading X ------------------------------------------------------------------
    def x(self, *args, check=True):
        result = subprocess.run(args, capture_output=True, text=True, env=self.env)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)}: exit {result.returncode}: {result.stderr.strip()}")
        return result.stdout

    def windows(self, title):
        """The mapped top-level windows whose name matches, oldest first."""
        out = self.x("xdotool", "search", "--onlyvisible", "--name", TITLES.get(title, title), check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, count=1):
        found = wait(lambda: len(self.windows(title)) >= count and self.windows(title), f"window '{title}'")
        return found[-1]

    def wait_gone(self, window, what):
        wait(lambda: not self.mapped(window), f"{what} to close")

    def mapped(self, window):
        out = self.x("xwininfo", "-id", str(window), check=False)
        return "IsViewable" in out

    def geometry(self, window):
        """Client area (x, y, width, height) on the screen."""
        out = self.x("xwininfo", "-id", str(window))
        values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)", out, re.M))
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def frame(self, window):
        """The window manager's frame around a client (x, y, width, height)."""
        out = self.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
        left, right, top, bottom = map(int, m.groups()) if m else (0, 0, 0, 0)
        x, y, w, h = self.geometry(window)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def stacking(self):
        out = self.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def transient_for(self, window):
        out = self.x("xprop", "-id", str(window), "WM_TRANSIENT_FOR")
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def program_windows(self):
        """Every mapped window of the program, pop-up menus (which have no name) included."""
        out = self.x("xdotool", "search", "--onlyvisible", "--classname", "quorvane", check=False)
        return set(int(w) for w in out.split())

    def open_window_menu(self, *keys, button=None):
        """Opens the main dialog's window menu (a right click, or keys) and waits for it."""
        before = self.program_windows()
        if button is None:
            self.key(*keys)
            wait(lambda: self.program_windows() - before, "the window menu")
            return
        # Two presses of a button within the double-click interval (400 ms) and a few pixels
        # of each other are a double click, and the double click's second press closes the
        # menu that the first press opened. The scenarios open the menu again sooner than
        # that (a menu, its entry, a window closed by Escape, the menu again), which a person
        # does not do as a double click, so a right click never falls where the last one did.
        point = self.bare_point_of_main(avoid=self.last_right_click)
        self.last_right_click = point
        self.click_at(*point, button=button)
        wait(lambda: self.program_windows() - before, "the window menu")

    def bare_point_of_main(self, avoid=None):
        """A point of the main dialog's bare background (no control there, so a right click is
        the dialog's own) that no other window of the program covers: where a person would
        click. The statistics window, for one, opens centred on the dialog or wherever the
        window manager puts it, and may cover the top of the dialog. Not within 20 pixels of
        the point `avoid`."""
        x, y, w, h = self.geometry(self.main)
        # The strip above the first row of buttons, and the strip below the lowest controls
        # (the template's controls end 7 dialog units above its bottom edge).
        candidates = [(x + w // 2, y + 20), (x + w // 2, y + h - 5), (x + w // 8, y + h - 5),
                      (x + 7 * w // 8, y + h - 5), (x + w // 8, y + 20)]
        others = [self.frame(win) for win in self.program_windows() if win != self.main and self.mapped(win)]
        for px, py in candidates:
            if avoid and abs(px - avoid[0]) <= 20 and abs(py - avoid[1]) <= 20:
                continue
            if not any(fx <= px < fx + fw and fy <= py < fy + fh for fx, fy, fw, fh in others):
                return px, py
        raise Failure(f"no bare point of the main dialog is free of the program's other windows: {others}")

    def active(self):
        out = self.x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def screen_size(self):
        out = self.x("xdotool", "getdisplaygeometry")
        return tuple(map(int, out.split()))

    # ---- real input -----------------------------------------------------------------
    def click_at(self, x, y, button=1):
        # mousemove --sync waits for the pointer to move, so it is skipped where it already is.
        at = re.search(r"x:(\d+) y:(\d+)", self.x("xdotool", "getmouselocation"))
        if (int(at.group(1)), int(at.group(2))) != (x, y):
            self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        self.x("xdotool", "click", str(button))

    def click_du(self, control, button=1):
        """Clicks the centre of a main dialog control."""
        x, y, w, h = self.geometry(self.main)
        cx, cy, cw, ch = MAIN_CONTROLS[control]
        self.click_at(x + round((cx + cw / 2) * w / MAIN_TEMPLATE[0]), y + round((cy + ch / 2) * h / MAIN_TEMPLATE[1]),
                      button)

    def click_port_radio(self, port_window, name):
        """Clicks a port radio of the Port Setting dialog."""
        x, y, w, h = self.geometry(port_window)
        cx, cy, cw, ch = PORT_RADIOS[name]
        self.click_at(x + round((cx + cw / 2) * w / PORT_TEMPLATE[0]), y + round((cy + ch / 2) * h / PORT_TEMPLATE[1]))

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        self.x("xdotool", "type", "--delay", "20", text)

    def focus(self, window):
        """Activates a window as the window manager does on a click on it."""
        self.x("xdotool", "windowactivate", "--sync", str(window), check=False)
        wait(lambda: self.active() == window, "the window to become active")

    def answer_file_dialog(self, path, title="save"):
        """Types a path into the open file dialog and presses Return."""
        dialog = self.wait_window(title)
        wait(lambda: self.active() == dialog, "the file dialog to take the keyboard")
        self.key("ctrl+a")
        self.type_text(path)
        self.key("Return")
        self.wait_gone(dialog, "the file dialog")

    # ---- files ----------------------------------------------------------------------
    def sim_log(self):
        with open(self.sim_log_path, errors="replace") as f:
            return f.read()

    @staticmethod
    def recorded_units(path):
        """The units of a recording as (direction, bytes), direction "in" or "out": the
        enhanced packet blocks of a pcapng file, read as far as they are complete."""
        units = []
        if not os.path.exists(path):
            return units
        with open(path, "rb") as f:
            data = f.read()
        at = 0
        while at + 12 <= len(data):
            kind, length = struct.unpack_from("<II", data, at)
            if length < 12 or at + length > len(data):
                break
            if kind == 6:  # enhanced packet block
                captured = struct.unpack_from("<I", data, at + 20)[0]
                body = data[at + 28:at + 28 + captured]
                options = at + 28 + (captured + 3) // 4 * 4
                direction = None
                while options + 4 <= at + length - 4:
                    code, size = struct.unpack_from("<HH", data, options)
                    if code == 0:
                        break
                    if code == 2 and size == 4:  # epb_flags: bits 0-1 the direction
                        direction = {1: "in", 2: "out"}.get(struct.unpack_from("<I", data, options + 4)[0] & 3)
                    options += 4 + (size + 3) // 4 * 4
                units.append((direction, body))
            at += length
        return units

    def program_files(self):
        """What the program holds open: the targets of its file descriptors."""
        pid = self.procs["quorvane"].pid
        held = set()
        try:
            names = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            return held
        for name in names:
            try:
                held.add(os.readlink(f"/proc/{pid}/fd/{name}"))
            except OSError:
                pass  # closed meanwhile
        return held

    @staticmethod
    def file_text(path):
        wait(lambda: os.path.exists(path), f"{path} to be written")
        with open(path) as f:
            return f.read()


def main_is_alone(d):
    wait(lambda: [w for w in d.stacking() if d.mapped(w)] == [d.main], "the main dialog alone on the screen")


# ---- scenarios ----------------------------------------------------------------------
def choose_in_port_setting(d, radio=None):
    """Opens Port Setting by a click, clicks a port radio when given, and takes it with
    Return (its OK); returns with the main dialog alone."""
    d.focus(d.main)
    d.click_du("Port Setting")
    port = d.wait_window("port")
    if d.transient_for(port) != d.main:
        raise Failure("Port Setting is not transient for the main dialog")
    wait(lambda: d.active() == port, "Port Setting to take the keyboard")
    if radio:
        d.click_port_radio(port, radio)
    d.key("Return")
    d.wait_gone(port, "Port Setting")
    main_is_alone(d)


def port_setting(d):
    # A click opens Port Setting above the main dialog; Return is its OK (COM1, 9600 8N1).
    # Open: module 1 answers the Read that follows.
    choose_in_port_setting(d)


def read_report(d):
    # Read asks module 1 for its settings; the report box shows them and Return closes it.
    d.click_du("Read")
    report = d.wait_window("report")
    wait(lambda: d.active() == report, "the report box to take the keyboard")
    d.key("Return")
    d.wait_gone(report, "the report box")
    main_is_alone(d)


def master_and_led(d):
    # Master by a click, then LED2 On: the packet reaches module 2 over the radio.
    before = len(d.sim_log())
    d.click_du("Master")
    wait(lambda: "Master" in d.x("xdotool", "getwindowname", str(d.main)), "the Master title")
    d.click_du("LED2 On")
    wait(lambda: LED_SENT in d.sim_log()[before:], "the LED packet in the simulator's log")


def transmit_test(d):
    # Started by a click, it sends until a second click stops it; the simulator's log grows
    # while it runs and stays still once it is stopped.
    d.click_du("Tx Test")
    start = len(d.sim_log())
    # A few packets; for the documentation's picture enough for a plot.
    packets = 40 if os.environ.get("QUORVANE_SCREENSHOT_DIR") else 2
    wait(lambda: d.sim_log()[start:].count(TEST_SENT) >= packets, "test packets in the simulator's log",
         timeout=TIMEOUT + packets)
    d.click_du("Tx Test")
    quiet_since = [time.monotonic(), len(d.sim_log())]

    def quiet():
        # Test packets come every 50 to 1600 ms while the test runs: two quiet seconds say it
        # stopped (and the statistics window's figures, saved below, stay put).
        size = len(d.sim_log())
        if size != quiet_since[1]:
            quiet_since[:] = [time.monotonic(), size]
        return time.monotonic() - quiet_since[0] > 2.0

    wait(quiet, "the transmit test to stop")


def window_menu_about(d):
    # The window menu by keyboard (the Menu key), its About entry by its mnemonic; the box
    # closes with Return.
    d.focus(d.main)
    d.open_window_menu("Menu")
    d.key("a")
    about = d.wait_window("about")
    if d.transient_for(about) != d.main:
        raise Failure("the About box is not transient for the main dialog")
    wait(lambda: d.active() == about, "the About box to take the keyboard")
    d.key("Return")
    d.wait_gone(about, "the About box")
    main_is_alone(d)


def open_stats_by_right_click(d):
    d.open_window_menu(button=3)
    d.key("l")
    return d.wait_window("stats")


def stats_button(d, window, name):
    x, y, w, h = d.geometry(window)
    side, inset = STATS_BUTTONS[name]
    d.click_at(x + inset if side == "left" else x + w - inset, y + h - STATS_BUTTON_FROM_BOTTOM)


def saved_figures(d, window, path):
    stats_button(d, window, "Save")
    d.answer_file_dialog(path)
    return d.file_text(path)


def statistics_window(d):
    # Opened from the window menu by a right click: owned by the main dialog and above it,
    # wholly on the screen, active, and every button answers while the dialog runs modal.
    stats = open_stats_by_right_click(d)
    if d.transient_for(stats) != d.main:
        raise Failure("the statistics window is not transient for the main dialog")
    stack = d.stacking()
    if stack.index(stats) < stack.index(d.main):
        raise Failure("the statistics window opened below the main dialog")
    sw, sh = d.screen_size()
    fx, fy, fw, fh = d.frame(stats)
    if fx < 0 or fy < 0 or fx + fw > sw or fy + fh > sh:
        raise Failure(f"the statistics window is not wholly on the screen: {fx},{fy} {fw}x{fh}")
    wait(lambda: d.active() == stats, "the statistics window to take the keyboard")
    d.picture_for_docs("desktop-link-statistics.png", [d.main, stats])

    # Save... as JSON (the file typed into the file dialog): the transmit test's packets.
    exports = os.path.join(d.work, "exports")
    os.mkdir(exports)
    figures = json.loads(saved_figures(d, stats, os.path.join(exports, "before.json")))
    if figures["sender"]["sent"] == 0:
        raise Failure(f"the saved JSON shows no test packet sent: {figures['sender']}")
    # Reset, then Save... as CSV: every count back to zero.
    stats_button(d, stats, "Reset")
    csv = dict(line.split(",", 1) for line in saved_figures(d, stats, os.path.join(exports, "after.csv"))
               .split("\n\n")[0].splitlines()[1:])
    for name in ("sent", "received"):
        nonzero = {k: v for k, v in csv.items() if k.endswith(name) and v not in ("0", "")}
        if nonzero:
            raise Failure(f"figures after Reset: {nonzero}")
    # A save that fails (no directory can be made under a file, not even by root): the
    # message box with the reason, closed with Return; the window goes on. Save... by its
    # mnemonic this time, the keyboard's way.
    wait(lambda: d.active() == stats, "the statistics window to take the keyboard")
    d.key("alt+s")
    d.answer_file_dialog("/dev/null/stats.csv")
    box = wait(lambda: [w for w in d.windows("stats") if w != stats], "the failure message box")[0]
    wait(lambda: d.active() == box, "the message box to take the keyboard")
    d.key("Return")
    d.wait_gone(box, "the failure message box")

    # Opened again: still the one window, raised.
    d.focus(d.main)
    open_stats_by_right_click(d)
    wait(lambda: d.stacking()[-1] == stats and d.windows("stats") == [stats], "the one statistics window on top")

    # Closed by Close, by Escape and by the window manager's close button; the program runs on.
    def by_close():
        stats_button(d, stats_now, "Close")

    def by_escape():
        wait(lambda: d.active() == stats_now, "the statistics window to take the keyboard")
        d.key("Escape")

    def by_title_bar():
        fx, fy, fw, fh = d.frame(stats_now)
        x, y, w, h = d.geometry(stats_now)
        d.click_at(fx + fw - 12, fy + (y - fy) // 2)

    stats_now = stats
    for name, close in (("Close", by_close), ("Escape", by_escape), ("close button", by_title_bar)):
        if name != "Close":
            d.focus(d.main)
            stats_now = open_stats_by_right_click(d)
        close()
        d.wait_gone(stats_now, f"the statistics window ({name})")
        if not d.mapped(d.main) or d.procs["quorvane"].poll() is not None:
            raise Failure(f"{name} on the statistics window ended the program")
    main_is_alone(d)


def traffic_recording(d):
    # The window menu's recording entry, by a right click and its mnemonic, asks for a file
    # (typed); an LED packet goes out in a SLIP frame and comes back, both in the file; the
    # entry chosen again stops the recording, and a later packet stays out of the file.
    path = os.path.join(d.work, "session.pcapng")
    d.focus(d.main)
    d.open_window_menu(button=3)
    d.key("r")
    d.answer_file_dialog(path, "record")
    main_is_alone(d)
    before = len(d.sim_log())
    d.click_du("LED1 On")
    wait(lambda: LED_SENT in d.sim_log()[before:], "the LED packet in the simulator's log")

    def frame_and_echo():
        units = d.recorded_units(path)
        out = [u for direction, u in units if direction == "out" and u[:1] == b"\xc0" and u[-1:] == b"\xc0"]
        back = [u for direction, u in units if direction == "in"]
        return units if out and back else None

    recorded_while_on = wait(frame_and_echo, "the LED frame and its echo in the recording")
    d.focus(d.main)
    d.open_window_menu(button=3)
    d.key("r")
    main_is_alone(d)
    # The recording has ended once the program no longer holds its file: what was recorded
    # is in the file, and nothing more can be written to it.
    wait(lambda: os.path.realpath(path) not in d.program_files(), "the program to close the recording")
    recorded = d.recorded_units(path)
    if recorded[:len(recorded_while_on)] != recorded_while_on:
        raise Failure("the recording's units changed after its end")
    before = len(d.sim_log())
    d.click_du("LED1 On")
    wait(lambda: LED_SENT in d.sim_log()[before:], "the second LED packet in the simulator's log")
    if os.path.realpath(path) in d.program_files() or d.recorded_units(path) != recorded:
        raise Failure("the recording went on after its entry was chosen again")


def device_lost_and_back(d):
    # The simulator stops (the pseudo-terminal hangs up and COM1's path goes), then a new one
    # comes up and COM1 is pointed at it: the port reopens by itself, and an LED packet
    # reaches the new simulator.
    # As an adapter pulled out: the device and its path go together. A link left behind would
    # name a pseudo-terminal number that the next simulator may give to its other module.
    lost = os.path.realpath(os.path.join(d.dev, "COM1"))
    os.remove(os.path.join(d.dev, "COM1"))
    d.stop("sim")
    # The hang-up is seen while no device is there: the program lets go of the old
    # pseudo-terminal (the dialog's status text is drawn, not a window property).
    wait(lambda: lost not in d.program_files(), "the program to let go of the lost device")
    d.start_sim()
    back = os.path.realpath(os.path.join(d.dev, "COM1"))
    wait(lambda: back in d.program_files(), "the program to reopen COM1 on the new device", timeout=2 * TIMEOUT)
    before = len(d.sim_log())
    d.click_du("LED2 On")
    wait(lambda: LED_SENT in d.sim_log()[before:], "an LED packet through the reopened port")


def network_port(d):
    # COM2 is module 1 behind ser2net (rfc2217://): chosen in Port Setting by a click, OK by
    # Return, then Read brings the module's report through the server. The server then
    # stops (the dialog waits to connect again) and COM1 is chosen again.
    d.start_ser2net()
    sockets = d.program_sockets()
    choose_in_port_setting(d, "COM2")
    wait(lambda: d.program_sockets() - sockets, "the program to connect to ser2net")
    read_report(d)
    d.stop("ser2net")
    wait(lambda: not d.program_sockets() - sockets, "the program to let go of the connection")
    choose_in_port_setting(d, "COM1")
    device = os.path.realpath(os.path.join(d.dev, "COM1"))
    wait(lambda: device in d.program_files(), "the program to open COM1 again")


SCENARIOS = [
    ("port-setting", port_setting),
    ("read-report", read_report),
    ("master-led", master_and_led),
    ("transmit-test", transmit_test),
    ("window-menu-about", window_menu_about),
    ("statistics-window", statistics_window),
    ("traffic-recording", traffic_recording),
    ("device-lost-and-back", device_lost_and_back),
    ("network-port", network_port),
]


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    quorvane, sim, log_dir = argv[1:4]
    wanted = argv[4:]
    os.makedirs(log_dir, exist_ok=True)
    for name in os.listdir(log_dir):  # what an earlier run left
        if name.endswith((".log", ".png")):
            os.remove(os.path.join(log_dir, name))
    d = Desktop(os.path.abspath(quorvane), os.path.abspath(sim), log_dir)
    current = "start"
    try:
        d.start_x()
        d.start_sim()
        d.start_program()
        for name, scenario in SCENARIOS:
            if wanted and name not in wanted:
                continue
            current = name
            started = time.monotonic()
            scenario(d)
            print(f"ok   {name} ({time.monotonic() - started:.1f} s)", flush=True)
        return 0
    except Failure as failure:
        shot = d.screenshot(current) if "DISPLAY" in d.env else None
        print(f"FAIL {current}: {failure}" + (f" (screen: {shot})" if shot else ""), flush=True)
        return 1
    finally:
        d.close()


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(sys.argv))
