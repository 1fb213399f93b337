#!/usr/bin/python3
"""pyserial's RFC 2217 server side in front of one serial device, for the tests and benchmarks.

    rfc2217_server.py DEVICE [--host 127.0.0.1|::1] [--port-file PATH] [--log PATH]

Shaped as pyserial's documented example server (examples/rfc2217_server.py), on a device
whose modem lines may be missing (a pseudo-terminal): the device
stays open, one client at a time is served by serial.rfc2217.PortManager, and the next
accept comes only once the reader of the last client has ended (the device's read time-out,
3 s, when the line is quiet), so a client arriving meanwhile waits in the listen backlog.
It listens on loopback only, on a port the kernel picks, and prints the port to stdout
(and into --port-file) once it listens. --log: a line "accepting N" (N clients served so far)
each time it is back in accept, for a test that must not race the late accept. Needs
Debian's python3-serial.
"""

import argparse
import errno
import os
import socket
import threading
import time

import serial
import serial.rfc2217


class Device(serial.Serial):
    """The device, where a pseudo-terminal (which has no modem lines) takes DTR and RTS as a
    no-op and reads its input lines as off instead of failing, as ser2net's "local" does, so
    that SET-CONTROL is answered."""

    def _input_line(self, name):
        try:
            return getattr(serial.Serial, name).fget(self)
        except OSError as e:
            if e.errno != errno.ENOTTY:
                raise
            return False

    cts = property(lambda self: self._input_line("cts"))
    dsr = property(lambda self: self._input_line("dsr"))
    ri = property(lambda self: self._input_line("ri"))
    cd = property(lambda self: self._input_line("cd"))

    def _update_dtr_state(self):
        try:
            super()._update_dtr_state()
        except OSError as e:
            if e.errno != errno.ENOTTY:
                raise

    def _update_rts_state(self):
        try:
            super()._update_rts_state()
        except OSError as e:
            if e.errno != errno.ENOTTY:
                raise


class Redirector:
    def __init__(self, serial_instance, sock):
        self.serial = serial_instance
        self.socket = sock
        self._write_lock = threading.Lock()
        self.alive = False
        self.rfc2217 = serial.rfc2217.PortManager(self.serial, self)

    def statusline_poller(self):
        while self.alive:
            time.sleep(1)
            self.rfc2217.check_modem_lines()

    def shortcircuit(self):
        self.alive = True
        self.thread_read = threading.Thread(target=self.reader, daemon=True)
        self.thread_read.start()
        self.thread_poll = threading.Thread(target=self.statusline_poller, daemon=True)
        self.thread_poll.start()
        self.writer()

    def reader(self):
        while self.alive:
            try:
                data = self.serial.read(self.serial.in_waiting or 1)
                if data:
                    self.write(b"".join(self.rfc2217.escape(data)))
            except OSError:
                break
        self.alive = False

    def write(self, data):
        with self._write_lock:
            self.socket.sendall(data)

    def writer(self):
        while self.alive:
            try:
                data = self.socket.recv(1024)
                if not data:
                    break
                self.serial.write(b"".join(self.rfc2217.filter(data)))
            except OSError:
                break
        self.stop()

    def stop(self):
        if self.alive:
            self.alive = False
            self.thread_read.join()
            self.thread_poll.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("device")
    parser.add_argument("--host", default="127.0.0.1", choices=("127.0.0.1", "::1"))
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    args = parser.parse_args()
    log = open(args.log, "a", buffering=1) if args.log else None

    ser = Device()
    ser.port = args.device
    ser.timeout = 3  # the reader's read returns at least this often, so that it can end
    ser.dtr = False
    ser.rts = False
    ser.open()

    family = socket.AF_INET6 if args.host == "::1" else socket.AF_INET
    srv = socket.socket(family, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((args.host, 0))
    srv.listen(1)
    port = srv.getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    print(port, flush=True)

    served = 0
    while True:
        if log:
            log.write(f"accepting {served}\n")
        client_socket, _ = srv.accept()
        served += 1
        client_socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        ser.rts = True
        ser.dtr = True
        redirector = Redirector(ser, client_socket)
        try:
            redirector.shortcircuit()
        finally:
            redirector.stop()
            client_socket.close()
            ser.dtr = False
            ser.rts = False


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
