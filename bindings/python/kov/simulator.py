"""The simulated backplane's control API (ulvex_sim.h): lay the backplane
out, run virtual time, drive lines, script reads and faults, read the
trace, and record what the signals do."""
from __future__ import annotations

import contextlib
import ctypes
import os
from dataclasses import dataclass, field
from typing import Iterator, Mapping, NamedTuple, Optional, Sequence

from . import _arguments as arg
from ._arguments import PathLike
from ._constants import (SIM_CHANGE_INITIAL, SIM_ENCODER_LINE_FIRST, SIM_ENCODER_LINE_INDEX,
                         SIM_ENCODER_LINE_SECOND, SIM_OUTPUT_VCD_FAILED,
                         SIM_RECORD_DEFAULT_CAPACITY, AccessKind, Module, Signal)
from ._native import (SimAccess, SimChange, SimLineSink, SimPwmChannel, SimPwmMasks,
                      SimRecordInfo, SimReplayReport, SimTraceSettings, natives,
                      pending_config_error)
from ._signals import signal_name
from .diagram import draw_timing_diagram
from .errors import ConfigError, NoSimulator, OutputError, SimulatorError

# The layout a Simulator() starts from unless told otherwise, the same as
# the backplane's own default: a PWM module in slot 2, an encoder in slot 4.
DEFAULT_LAYOUT: Mapping[int, Module] = {2: Module.PWM, 4: Module.ENCODER}


class Access(NamedTuple):
    """One traced port access (kind READ: value is what the read returned;
    WRITE: what the caller passed; SLOT_LIMIT: the query's result)."""

    kind: AccessKind
    address: int
    value: int


@dataclass(frozen=True)
class PwmChannel:
    """What a simulated PWM channel has latched from its registers."""

    high_count: int
    low_count: int
    burst_count: int
    config: int
    prescaler: int
    enable: bool
    count_mode: int
    starts: int


@dataclass(frozen=True)
class PwmMasks:
    """A simulated PWM module's selection, mask registers and sync counts."""

    selection: int
    sync_mask: int
    trigger1_mask: int
    trigger2_mask: int
    sync_starts: int
    sync_stops: int


class Change(NamedTuple):
    """One entry of the record: signal (index: channel, line or axis) of
    the module in slot took value at time (microseconds). initial marks the
    value a signal had when the record started, not a change."""

    sequence: int
    time: int
    slot: int
    signal: Signal
    index: int
    value: int
    initial: bool

    @property
    def name(self) -> str:
        """The signal's name as in the waveform file, e.g. "slot2_pwm.out0"."""
        return signal_name(self.slot, self.signal, self.index)


@dataclass(frozen=True)
class ReplayReport:
    """What replaying a trace file did (ulvex_sim_trace_replay)."""

    records: int  # accesses made again
    compared: int  # reads compared with the model
    differences: int  # of them, those the model answered otherwise
    cut_short: int  # a proxy's places without a whole record (a kill)
    start_us: int  # the clock when the first access was made again
    modules: tuple  # Module placed in each slot, 0 to 7
    # The first difference, when there is one: (time_us, sequence, address,
    # recorded, model).
    first_difference: Optional[tuple]


@dataclass(frozen=True)
class TraceSettings:
    capacity: int  # entries kept at most
    enabled: bool  # whether accesses are recorded
    size: int  # entries kept now
    dropped: int  # entries dropped since the last clear


@dataclass(frozen=True)
class RecordInfo:
    start_time: int
    first: int  # sequence of the oldest entry kept
    next: int  # sequence the next entry gets
    dropped: int
    capacity: int
    recording: bool


