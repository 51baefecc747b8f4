"""python -m kov: plan and status."""
import subprocess
import sys

import pytest


def run(*args):
    return subprocess.run([sys.executable, "-m", "kov", *args], capture_output=True, text=True)


def test_plan_prints_the_drivers_timing():
    result = run("plan", "duty", "1000", "25")
    assert result.returncode == 0
    assert result.stdout.splitlines() == [
        "prescaler: 0 (1 us per count)", "high: 250 counts = 250 us", "low: 750 counts = 750 us",
        "period: 1000 us",
        "frequency: 1000 Hz (requested 1000 Hz, error 0 Hz = 0 %)",
        "duty: 25 % (requested 25 %, error 0 points)", "status: 0 OK"]


@pytest.mark.parametrize("args,code,out", [
    (("plan", "duty", "1000", "101"), 1, "status: -6 ERR_LOW_COUNT\n"),
    (("plan", "count", "8388609", "0"), 1, "status: -5 ERR_HIGH_COUNT\n"),
    (("plan", "duty-float", "0.7", "50"), 0, "frequency: 0.600004 Hz"),
    (("status", "-4"), 0, "varnel -4 ERR_CHANNEL_SELECT: the module did not confirm the "
                          "channel selection\nostrin -4 ERR_VALUE: mode or XOR value out of range\n"),
    (("status", "-1", "--export", "kov_Varnel_PWMStart"), 0, "varnel -1 START_FAILED: "),
    (("status", "--library", "ostrin"), 0, "ostrin 0 OK: the operation was carried out\n"),
])
def test_answers(args, code, out):
    result = run(*args)
    assert result.returncode == code, result.stderr
    assert out in result.stdout


@pytest.mark.parametrize("args,message", [
    (("plan", "duty", "4294967296", "50"), "hz = 4294967296 does not fit"),
    (("plan", "duty", "1k", "50"), "invalid literal"),
    (("status", "--export", "printf"), "names a driver export"),
])
def test_bad_arguments_exit_2(args, message):
    result = run(*args)
    assert (result.returncode, result.stdout) == (2, "")
    assert message in result.stderr


def test_libraries_says_where_each_came_from():
    result = run("libraries")
    assert result.returncode == 0
    assert "kov_Varnel version 0x1005, Jul 30 2009" in result.stdout
    assert "UlvexSDK: " in result.stdout and "kov_helpers: " in result.stdout
