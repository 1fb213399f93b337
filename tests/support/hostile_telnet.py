#!/usr/bin/env python3
"""A scripted Telnet / COM-PORT-OPTION (RFC 2217) server that misbehaves on purpose.

The tests start it as a peer of the network port and of quorvane-cli, one mode per run.
Python 3 standard library only. It listens on loopback only, on a port the kernel picks,
and prints that port on a line of its own to stdout (and into --port-file) once it listens.
It serves until killed (SIGTERM or SIGKILL).

Command line (kept stable: other tests and benchmarks call it as is):

    hostile_telnet.py MODE [--host 127.0.0.1|::1] [--port-file PATH] [--com-port]
                           [--after-sb K] [--relay DEVICE] [--raw] [--log PATH]
                           [--accept-delay S] [--close-ms MS] [--burst N]
                           [--message TEXT]

The opening. Unless --raw, the server answers the client's offers as it reads them: it
agrees to BINARY and SUPPRESS-GO-AHEAD both ways, and to the COM-PORT-OPTION (the client's
WILL 44 is answered DO 44) only with --com-port; without it, WILL 44 is answered DONT 44.
"The agreement" is the moment the server has answered WILL 44 and, with --after-sb K, has
also answered K COM-PORT requests. With --com-port every request (SET-BAUDRATE,
SET-DATASIZE, SET-PARITY, SET-STOPSIZE, SET-CONTROL, PURGE-DATA, ...) is answered with its
command + 100 and the value asked for, as a well-behaved server does, unless the mode says
otherwise. With --raw nothing is Telnet: the agreement is the accept.

Modes (what the server does from the agreement on):

    nop-flood     IAC NOP, forever, as fast as the socket takes it
    notify-flood  NOTIFY-LINESTATE and NOTIFY-MODEMSTATE subnegotiations, forever
    option-storm  WILL / DO / WONT / DONT for every option 0..255 but BINARY,
                  SUPPRESS-GO-AHEAD and COM-PORT, round and round, forever
    do-storm      DO for every option 0..255 but BINARY and SUPPRESS-GO-AHEAD, forever
    sb-no-se      IAC SB 44 and then payload bytes forever, never an IAC SE (and nothing else:
                  no answer, no relayed data)
    no-read       stops reading; its receive buffer is small (4 kB), so the client's
                  window fills; sends --burst N (default 2000000: 6 MB, more than a loopback
                  socket's largest send buffer) DO requests that the client answers, then
                  stays silent with the connection open
    accept-late   a well-behaved server that takes one client at a time: the first accept
                  comes --accept-delay S (default 3) seconds after it listens, and after a
                  client leaves it waits S seconds again before the next accept (a client
                  meanwhile waits in the listen backlog), as pyserial's example server does
    refuse        answers every offer of the client with WONT / DONT (COM-PORT too, even
                  with --com-port), then stays silent
    close-message sends --message (default "Port already in use\\r\\n") at the accept and
                  closes, as ser2net does for a port that is busy (its own side first, and
                  the client's bytes read until it closes, so that no reset overtakes the
                  words)
    flap          well-behaved until --close-ms MS (default 200) after the agreement, then
                  closes; again for every connection
    pour          agrees to the options but answers no COM-PORT request, and pours data
                  bytes (never an IAC) forever
    good          a well-behaved server (for comparison and with --relay)

--relay DEVICE   data (not Telnet commands) goes both ways between the client and DEVICE
                 (a pseudo-terminal, e.g. the module simulator's), IAC doubled towards the
                 client. Modes that pour or flood still relay the client's data to DEVICE
                 and the device's answers back between their own bytes.
--log PATH       one line per event, flushed at once: "accept N", "recv WILL 44",
                 "send DONT 44", "recv SB 44 1 0 0 37 128", "close N". Tests read it to see
                 what the client sent.
--host ::1       listens on IPv6 loopback instead of 127.0.0.1 (no other address is taken).

Every connection is served on a thread of its own (accept-late: one at a time).
"""

import argparse
import os
import socket
import sys
import threading
import time
import tty

IAC, DONT, DO, WONT, WILL, SB, SE, NOP = 255, 254, 253, 252, 251, 250, 240, 241
BINARY, SGA, COM_PORT = 0, 3, 44
AGREED_OPTIONS = (BINARY, SGA)
VERBS = {WILL: "WILL", WONT: "WONT", DO: "DO", DONT: "DONT"}
NOTIFY_LINESTATE, NOTIFY_MODEMSTATE = 106, 107
MODES = ("nop-flood", "notify-flood", "option-storm", "do-storm", "sb-no-se", "no-read", "accept-late",
         "refuse", "close-message", "flap", "pour", "good")