@dataclass
class Recording:
    """A span of recorded virtual time: every signal's value at start and
    each change up to end. dropped counts entries lost for room (the
    earliest ones); a recording that dropped any misses its start values."""

    start: int
    end: int
    changes: list[Change] = field(default_factory=list)
    dropped: int = 0

    def signals(self) -> list[tuple[int, Signal, int]]:
        """(slot, signal, index) of every signal in the recording, in order."""
        seen: dict[tuple[int, Signal, int], None] = {}
        for c in self.changes:
            seen.setdefault((c.slot, c.signal, c.index), None)
        return list(seen)

    def waveform(self, slot: int, signal: Signal, index: int = 0) -> list[tuple[int, int]]:
        """(time, value) of one signal: its start value, then each change."""
        return [(c.time, c.value) for c in self.changes
                if (c.slot, c.signal, c.index) == (slot, signal, index)]

    def edges(self, slot: int, signal: Signal, index: int = 0) -> list[tuple[int, int]]:
        """(time, value) of each change of one signal, without its start value."""
        return [(c.time, c.value) for c in self.changes
                if (c.slot, c.signal, c.index) == (slot, signal, index) and not c.initial]

    def plot(self, path: PathLike, signals: Optional[Sequence[tuple]] = None,
             title: Optional[str] = None, time_unit: str = "ms", start: Optional[int] = None,
             end: Optional[int] = None) -> None:
        """Draws a timing diagram to path (PNG, SVG or any format matplotlib
        writes, by its extension). signals: (slot, signal, index) tuples,
        top to bottom, all of them by default; start and end (microseconds)
        narrow the span drawn; time_unit "us", "ms" or "s". Needs
        matplotlib."""
        draw_timing_diagram(self, path, signals, title, time_unit, start, end)


def use_session(path: Optional[PathLike], fresh: bool = False) -> None:
    """Keeps the simulated backplane in a session file between processes
    (docs/simulator.md): call it before anything else uses the backplane,
    a Simulator() included; None runs without one; fresh starts from the
    configured layout. A Simulator used as a context manager resets the
    backplane, so keep a session's state by using it without one."""
    lib = natives.sdk()
    raw = None if path is None else os.fsencode(path)
    _check("ulvex_sim_session_use", lib.ulvex_sim_session_use(raw, 1 if fresh else 0),
           "the backplane is in use already (or the path is empty)")


def _check(function: str, result: int, what: str) -> None:
    if result != 0:
        raise SimulatorError(function, what)


