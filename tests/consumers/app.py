"""An application developer's Python script against the simulated
backplane, run from the kov wheel installed into a plain virtual
environment: the drivers and the helpers come from the package, the
simulated SDK from its own folder inside it. Prints its checks and ends
with "all checks passed"."""
import sys
from pathlib import Path

import kov
from kov import EncoderMode

failures = 0


def check(what, ok):
    global failures
    print(("ok: " if ok else "FAILED: ") + what)
    failures += 0 if ok else 1


with kov.Simulator() as sim, kov.Varnel(2) as pwm:
    pwm.set_duty(0, 1000, 25)
    pwm.start(0)
    enc = kov.Ostrin(4)
    enc.set_mode(0, EncoderMode.AB_PHASE)
    sim.move(4, 0, -400, 100_000)
    sim.advance(10_000)
    check("the count 400 steps back", enc.signed_count(0) == -400)
    check("channel 0 runs", sim.pwm_channel(2, 0).starts == 1)
    check("scan", [s.module for s in kov.scan()][2:5] == ["pwm", "empty", "enc"])
    check("the plan", kov.plan_duty(1000, 25).high_us == 250)

package = Path(kov.__file__).resolve().parent
paths = {base: Path(path).resolve() for base, path in kov.library_paths().items()}
check("the package is installed, not a source tree", "site-packages" in package.parts)
check("the drivers from the package",
      all(paths[base].parent == package for base in ("kov_Varnel", "kov_Ostrin", "kov_helpers")))
check("the simulated SDK from its own folder", paths["UlvexSDK"].parent == package / "simulated_sdk")
check("py.typed", (package / "py.typed").is_file())
if failures:
    sys.exit(f"{failures} check(s) failed")
print("all checks passed")
