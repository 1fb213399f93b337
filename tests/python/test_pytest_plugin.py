"""The pytest plugin: a test run once per --quorvane-port, its figures in the JUnit report."""

import os
import subprocess
import sys
import xml.etree.ElementTree as ET

BENCH_TEST = '''
def test_link(quorvane_module):
    figures = quorvane_module.linktest(count=5, interval_ms=10)
    assert figures.lost == 0
'''


def run_pytest(tmp_path, *args):
    (tmp_path / "test_bench.py").write_text(BENCH_TEST)
    return subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *args, "test_bench.py"],
                          cwd=tmp_path, capture_output=True, text=True, env=os.environ.copy())


def test_one_case_per_port_in_the_junit_report(simulator, tmp_path):
    # With -p as from a build tree, and without it: the dist-info's entry point registers it.
    for plugin in (["-p", "quorvane.pytest_plugin"], []):
        report = tmp_path / "r.xml"
        run = run_pytest(tmp_path, *plugin, "--quorvane-port", "COM3", "--quorvane-port", "COM4",
                         f"--junitxml={report}")
        assert run.returncode == 0, run.stdout + run.stderr
        assert "warning" not in run.stdout, run.stdout
        cases = {c.get("name"): c for c in ET.parse(report).iter("testcase")}
        assert sorted(cases) == ["test_link[COM3]", "test_link[COM4]"]
        for port, case in cases.items():
            assert case.find("failure") is None and case.find("error") is None
            props = {p.get("name"): p.get("value") for p in case.iter("property")}
            assert props["quorvane.port"] == port[-5:-1]
            assert props["linktest.sent"] == "5" and props["linktest.received"] == "5"
            assert float(props["linktest.rtt_ms.median"]) > 0


def test_without_a_port_the_module_tests_are_skipped(tmp_path):
    run = run_pytest(tmp_path, "-rs")
    assert run.returncode == 0, run.stdout + run.stderr
    assert "1 skipped" in run.stdout and "give --quorvane-port PORT" in run.stdout


def test_a_port_that_cannot_be_opened_is_an_error_of_its_case(tmp_path):
    report = tmp_path / "r.xml"
    run = run_pytest(tmp_path, "--quorvane-port", "/dev/quorvane-none", f"--junitxml={report}")
    assert run.returncode == 1, run.stdout + run.stderr
    (case,) = ET.parse(report).iter("testcase")
    assert "No such file or directory" in case.find("error").get("message")