class Simulator:
    """The simulated backplane of this process (there is one).

    As a context manager it starts from a known state: the backplane reset
    and laid out as layout says (slot: Module; by default a PWM module in
    slot 2 and an encoder module in slot 4, as the backplane's own default),
    and with fresh_drivers also the drivers reloaded so their tables start
    empty (kov.reload_drivers). It resets the backplane again on leaving.

    A faulty ULVEX_SIM_CONFIG raises ConfigError here, before anything
    replaces it; check_config=False leaves it to config_error().
    """

    def __init__(self, layout: Optional[Mapping[int, Module]] = None,
                 fresh_drivers: bool = False, check_config: bool = True) -> None:
        self._lib = natives.sdk()
        if not hasattr(self._lib, "ulvex_sim_reset"):
            raise NoSimulator("ulvex_sim_reset",
                              f"{natives.paths.get('UlvexSDK')} has no control API: "
                              "it is not the simulated backplane")
        if check_config:
            self.check_config()
        self.layout = dict(DEFAULT_LAYOUT if layout is None else layout)
        self.fresh_drivers = fresh_drivers

    def __enter__(self) -> "Simulator":
        self.reset()
        for slot, module in self.layout.items():
            self.place(slot, module)
        if self.fresh_drivers:
            natives.unload_drivers()
        return self

    def __exit__(self, *exc: object) -> None:
        self.reset()

    # ---- Layout ----

    def reset(self) -> None:
        """Empties every slot, drops scripted reads and faults, slot limit
        7, clears and enables the trace, closes files, stops and empties
        the record, clock back to 0. The drivers' tables stay."""
        self._lib.ulvex_sim_reset()

    def load_config(self, source: Optional[str] = None) -> None:
        """Resets and sets the backplane up from settings (what
        ULVEX_SIM_CONFIG may hold); None reads the variable as it is now.
        A faulty source raises SimulatorError and changes nothing."""
        raw = None if source is None else source.encode()
        _check("ulvex_sim_load_config", self._lib.ulvex_sim_load_config(raw),
               "the configuration was refused (each fault is reported on standard error)")

    def config_error(self) -> str:
        """The faults of the configuration pending from ULVEX_SIM_CONFIG, one
        a line; "" when none is pending."""
        return pending_config_error(self._lib) or ""

    def check_config(self) -> None:
        """Raises ConfigError while a faulty configuration is pending."""
        faults = pending_config_error(self._lib)
        if faults is not None:
            raise ConfigError(faults)

    def output_state(self) -> tuple[int, str]:
        """Which output files have failed (ULVEX_SIM_OUTPUT_* bits, 0: none)
        and the failures in words."""
        buffer = ctypes.create_string_buffer(4096)
        flags = self._lib.ulvex_sim_output_state(buffer, len(buffer))
        return flags, buffer.value.decode("utf-8", "replace")

    def check_outputs(self, function: str = "ulvex_sim_output_state") -> None:
        """Raises OutputError when writing the waveform or trace file failed."""
        flags, text = self.output_state()
        if flags:
            raise OutputError(function, flags, text)

    def session_save(self) -> None:
        """Saves the session now, as at the end of the process."""
        _check("ulvex_sim_session_save", self._lib.ulvex_sim_session_save(),
               "no session, or its file cannot be written (said on standard error)")

    def place(self, slot: int, module: Module) -> None:
        """Puts a fresh module (Module.PWM, ENCODER or EMPTY) into slot."""
        _check("ulvex_sim_place_module",
               self._lib.ulvex_sim_place_module(arg.integer("slot", slot, "int32"),
                                                arg.integer("module", module, "int32")),
               f"slot {slot} or module {module} out of range")

    def module_at(self, slot: int) -> Module:
        result = self._lib.ulvex_sim_module_at(arg.integer("slot", slot, "int32"))
        if result < 0:
            raise SimulatorError("ulvex_sim_module_at", f"slot {slot} out of range")
        return Module(result)

    def set_firmware(self, slot: int, version: int) -> None:
        """The firmware version byte the module in slot reports."""
        _check("ulvex_sim_set_firmware_version",
               self._lib.ulvex_sim_set_firmware_version(arg.integer("slot", slot, "int32"),
                                                        arg.integer("version", version, "uint8")),
               f"no module in slot {slot}")

    def set_slot_limit(self, limit: int) -> None:
        """What the slot-limit query answers (7 after a reset)."""
        self._lib.ulvex_sim_set_slot_limit(arg.integer("limit", limit, "int32"))

    # ---- Virtual time ----

    def advance(self, us: int) -> None:
        """Moves virtual time on by us microseconds; the modules make every
        change that falls due, in time order."""
        self._lib.ulvex_sim_advance(arg.integer("us", us, "uint64"))

    def advance_to(self, time_us: int) -> None:
        """Moves virtual time on to time_us (not back)."""
        now = self.now
        if time_us < now:
            raise ValueError(f"time_us = {time_us} lies before now ({now} us)")
        self.advance(time_us - now)

    @property
    def now(self) -> int:
        """Virtual time in microseconds."""
        return self._lib.ulvex_sim_now()

    # ---- Scripted reads ----

    def set_register(self, slot: int, reg: int, value: int) -> None:
        """Register reg (0 to 0x7FF) of slot reads value until cleared."""
        _check("ulvex_sim_set_register",
               self._lib.ulvex_sim_set_register(arg.integer("slot", slot, "int32"),
                                                arg.integer("reg", reg, "uint32"),
                                                arg.integer("value", value, "uint32")),
               f"slot {slot} or register {reg} out of range")

    def queue_reads(self, slot: int, reg: int, values: Sequence[int]) -> None:
        """The next reads of register reg of slot return values in order."""
        raw = (ctypes.c_uint32 * len(values))(
            *(arg.integer("value", v, "uint32") for v in values))
        _check("ulvex_sim_queue_reads",
               self._lib.ulvex_sim_queue_reads(arg.integer("slot", slot, "int32"),
                                               arg.integer("reg", reg, "uint32"), raw,
                                               len(values)),
               f"slot {slot} or register {reg} out of range")

    def clear_register(self, slot: int, reg: int) -> None:
        """Drops the fixed value and queued reads of one register."""
        _check("ulvex_sim_clear_register",
               self._lib.ulvex_sim_clear_register(arg.integer("slot", slot, "int32"),
                                                  arg.integer("reg", reg, "uint32")),
               f"slot {slot} or register {reg} out of range")

    # ---- PWM module ----

    def set_inputs(self, slot: int, lines: int) -> None:
        """The 8 digital input lines of the PWM module in slot, line n in bit n."""
        _check("ulvex_sim_pwm_set_inputs",
               self._lib.ulvex_sim_pwm_set_inputs(arg.integer("slot", slot, "int32"),
                                                  arg.integer("lines", lines, "uint8")),
               f"no PWM module in slot {slot}")

    def set_trigger(self, slot: int, level: int) -> None:
        """The level (0 or 1) of the PWM module's trigger input."""
        _check("ulvex_sim_pwm_set_trigger",
               self._lib.ulvex_sim_pwm_set_trigger(arg.integer("slot", slot, "int32"),
                                                   arg.integer("level", level, "uint8")),
               f"no PWM module in slot {slot}, or level {level} not 0 or 1")

    def trigger_pulse(self, slot: int, width_us: int) -> None:
        """Raises the trigger input, advances width_us and lowers it again."""
        self.set_trigger(slot, 1)
        self.advance(width_us)
        self.set_trigger(slot, 0)

    def output(self, slot: int, channel: int) -> int:
        """A PWM channel's output level now, 0 or 1."""
        level = self._lib.ulvex_sim_pwm_output(arg.integer("slot", slot, "int32"),
                                               arg.integer("channel", channel, "int32"))
        if level < 0:
            raise SimulatorError("ulvex_sim_pwm_output",
                                 f"no PWM module in slot {slot}, or channel {channel} out of range")
        return level

    def fail_select(self, slot: int, count: int) -> None:
        """Fault: the next count channel-select read-backs read 0; -1 fails
        every one until called again with 0."""
        _check("ulvex_sim_pwm_fail_select",
               self._lib.ulvex_sim_pwm_fail_select(arg.integer("slot", slot, "int32"),
                                                   arg.integer("count", count, "int32")),
               f"no PWM module in slot {slot}, or count {count} out of range")

    def set_zero_pair(self, slot: int, reading: int) -> None:
        """What a count register pair holding 0 lasts on the PWM module in
        slot: SIM_ZERO_PAIR_EMPTY (0 us, the default) or SIM_ZERO_PAIR_FULL
        (65,536 counts), from each channel's next period."""
        _check("ulvex_sim_pwm_set_zero_pair",
               self._lib.ulvex_sim_pwm_set_zero_pair(arg.integer("slot", slot, "int32"),
                                                     arg.integer("reading", reading, "int32")),
               f"no PWM module in slot {slot}, or reading {reading} not 0 or 1")

    def pwm_channel(self, slot: int, channel: int) -> PwmChannel:
        """What a PWM channel has latched."""
        raw = SimPwmChannel()
        _check("ulvex_sim_pwm_get_channel",
               self._lib.ulvex_sim_pwm_get_channel(arg.integer("slot", slot, "int32"),
                                                   arg.integer("channel", channel, "int32"),
                                                   ctypes.byref(raw)),
               f"no PWM module in slot {slot}, or channel {channel} out of range")
        return PwmChannel(raw.high_count, raw.low_count, raw.burst_count, raw.config,
                          raw.prescaler, bool(raw.enable), raw.count_mode, raw.starts)

    def pwm_masks(self, slot: int) -> PwmMasks:
        """The PWM module's selection, mask registers and sync counts."""
        raw = SimPwmMasks()
        _check("ulvex_sim_pwm_get_masks",
               self._lib.ulvex_sim_pwm_get_masks(arg.integer("slot", slot, "int32"),
                                                 ctypes.byref(raw)),
               f"no PWM module in slot {slot}")
        return PwmMasks(raw.selection, raw.sync_mask, raw.trigger1_mask, raw.trigger2_mask,
                        raw.sync_starts, raw.sync_stops)

    # ---- Encoder module ----

    LINE_FIRST = SIM_ENCODER_LINE_FIRST
    LINE_SECOND = SIM_ENCODER_LINE_SECOND
    LINE_INDEX = SIM_ENCODER_LINE_INDEX

    def _axis_call(self, name: str, slot: int, axis: int, *rest: object) -> None:
        _check(name, getattr(self._lib, name)(arg.integer("slot", slot, "int32"),
                                              arg.integer("axis", axis, "int32"), *rest),
               f"no encoder module in slot {slot}, or axis {axis} or a value out of range")

    def set_counter(self, slot: int, axis: int, count: int) -> None:
        """Sets an axis's counter (not its latch)."""
        self._axis_call("ulvex_sim_encoder_set_counter", slot, axis,
                        arg.integer("count", count, "uint32"))

    def counter(self, slot: int, axis: int) -> int:
        """An axis's counter as it is now (not the latch)."""
        count = ctypes.c_uint32()
        self._axis_call("ulvex_sim_encoder_get_counter", slot, axis, ctypes.byref(count))
        return count.value

    def set_lines(self, slot: int, axis: int, lines: int) -> None:
        """Drives an axis's lines: LINE_FIRST, LINE_SECOND, LINE_INDEX ORed."""
        self._axis_call("ulvex_sim_encoder_set_lines", slot, axis,
                        arg.integer("lines", lines, "uint8"))

    def set_index(self, slot: int, axis: int, level: int) -> None:
        """Drives an axis's index line to level (0 or 1)."""
        self._axis_call("ulvex_sim_encoder_set_index", slot, axis,
                        arg.integer("level", level, "int32"))

    def move(self, slot: int, axis: int, steps: int, steps_per_second: int) -> None:
        """Turns an axis by steps (negative: the other way) at a rate, as
        virtual time advances; steps 0 stops it."""
        self._axis_call("ulvex_sim_encoder_move", slot, axis,
                        arg.integer("steps", steps, "int32"),
                        arg.integer("steps_per_second", steps_per_second, "uint32"))

    def stick_lines(self, slot: int, axis: int, mask: int, levels: int) -> None:
        """Fault: the lines in mask are stuck at their bits in levels; mask
        0 frees them."""
        self._axis_call("ulvex_sim_encoder_stick_lines", slot, axis,
                        arg.integer("mask", mask, "uint8"), arg.integer("levels", levels, "uint8"))

    # ---- Trace ----

    def trace(self) -> list[Access]:
        """Every port access the trace keeps, oldest first."""
        entries = []
        raw = SimAccess()
        for index in range(self._lib.ulvex_sim_trace_size()):
            if self._lib.ulvex_sim_trace_get(index, ctypes.byref(raw)) == 0:
                entries.append(Access(AccessKind(raw.kind), raw.address, raw.value))
        return entries

    def trace_text(self) -> list[str]:
        """The trace in words, one line an entry ("slot 2 PWM W r15 start")."""
        lines = []
        for index in range(self._lib.ulvex_sim_trace_size()):
            size = self._lib.ulvex_sim_trace_format(index, None, 0) + 1
            buffer = ctypes.create_string_buffer(size)
            self._lib.ulvex_sim_trace_format(index, buffer, size)
            lines.append(buffer.value.decode("utf-8", "replace"))
        return lines

    def trace_read(self, cursor: int = 0, capacity: int = 4096) -> tuple[list[Access], int, int]:
        """The trace from entry number cursor on, read at one instant while
        other threads may make accesses: (entries, missed, next cursor), where
        missed counts the entries from cursor on the trace no longer keeps.
        Numbers run on from 0 at load across clears and resets; a cursor of
        2**64 - 1 reads from now on."""
        position = ctypes.c_uint64(arg.integer("cursor", cursor, "uint64"))
        missed = ctypes.c_uint64()
        buffer = (SimAccess * max(1, arg.integer("capacity", capacity, "size")))()
        got = self._lib.ulvex_sim_trace_read(ctypes.byref(position), buffer, capacity,
                                             ctypes.byref(missed))
        entries = [Access(AccessKind(raw.kind), raw.address, raw.value) for raw in buffer[:got]]
        return entries, missed.value, position.value

    def trace_clear(self) -> None:
        self._lib.ulvex_sim_trace_clear()

    def trace_set_capacity(self, capacity: int) -> None:
        """How many entries the trace keeps (at least 1); clears it."""
        self._lib.ulvex_sim_trace_set_capacity(arg.integer("capacity", capacity, "size"))

    def trace_dropped(self) -> int:
        """Entries dropped for room since the last clear."""
        return self._lib.ulvex_sim_trace_dropped()

    def trace_enable(self, on: bool) -> None:
        self._lib.ulvex_sim_trace_enable(1 if on else 0)

    def trace_settings(self) -> TraceSettings:
        """The trace's capacity, whether it records, its size and dropped count."""
        raw = SimTraceSettings()
        self._lib.ulvex_sim_trace_get_settings(ctypes.byref(raw))
        return TraceSettings(raw.capacity, bool(raw.enabled), raw.size, raw.dropped)

    def trace_write(self, path: PathLike) -> None:
        """Writes the trace in words to a new file at path."""
        _check("ulvex_sim_trace_write", self._lib.ulvex_sim_trace_write(os.fsencode(path)),
               f"cannot write {os.fspath(path)}")

    def trace_file_decode(self, path: PathLike, json: bool = False) -> list[str]:
        """Every access of a trace file (the simulator's or a trace proxy's)
        in words, or as JSON objects, one string each."""
        lines: list[str] = []

        def take(_context, line, size):
            lines.append(ctypes.string_at(line, size).decode("utf-8", "replace"))

        error = ctypes.create_string_buffer(512)
        if self._lib.ulvex_sim_trace_file_decode(os.fsencode(path), 1 if json else 0,
                                                 SimLineSink(take), None, error, 512) < 0:
            raise SimulatorError("ulvex_sim_trace_file_decode", error.value.decode())
        return lines

    def trace_replay(self, path: PathLike, vcd: Optional[PathLike] = None) -> ReplayReport:
        """Makes a trace file's accesses again on this backplane, with the
        modules it names, from the present time (ulvex_sim_trace_replay)."""
        raw = SimReplayReport()
        error = ctypes.create_string_buffer(512)
        if self._lib.ulvex_sim_trace_replay(os.fsencode(path),
                                            os.fsencode(vcd) if vcd is not None else None,
                                            ctypes.byref(raw), error, 512) != 0:
            raise SimulatorError("ulvex_sim_trace_replay", error.value.decode())
        first = ((raw.first_time_us, raw.first_sequence, raw.first_address, raw.first_recorded,
                  raw.first_model) if raw.differences else None)
        return ReplayReport(raw.records, raw.compared, raw.differences, raw.cut_short,
                            raw.start_us, tuple(Module(m) for m in raw.modules), first)

    # ---- Waveform file ----

    def vcd_open(self, path: PathLike) -> None:
        """Starts a VCD file with the signals of the modules placed so far."""
        if self._lib.ulvex_sim_vcd_open(os.fsencode(path)) != 0:
            flags, text = self.output_state()
            raise OutputError("ulvex_sim_vcd_open", flags,
                              text or f"cannot write {os.fspath(path)}")

    def vcd_close(self) -> None:
        """Closes the VCD file; raises OutputError if a write of it failed."""
        flags, text = self.output_state()
        self._lib.ulvex_sim_vcd_close()
        if flags & SIM_OUTPUT_VCD_FAILED:
            raise OutputError("ulvex_sim_vcd_close", flags, text)

    # ---- Record ----

    def record_start(self, capacity: int = 0) -> None:
        """Starts a new record of value changes (0: the default capacity)."""
        _check("ulvex_sim_record_start",
               self._lib.ulvex_sim_record_start(arg.integer("capacity", capacity, "size")),
               f"capacity {capacity} above the limit")

    def record_stop(self) -> None:
        self._lib.ulvex_sim_record_stop()

    def record_info(self) -> RecordInfo:
        raw = SimRecordInfo()
        self._lib.ulvex_sim_record_get_info(ctypes.byref(raw))
        return RecordInfo(raw.start_time, raw.first, raw.next, raw.dropped, raw.capacity,
                          bool(raw.recording))

    def changes(self, since: Optional[int] = None, sequence: int = 0,
                batch: int = 4096) -> list[Change]:
        """The kept entries of the record from time since (microseconds) or
        from sequence on, oldest first."""
        start = self._lib.ulvex_sim_record_seek(since) if since is not None else sequence
        out: list[Change] = []
        buffer = (SimChange * batch)()
        while True:
            got = self._lib.ulvex_sim_record_read(start, buffer, batch)
            for raw in buffer[:got]:
                out.append(Change(raw.sequence, raw.time, raw.slot, Signal(raw.signal), raw.index,
                                  raw.value, bool(raw.flags & SIM_CHANGE_INITIAL)))
            if got < batch:
                return out
            start = buffer[got - 1].sequence + 1

    @contextlib.contextmanager
    def recording(self, capacity: int = SIM_RECORD_DEFAULT_CAPACITY) -> Iterator[Recording]:
        """Records while the block runs; the Recording is filled in at its end:

            with sim.recording() as rec:
                sim.advance(10_000)
            rec.plot("timing.svg")
        """
        self.record_start(capacity)
        result = Recording(start=self.now, end=self.now)
        try:
            yield result
        finally:
            self.record_stop()
            result.end = self.now
            result.changes = self.changes()
            result.dropped = self.record_info().dropped

    def record_span(self, us: int, capacity: int = SIM_RECORD_DEFAULT_CAPACITY) -> Recording:
        """Records us microseconds of virtual time from now."""
        with self.recording(capacity) as result:
            self.advance(us)
        return result
