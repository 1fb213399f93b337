"""The module simulator for the package's tests: quorvane-sim (its path in QUORVANE_SIM) on
pseudo-terminals, with COM1..COM4 set to its modules:

  COM1  master station, ID 10, DA 10
  COM2  slave ID 20 whose PC sends every packet back (the echoing far end)
  COM3  slave ID 30, sending to 20
  COM4  slave ID 40, sending to 20
"""

import os
import subprocess
import time

import pytest

MODULES = ["10,10,0,0,4N", "20,10,0,0,4N", "30,20,0,0,4N", "40,20,0,0,4N"]


def wait_for(condition, limit=10.0):
    """Waits for a state (not for a time): True once condition() holds, False after limit s."""
    end = time.monotonic() + limit
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.005)
    return True


@pytest.fixture
def simulator(tmp_path, monkeypatch):
    info = tmp_path / "bench.env"
    args = [os.environ["QUORVANE_SIM"], "--quiet", "--state-dir", str(tmp_path / "state"),
            "--modules", str(len(MODULES)), "--auto-answer", "2", "--delay-base", "1", "--delay-per-hop", "1",
            "--info", str(info)]
    for factory in MODULES:
        args += ["--factory", factory]
    log = open(tmp_path / "sim.log", "wb")
    sim = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    try:
        # The file is written whole (renamed into place) once the modules are ready.
        assert wait_for(lambda: info.exists() or sim.poll() is not None), "the simulator wrote no --info"
        assert sim.poll() is None, "the simulator ended"
        ports = {}
        for line in info.read_text().splitlines():
            name, path = line.split("=", 1)
            monkeypatch.setenv(name, path)
            ports[name.removeprefix("QUORVANE_")] = path
        yield ports
    finally:
        sim.terminate()
        sim.wait(30)
        log.close()
