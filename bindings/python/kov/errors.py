"""Failing statuses as exceptions, with the names and texts of the helper
library."""
from __future__ import annotations

from typing import Optional, Union

from ._constants import Library, OstrinStatus, VarnelStatus
from ._native import natives
# The simulated backplane's exceptions, also named here beside the drivers'.
from ._sim_errors import ConfigError, NoSimulator, OutputError, SimulatorError


def _decode(raw: Optional[bytes]) -> str:
    return raw.decode("ascii", "replace") if raw is not None else ""


def status_text(library: Library, status: int) -> tuple[str, str]:
    """The name and meaning of status in library, as the helper library
    gives them ("ERR_SLOT", "slot number out of range")."""
    text = natives.helpers().kov_status_text_of(int(library), status)
    return _decode(text.name), _decode(text.meaning)


def export_status_text(export: str, status: int) -> tuple[str, str]:
    """The name and meaning of status as export answers it: for the three
    PWM exports whose -1 is an answer of their own, that answer
    ("START_FAILED", ...), else as status_text."""
    text = natives.helpers().kov_export_status_text(export.encode("ascii"), status)
    return _decode(text.name), _decode(text.meaning)


class KovError(Exception):
    """A driver export answered a failing status.

    status   the number the export returned (negative)
    code     the same as a VarnelStatus or OstrinStatus member (an int
             when the library has no such status)
    name     its name as the helper library gives it for this export
             ("ERR_CHANNEL", or "START_FAILED" for kov_Varnel_PWMStart's -1)
    text     its meaning, one line
    function the export's C name
    """

    def __init__(self, function: str, status: int, name: str, text: str,
                 code: Union[VarnelStatus, OstrinStatus, int]) -> None:
        super().__init__(f"{function}: {status} {name}: {text}")
        self.function = function
        self.status = status
        self.name = name
        self.text = text
        self.code = code


class VarnelError(KovError):
    """A failing status of the PWM driver kov_Varnel."""


class OstrinError(KovError):
    """A failing status of the encoder driver kov_Ostrin."""


def _code(enum_type: type, status: int) -> Union[VarnelStatus, OstrinStatus, int]:
    try:
        return enum_type(status)
    except ValueError:
        return status


def varnel_error(function: str, status: int, own_answer: bool = True) -> VarnelError:
    """The exception for status of PWM export function. own_answer False
    takes a -1 as ERR_MODULE_ID even for an export with an answer of its
    own (GetHardwareTrigChannel's -1 that left the mode untouched)."""
    if own_answer:
        name, text = export_status_text(function, status)
    else:
        name, text = status_text(Library.VARNEL, status)
    return VarnelError(function, status, name, text, _code(VarnelStatus, status))


def ostrin_error(function: str, status: int) -> OstrinError:
    name, text = export_status_text(function, status)
    return OstrinError(function, status, name, text, _code(OstrinStatus, status))
