"""The simulated backplane's exceptions. A module of their own that imports
nothing of the package, so that the loader of the native libraries can
raise ConfigError while errors, which words the drivers' statuses, uses
those libraries."""
from __future__ import annotations


class SimulatorError(Exception):
    """A control call of the simulated backplane refused its arguments or
    failed; function is its C name."""

    def __init__(self, function: str, message: str) -> None:
        super().__init__(f"{function}: {message}")
        self.function = function


class NoSimulator(SimulatorError):
    """The UlvexSDK library loaded is not the simulated backplane (it has no
    control API): on the controller, the platform's own SDK."""


class ConfigError(SimulatorError):
    """The simulated backplane's configuration from ULVEX_SIM_CONFIG has
    faults (text: one a line). The backplane stays empty, and the first port
    access would end the program; Simulator.reset() or load_config()
    replaces the configuration."""

    def __init__(self, text: str) -> None:
        super().__init__("ulvex_sim_config_error",
                         f"{ULVEX_SIM_CONFIG} has faults:\n{text}".rstrip("\n"))
        self.text = text


class OutputError(SimulatorError):
    """Writing the waveform or trace file failed (flags: ULVEX_SIM_OUTPUT_*
    bits, text: the failures in words)."""

    def __init__(self, function: str, flags: int, text: str) -> None:
        super().__init__(function, text.rstrip("\n"))
        self.flags = flags
        self.text = text


ULVEX_SIM_CONFIG = "ULVEX_SIM_CONFIG"
