"""pytest plugin of the quorvane package: modules under test from the command line.

    pytest --quorvane-port /dev/ttyUSB0 --quorvane-port /dev/ttyUSB1 --junitxml=report.xml

runs each test that takes the fixture ``quorvane_module`` once per port given, with an open
session on it (the test id names the port), closed after the test. The figures of each
linktest() and receive() the test makes on it go into the JUnit report as properties
(``linktest.loss_pct``, ``linktest.rtt_ms.median``, ...). An installed package registers the
plugin itself; from a build tree, or where plugins are not loaded on their own, give
``-p quorvane.pytest_plugin``.
"""

import pytest

import quorvane


def pytest_addoption(parser):
    group = parser.getgroup("quorvane", "Ostrel modules under test")
    group.addoption("--quorvane-port", action="append", default=[], metavar="PORT", dest="quorvane_ports",
                    help="a module's port (COMn, a device path, rfc2217:// or tcp://); again for more modules")
    group.addoption("--quorvane-baud", type=int, default=9600, metavar="BAUD",
                    help="the line speed of every --quorvane-port (default 9600)")


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    # Properties of a test case are JUnit's xunit1 form, which CI servers read; pytest's
    # default family, xunit2, has no place for them and warns on each. A family the project
    # chose (in its ini file or with -o junit_family=...) stays as chosen.
    chosen = "junit_family" in config.inicfg or any(
        o.startswith("junit_family=") for o in (config.getoption("override_ini") or []))
    if not chosen:
        config._inicache["junit_family"] = "xunit1"


def pytest_generate_tests(metafunc):
    if "quorvane_module" not in metafunc.fixturenames:
        return
    ports = metafunc.config.getoption("quorvane_ports")
    if not ports:
        metafunc.parametrize("quorvane_module", [pytest.param(None, marks=pytest.mark.skip(
            reason="no module: give --quorvane-port PORT"))], indirect=True, ids=["no-port"])
        return
    metafunc.parametrize("quorvane_module", ports, indirect=True, ids=ports)


class _Recorded(quorvane.Session):
    """A session whose link-test figures become the test's properties."""

    def __init__(self, session, record_property):
        super().__init__(session._core)
        self._record = record_property

    def _properties(self, prefix, figures):
        for key, value in figures.as_dict().items():
            if isinstance(value, dict):
                for inner, figure in value.items():
                    self._record(f"{prefix}.{key}.{inner}", figure)
            else:
                self._record(f"{prefix}.{key}", value)
        return figures

    def linktest(self, *args, **kwargs):
        return self._properties("linktest", super().linktest(*args, **kwargs))

    def receive(self, *args, **kwargs):
        return self._properties("receive", super().receive(*args, **kwargs))


@pytest.fixture
def quorvane_module(request, record_property):
    """An open module session on one --quorvane-port, closed after the test."""
    baud = request.config.getoption("quorvane_baud")
    with quorvane.open(request.param, baud=baud) as session:
        record_property("quorvane.port", session.port)
        yield _Recorded(session, record_property)
