"""Ostrel 219 MHz radio data modem modules from Python.

A module session holds one port, as quorvane-cli does for one command::

    import quorvane

    with quorvane.open("/dev/ttyUSB0") as module:
        print(module.read_settings().channel)
        module.write_settings(channel=3, verify=True)
        print(module.send_led(2, True, echo=True), "ms")

Every call that waits releases the GIL, so several modules run at once from Python
threads; Ctrl+C ends a wait with KeyboardInterrupt. A bad value raises ValueError before
anything is sent; the port, a silent module and a failed verify raise PortError, NoAnswer
and VerifyError, all of them quorvane.Error.
"""

import json as _json

from . import _core
from ._core import Error, NoAnswer, PortError, VerifyError

__version__ = _core.__version__
__all__ = ["open", "Session", "Settings", "Figures", "Error", "PortError", "NoAnswer", "VerifyError"]


class _Record:
    """Named figures: each as an attribute, all of them as_dict()."""

    def __init__(self, fields):
        self.__dict__.update(fields)

    def as_dict(self):
        return dict(self.__dict__)

    def __eq__(self, other):
        return type(other) is type(self) and other.__dict__ == self.__dict__

    def __repr__(self):
        inner = ", ".join(f"{k}={v!r}" for k, v in self.__dict__.items())
        return f"{type(self).__name__}({inner})"


class Settings(_Record):
    """A module's settings, as read --json gives them: id, master, da, rp, channel,
    frequency_mhz, uart_baud, uart_parity."""


class Figures(_Record):
    """A link test's figures, as linktest --json gives them (sent, received, lost,
    loss_pct, loss_ci95, rtt_ms {min, median, p95, max}, ...; receive(): received, lost,
    corrupted, ...)."""


class Session:
    """One module on one port; made by quorvane.open()."""

    def __init__(self, core):
        self._core = core

    @property
    def port(self):
        """The port as given to open() (COMn as such)."""
        return self._core.port

    @property
    def closed(self):
        return self._core.closed

    def close(self):
        """Lets go of the port (a recording is finished first); again is harmless."""
        self._core.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        return f"<quorvane.Session {self.port!r}{' closed' if self.closed else ''}>"

    def read_settings(self, *, timeout_ms=2000):
        """Asks the module ("$?") and returns its Settings; NoAnswer when no complete set of
        replies came within timeout_ms."""
        return Settings(_json.loads(self._core.read_settings(timeout_ms)))

    def write_settings(self, *, id=None, da=None, rp=None, channel=None, uart_baud=None, uart_parity=None,
                       verify=False, timeout_ms=2000):
        """Reads the module, changes the fields given, writes the five setting lines as
        quorvane-cli write does; verify=True reads them back (VerifyError when they differ).
        Returns the Settings written."""
        written = self._core.write_settings(id, da, rp, channel, uart_baud, uart_parity, verify, timeout_ms)
        return Settings(_json.loads(written))

    def send_text(self, text, *, master=False, da=255, rp=0, echo=False, echo_wait_ms=3000):
        """Sends a text packet as the dialog's Send button (at most 20 bytes in code page
        949, CR LF after it); with echo=True waits for it to come back and returns the round
        trip in ms (NoAnswer without an echo), else None."""
        return self._core.send_text(text, master, da, rp, echo, echo_wait_ms)

    def send_led(self, number, on, *, master=False, da=255, rp=0, echo=False, echo_wait_ms=3000):
        """Sends an LED packet (LED 1..3 on or off) as the dialog's LED buttons; as
        send_text."""
        return self._core.send_led(number, bool(on), master, da, rp, echo, echo_wait_ms)

    def linktest(self, count=None, duration=None, *, master=False, da=255, rp=0, interval_ms=None,
                 echo_wait_ms=3000):
        """The transmit test against an echoing far end, count packets or for duration
        seconds; its Figures. NoAnswer when no echo at all came back."""
        return Figures(_json.loads(
            self._core.linktest(count, duration, master, da, rp, interval_ms, echo_wait_ms, False)))

    def receive(self, duration, *, master=False):
        """Identifies the test packets that arrive for duration seconds; their Figures.
        NoAnswer when no sound test packet arrived."""
        return Figures(_json.loads(self._core.linktest(None, duration, master, 255, 0, None, 3000, True)))

    def events(self, duration=None, *, master=False):
        """What arrives (frames with master=True, packets, reply lines), each as a dict
        shaped as a line of quorvane-cli monitor --json, for duration seconds or until the
        loop ends. No other call may be made on the session while it runs."""
        if duration is not None and not duration > 0:
            raise ValueError(f"duration must be more than 0 seconds, not {duration!r}")
        import time
        end = None if duration is None else time.monotonic() + duration
        self._core.start_events(master)
        try:
            while True:
                left = 3600.0 if end is None else end - time.monotonic()
                if left <= 0:
                    return
                for line in self._core.next_events(left * 1000.0):
                    yield _json.loads(line)
        finally:
            self._core.stop_events()

    def record(self, path):
        """Records the port's traffic to a pcapng file from now on (as --pcapng)."""
        self._core.record(str(path))

    def stop_recording(self):
        """Ends the recording and waits for its file (Error when it was not written whole)."""
        self._core.stop_recording()


def open(port, baud=9600, data_bits=8, parity="N", stop_bits=1):  # noqa: A001 (the package's verb)
    """Opens a module session on port: COM1..COM6, a device path, rfc2217://HOST:PORT or
    tcp://HOST:PORT, as quorvane-cli --port takes it. PortError with the reason when it
    cannot be opened."""
    return Session(_core.Session(str(port), baud, data_bits, parity, stop_bits))
