"""The package's module session against the simulator: settings, packets and their echoes,
link tests from threads, what arrives, recordings, and the exceptions."""

import os
import signal
import threading
import time

import pytest

import quorvane


def test_version_and_exceptions():
    assert quorvane.__version__ == os.environ["QUORVANE_VERSION"]
    for cls in (quorvane.PortError, quorvane.NoAnswer, quorvane.VerifyError):
        assert issubclass(cls, quorvane.Error)


def test_reads_and_writes_the_settings(simulator):
    with quorvane.open("COM1") as module:
        assert module.read_settings().as_dict() == {
            "id": 10, "master": True, "da": 10, "rp": 0, "channel": 0, "frequency_mhz": 219.0,
            "uart_baud": 9600, "uart_parity": "N"}
        written = module.write_settings(channel=5, rp=0x81, verify=True)
        assert (written.channel, written.rp, written.id) == (5, 0x81, 10)
        assert module.read_settings() == written


BAD_VALUES = [
    ({"channel": 99}, "channel must be a number from 0 to 19"),
    ({"id": 256}, "id must be a number from 0 to 255"),
    ({"da": -1}, "da must be a number from 0 to 255"),
    ({"rp": 300}, "rp must be a number from 0 to 255"),
    ({"uart_baud": 1234}, "uart_baud must be one of 1200"),
    ({"uart_parity": "X"}, "uart_parity must be N, O or E"),
]


@pytest.mark.parametrize("change,message", BAD_VALUES, ids=[next(iter(c)) for c, _ in BAD_VALUES])
def test_a_bad_value_is_refused_before_anything_is_written(simulator, change, message):
    with quorvane.open("COM1") as module:
        with pytest.raises(ValueError, match=message):
            module.write_settings(**{"id": 11, **change})
        assert module.read_settings().id == 10


def test_ports_that_cannot_be_opened():
    with pytest.raises(quorvane.PortError, match="cannot open /dev/quorvane-none: No such file or directory"):
        quorvane.open("/dev/quorvane-none")
    for port, kwargs in [("COM9", {}), ("/dev/null", {"baud": 1234}), ("/dev/null", {"parity": "Q"})]:
        with pytest.raises(ValueError):
            quorvane.open(port, **kwargs)


def test_a_silent_module_is_no_answer_and_a_lost_one_a_port_error():
    # A terminal with nobody at its far end: the port opens, nothing answers; then the far
    # end closes, as an unplugged adapter goes.
    master, slave = os.openpty()
    path = os.ttyname(slave)
    try:
        with quorvane.open(path) as module:
            with pytest.raises(quorvane.NoAnswer, match="did not answer within 100 ms"):
                module.read_settings(timeout_ms=100)
            os.close(master)
            master = None
            with pytest.raises(quorvane.PortError, match=f"the device {path} went away"):
                for _ in module.events(duration=60):
                    pass
    finally:
        if master is not None:
            os.close(master)
        os.close(slave)


def test_packets_and_their_echoes(simulator):
    with quorvane.open("COM1") as master_station, quorvane.open("COM3") as slave:
        echo = master_station.send_led(2, True, master=True, da=20, echo=True)
        assert isinstance(echo, float) and echo > 0
        assert slave.send_text("안녕", echo=True) > 0
        assert slave.send_led(1, False) is None
        # Module 30 echoes nothing.
        with pytest.raises(quorvane.NoAnswer, match="no echo came back within 200 ms"):
            master_station.send_text("x", master=True, da=30, echo=True, echo_wait_ms=200)
        for call, message in [
            (lambda: slave.send_text("가나다라마바사아자차A"), "21 bytes in code page 949"),
            (lambda: slave.send_text("\N{GRINNING FACE}"), "cannot carry"),
            (lambda: slave.send_led(4, True), "number must be a number from 1 to 3"),
            (lambda: slave.send_led(1, True, da=256), "da must be"),
        ]:
            with pytest.raises(ValueError, match=message):
                call()


def test_two_modules_link_test_at_once_from_two_threads(simulator):
    results, spans = {}, {}

    def run(port):
        with quorvane.open(port) as module:
            start = time.monotonic()
            results[port] = module.linktest(count=20, interval_ms=20)
            spans[port] = (start, time.monotonic())

    threads = [threading.Thread(target=run, args=(port,)) for port in ("COM3", "COM4")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for port in ("COM3", "COM4"):
        figures = results[port]
        assert (figures.sent, figures.received, figures.lost) == (20, 20, 0), port
        assert 0 < figures.rtt_ms["min"] <= figures.rtt_ms["median"] <= figures.rtt_ms["max"]
        assert figures.loss_ci95[0] == 0.0
    # The GIL is let go while a test runs: the two ran side by side.
    assert max(s for s, _ in spans.values()) < min(e for _, e in spans.values())


def test_link_test_values_and_the_receiving_side(simulator):
    with quorvane.open("COM3") as module:
        for kwargs, message in [({}, "needs count or duration"), ({"count": 1, "duration": 1}, "not both"),
                                ({"count": 0}, "count must be"), ({"count": 1, "da": 256}, "da must be")]:
            with pytest.raises(ValueError, match=message):
                module.linktest(**kwargs)
        with pytest.raises(quorvane.NoAnswer, match="no sound test packet arrived"):
            module.receive(0.2)


def test_events_are_the_monitors_lines(simulator):
    with quorvane.open("COM1") as master_station, quorvane.open("COM3") as slave:
        master_station.send_text("hi", master=True, da=30)
        for event in slave.events(duration=30):
            if event["kind"] == "packet":
                break
        assert event["bytes"] == "02 16 04 68 69 0D 0A 03"
        assert (event["type"], event["text"]) == ("text", "hi")
        assert event["time"].endswith("Z")
        # The loop's end let go of the session's input: other calls work again.
        assert slave.read_settings().id == 30
        with pytest.raises(ValueError):
            next(slave.events(duration=0))


def test_records_the_traffic(simulator, tmp_path):
    path = tmp_path / "led.pcapng"
    with quorvane.open("COM1") as module:
        module.record(path)
        module.send_led(3, True, master=True, da=20, echo=True)
        module.stop_recording()
    data = path.read_bytes()
    assert data[:4] == b"\x0a\x0d\x0d\x0a"
    assert bytes.fromhex("C0 00 14 02 15 02 03 01 03 C0") in data


def test_ctrl_c_ends_a_wait_with_keyboard_interrupt(simulator):
    """The main thread waits for an echo that never comes (module 30 echoes nothing); once
    module 30's PC has the packet, the wait is under way, and SIGINT ends it."""
    with quorvane.open("COM1") as master_station, quorvane.open("COM3") as far_end:
        def interrupt_once_sent():
            for event in far_end.events(duration=60):
                if event["kind"] == "packet":
                    os.kill(os.getpid(), signal.SIGINT)
                    return

        watcher = threading.Thread(target=interrupt_once_sent)
        watcher.start()
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            master_station.send_text("stop", master=True, da=30, echo=True, echo_wait_ms=600000)
        watcher.join()
        assert time.monotonic() - start < 300
        # The session is still usable.
        assert master_station.read_settings().id == 10
