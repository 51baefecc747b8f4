"""Timing diagrams of a Recording, drawn with matplotlib (an optional
dependency: Debian's python3-matplotlib, or pip's matplotlib)."""
from __future__ import annotations

from typing import Optional, Protocol, Sequence

from ._arguments import PathLike, to_signed
from ._constants import Signal
from ._signals import signal_name


class Recorded(Protocol):
    """What a diagram reads of a recording (simulator.Recording): its span,
    its signals and each one's values over time."""

    start: int
    end: int

    def signals(self) -> list[tuple[int, Signal, int]]: ...

    def waveform(self, slot: int, signal: Signal, index: int = 0) -> list[tuple[int, int]]: ...

_TIME_UNITS = {"us": 1, "ms": 1000, "s": 1_000_000}
_LABEL_UNITS = {"us": "µs", "ms": "ms", "s": "s"}


def _steps(points: list[tuple[int, int]], start: int,
           end: int) -> tuple[list[int], list[int]]:
    """Where a signal steps between start and end, as x and y lists for a
    step plot (where="post"): two points in one microsecond (a start value
    and the change that ends its instant) stay two steps."""
    before = [p for p in points if p[0] <= start]
    inside = [p for p in points if start < p[0] <= end]
    first = [(start, before[-1][1])] if before else []
    window = first + inside
    if not window:
        return [], []
    xs = [t for t, _ in window] + [end]
    ys = [v for _, v in window] + [window[-1][1]]
    return xs, ys


def draw_timing_diagram(recording: Recorded, path: PathLike,
                        signals: Optional[Sequence[tuple]] = None, title: Optional[str] = None,
                        time_unit: str = "ms", start: Optional[int] = None,
                        end: Optional[int] = None) -> None:
    """Draws one row a signal, top to bottom, over the recording's span (or
    start to end, in microseconds), and saves the figure to path (the
    format follows its extension)."""
    try:
        import matplotlib
    except ImportError as error:
        raise ImportError("a timing diagram needs matplotlib (Debian: apt-get install "
                          "python3-matplotlib)") from error
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    if time_unit not in _TIME_UNITS:
        raise ValueError(f"time_unit must be one of {', '.join(_TIME_UNITS)}")
    rows = [tuple(s) for s in (signals if signals is not None else recording.signals())]
    rows = [(slot, Signal(signal), index) for slot, signal, index in rows]
    if not rows:
        raise ValueError("the recording holds no signal")
    scale = _TIME_UNITS[time_unit]
    start = recording.start if start is None else start
    end = recording.end if end is None else end
    if not start < end:
        raise ValueError(f"the span to draw, {start} to {end} us, is empty")
    heights = [2 if signal == Signal.ENCODER_COUNT else 1 for _, signal, _ in rows]
    figure, axes = plt.subplots(len(rows), 1, sharex=True, squeeze=False,
                                figsize=(10, 0.55 * sum(heights) + 1.2),
                                gridspec_kw={"height_ratios": heights})
    for axis, (slot, signal, index) in zip(axes[:, 0], rows):
        points = recording.waveform(slot, signal, index)
        name = signal_name(slot, signal, index).split(".", 1)[1]
        axis.set_ylabel(name, rotation=0, ha="right", va="center", fontsize=8)
        axis.set_yticks([])
        for side in ("top", "right", "left"):
            axis.spines[side].set_visible(False)
        xs, ys = _steps(points, start, end)
        if not xs:
            continue
        xs_scaled = [x / scale for x in xs]
        if signal == Signal.ENCODER_COUNT:
            # A counter is drawn as its value over time, read signed (a
            # move back from 0 goes below 0), its lowest and highest values
            # marked.
            ys = [to_signed(y) for y in ys]
            axis.step(xs_scaled, ys, where="post", color="tab:orange", linewidth=1)
            axis.set_yticks(sorted({min(ys), max(ys)}))
            axis.tick_params(axis="y", labelsize=7)
            axis.spines["left"].set_visible(True)
        else:
            axis.step(xs_scaled, ys, where="post", color="tab:blue", linewidth=1)
            axis.fill_between(xs_scaled, ys, step="post", alpha=0.15, color="tab:blue")
            axis.set_ylim(-0.2, 1.3)
    last = axes[-1, 0]
    last.set_xlim(start / scale, end / scale)
    last.set_xlabel(f"virtual time ({_LABEL_UNITS[time_unit]})")
    if title:
        figure.suptitle(title)
    figure.tight_layout()
    # No creation date in an SVG, so the same recording gives the same file.
    metadata = {"Date": None} if str(path).lower().endswith(".svg") else None
    figure.savefig(path, metadata=metadata)
    plt.close(figure)