class Log:
    def __init__(self, path):
        self._file = open(path, "a", buffering=1) if path else None
        self._lock = threading.Lock()

    def __call__(self, text):
        if self._file:
            with self._lock:
                self._file.write(text + "\n")


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


class Connection:
    """One client: a reader of its input and, from the agreement on, the mode's behaviour."""

    def __init__(self, sock, number, args, log):
        self.sock = sock
        self.number = number
        self.args = args
        self.log = log
        self.send_lock = threading.Lock()
        self.agreed = threading.Event()
        self.closed = threading.Event()
        self.sb_answered = 0
        self.com_port_answered = False
        self.device = None
        self.silenced = False  # sb-no-se: nothing but the SB's endless payload goes out

    # Whole Telnet commands only, so that a flood's bytes never split another's command.
    def send(self, data, flood=False):
        with self.send_lock:
            if self.silenced and not flood:
                return
            self.sock.sendall(data)

    def negotiate(self, verb, option):
        self.log(f"send {VERBS[verb]} {option}")
        self.send(bytes((IAC, verb, option)))

    def check_agreement(self):
        if self.com_port_answered and self.sb_answered >= self.args.after_sb:
            self.agreed.set()

    def on_negotiation(self, verb, option):
        self.log(f"recv {VERBS[verb]} {option}")
        mode = self.args.mode
        if mode == "refuse":
            if verb == WILL:
                self.negotiate(DONT, option)
            elif verb == DO:
                self.negotiate(WONT, option)
            if option == COM_PORT:
                self.com_port_answered = True
            return
        if verb == WILL:
            if option in AGREED_OPTIONS or (option == COM_PORT and self.args.com_port):
                self.negotiate(DO, option)
            else:
                self.negotiate(DONT, option)
            if option == COM_PORT:
                self.com_port_answered = True
                self.check_agreement()
        elif verb == DO:
            self.negotiate(WILL if option in AGREED_OPTIONS else WONT, option)

    def on_subnegotiation(self, payload):
        self.log("recv SB " + " ".join(str(b) for b in payload))
        if len(payload) < 2 or payload[0] != COM_PORT or not self.args.com_port:
            return
        if self.args.mode in ("pour", "refuse"):
            return
        answer = bytes((COM_PORT, payload[1] + 100)) + payload[2:]
        self.log("send SB " + " ".join(str(b) for b in answer))
        self.send(bytes((IAC, SB)) + escape(answer) + bytes((IAC, SE)))
        self.sb_answered += 1
        self.check_agreement()

    def on_data(self, data):
        if self.device is not None and data:
            try:
                os.write(self.device, data)
            except OSError:
                pass

    def read_loop(self):
        """Decodes the client's input until it closes (or, in no-read, until the agreement)."""
        try:
            self.decode_loop()
        except OSError:  # the client went away while we answered
            self.closed.set()

    def decode_loop(self):
        state, verb, sb = "data", 0, bytearray()
        while not self.closed.is_set():
            if self.args.mode == "no-read" and self.agreed.is_set():
                return
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed.set()
                return
            if self.args.raw:
                self.on_data(chunk)
                continue
            data = bytearray()
            for byte in chunk:
                if state == "data":
                    if byte == IAC:
                        state = "iac"
                    else:
                        data.append(byte)
                elif state == "iac":
                    if byte == IAC:
                        data.append(IAC)
                        state = "data"
                    elif byte in VERBS:
                        verb, state = byte, "option"
                    elif byte == SB:
                        sb, state = bytearray(), "sb"
                    else:
                        state = "data"
                elif state == "option":
                    self.on_data(bytes(data))
                    data = bytearray()
                    self.on_negotiation(verb, byte)
                    state = "data"
                elif state == "sb":
                    if byte == IAC:
                        state = "sb-iac"
                    else:
                        sb.append(byte)
                elif state == "sb-iac":
                    if byte == SE:
                        self.on_subnegotiation(bytes(sb))
                        state = "data"
                    else:
                        sb.append(byte)
                        state = "sb"
            self.on_data(bytes(data))

    def relay_from_device(self):
        while not self.closed.is_set():
            try:
                data = os.read(self.device, 4096)
            except OSError:
                return
            if not data:
                return
            try:
                self.send(data if self.args.raw else escape(data))
            except OSError:
                return

    def behave(self):
        """The mode's behaviour, from the agreement on."""
        mode = self.args.mode
        while not self.agreed.wait(0.05):
            if self.closed.is_set():
                return
        if mode in ("good", "accept-late", "refuse"):
            self.closed.wait()
            return
        if mode == "flap":
            self.closed.wait(self.args.close_ms / 1000.0)
            return
        if mode == "no-read":
            self.send(bytes((IAC, DO, 200)) * self.args.burst)
            self.closed.wait()
            return
        if mode == "nop-flood":
            chunk = bytes((IAC, NOP)) * 8192
        elif mode == "notify-flood":
            chunk = (bytes((IAC, SB, COM_PORT, NOTIFY_LINESTATE, 0x60, IAC, SE)) +
                     bytes((IAC, SB, COM_PORT, NOTIFY_MODEMSTATE, 0x30, IAC, SE))) * 1024
        elif mode == "option-storm":
            chunk = b"".join(bytes((IAC, verb, option)) for option in range(256) for verb in (WILL, DO, WONT, DONT)
                             if option not in AGREED_OPTIONS + (COM_PORT,))
        elif mode == "do-storm":
            chunk = b"".join(bytes((IAC, DO, option)) for option in range(256) if option not in AGREED_OPTIONS)
        elif mode == "sb-no-se":
            # Nothing else goes out from here on: an answer's IAC SE would end the SB.
            self.silenced = True
            with self.send_lock:
                self.sock.sendall(bytes((IAC, SB, COM_PORT, NOTIFY_LINESTATE)))
            chunk = b"\x01" * 16384
        elif mode == "pour":
            chunk = b"x" * 16384
        else:
            raise ValueError(mode)
        # About 64 kB a send, so that the flood outruns the client's decoding: its socket
        # is seldom found empty.
        chunk = chunk * max(1, (1 << 16) // len(chunk))
        while not self.closed.is_set():
            self.send(chunk, flood=True)

    def serve(self):
        self.log(f"accept {self.number}")
        try:
            if self.args.mode == "close-message":
                # Then the end of our side, and the client's bytes read until it closes: a
                # close with its bytes unread would reset the connection, and the reset can
                # overtake the words (ser2net's own busy answer races so).
                self.sock.sendall(self.args.message.encode())
                self.sock.shutdown(socket.SHUT_WR)
                while self.sock.recv(65536):
                    pass
                return
            if self.args.relay:
                self.device = os.open(self.args.relay, os.O_RDWR | os.O_NOCTTY)
                tty.setraw(self.device)
                threading.Thread(target=self.relay_from_device, daemon=True).start()
            if self.args.raw:
                self.com_port_answered = True
                self.check_agreement()
            reader = threading.Thread(target=self.read_loop, daemon=True)
            reader.start()
            self.behave()
        except OSError:
            pass
        finally:
            self.closed.set()
            self.log(f"close {self.number}")
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
            if self.device is not None:
                os.close(self.device)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=MODES)
    parser.add_argument("--host", default="127.0.0.1", choices=("127.0.0.1", "::1"))
    parser.add_argument("--port-file")
    parser.add_argument("--com-port", action="store_true")
    parser.add_argument("--after-sb", type=int, default=0)
    parser.add_argument("--relay")
    parser.add_argument("--raw", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--accept-delay", type=float, default=3.0)
    parser.add_argument("--close-ms", type=int, default=200)
    parser.add_argument("--burst", type=int, default=2000000)
    parser.add_argument("--message", default="Port already in use\r\n")
    args = parser.parse_args()
    log = Log(args.log)

    family = socket.AF_INET6 if args.host == "::1" else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.mode == "no-read":
        # Inherited by every accepted socket: the client's window fills after a few kB.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind((args.host, 0))
    listener.listen(8)
    port = listener.getsockname()[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as f:
            f.write(f"{port}\n")
        os.replace(temporary, args.port_file)
    print(port, flush=True)

    number = 0
    if args.mode == "accept-late":
        while True:
            time.sleep(args.accept_delay)
            sock, _ = listener.accept()
            number += 1
            Connection(sock, number, args, log).serve()
    while True:
        sock, _ = listener.accept()
        number += 1
        threading.Thread(target=Connection(sock, number, args, log).serve, daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
