"""python -m kov: the timing planner, the status texts and where the
libraries are, from the command line. Exit codes: 0 done, 1 a plan the
driver would refuse, 2 bad arguments, 3 a library not found."""
from __future__ import annotations

import argparse
import sys
from typing import Optional, Sequence

from . import Library, LibraryNotFound, OstrinStatus, VarnelStatus
from . import planner
from .errors import export_status_text, status_text

# form: (planner, operand type, operand names, the export it plans for)
_FORMS = {
    "duty": (planner.plan_duty, int, ("HZ", "PERCENT"), "kov_Varnel_SetPWMDuty"),
    "duty-deci": (planner.plan_duty_deci, int, ("TENTHS_HZ", "TENTHS_PERCENT"),
                  "kov_Varnel_SetPWMDutyDeci"),
    "duty-float": (planner.plan_duty_float, float, ("HZ", "PERCENT"),
                   "kov_Varnel_SetPWMDutyFloat"),
    "count": (planner.plan_duty_count, int, ("HIGH_US", "LOW_US"), "kov_Varnel_SetPWMDutyCount"),
}


def _print_plan(plan: planner.Plan) -> None:
    if not plan.ok:
        print(f"status: {int(plan.status)} {plan.status.name}")
        return
    print(f"prescaler: {plan.prescaler} ({plan.count_us} us per count)")
    print(f"high: {plan.high_count} counts = {plan.high_count * plan.count_us} us")
    print(f"low: {plan.low_count} counts = {plan.low_count * plan.count_us} us")
    print(f"period: {plan.achieved_period_us} us")
    print(f"frequency: {plan.achieved_frequency_hz:g} Hz (requested "
          f"{plan.requested_frequency_hz:g} Hz, error {plan.frequency_error_hz:g} Hz = "
          f"{plan.frequency_error_percent:g} %)")
    print(f"duty: {plan.achieved_duty_percent:g} % (requested {plan.requested_duty_percent:g} %, "
          f"error {plan.duty_error_percent:g} points)")
    print("status: 0 OK")


def _plan(args: argparse.Namespace) -> int:
    function, kind, _, _ = _FORMS[args.form]
    try:
        values = [kind(v) for v in args.values]
        plan = function(*values)
    except ValueError as error:
        print(f"python -m kov plan: {error}", file=sys.stderr)
        return 2
    _print_plan(plan)
    return 0 if plan.ok else 1


def _status(args: argparse.Namespace) -> int:
    if args.export is not None and not args.export.startswith(("kov_Varnel_", "kov_Ostrin_")):
        print("python -m kov status: --export names a driver export (kov_Varnel_... or "
              "kov_Ostrin_...)", file=sys.stderr)
        return 2
    libraries = [Library.VARNEL, Library.OSTRIN]
    if args.library is not None:
        libraries = [Library[args.library.upper()]]
    elif args.export is not None:
        libraries = [Library.OSTRIN if args.export.startswith("kov_Ostrin_") else Library.VARNEL]
    for library in libraries:
        known = [int(s) for s in (VarnelStatus if library == Library.VARNEL else OstrinStatus)]
        for status in (args.statuses or sorted(known, reverse=True)):
            if args.export is not None:
                name, text = export_status_text(args.export, status)
            else:
                name, text = status_text(library, status)
            print(f"{library.name.lower()} {status} {name}: {text}")
    return 0


def _libraries(_: argparse.Namespace) -> int:
    from . import Ostrin, Varnel, library_paths
    from ._native import natives
    natives.helpers()
    print(f"kov_Varnel version 0x{Varnel.lib_version():04X}, {Varnel.lib_date()}")
    print(f"kov_Ostrin version 0x{Ostrin.lib_version():04X}, {Ostrin.lib_date()}")
    for base, path in library_paths().items():
        print(f"{base}: {path}")
    return 0


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python -m kov", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    plan = commands.add_parser("plan", help="what a timing request becomes, without a module")
    forms = plan.add_subparsers(dest="form", required=True)
    for form, (_, _, names, export) in _FORMS.items():
        sub = forms.add_parser(form, help=f"as {export} would set a channel")
        sub.add_argument("values", nargs=2, metavar=names)
    status = commands.add_parser("status", help="names and meanings of the statuses")
    status.add_argument("statuses", nargs="*", type=int, metavar="STATUS")
    status.add_argument("--library", choices=["varnel", "ostrin"])
    status.add_argument("--export", metavar="NAME",
                        help="as this export answers (its own -1 answers included)")
    commands.add_parser("libraries", help="the libraries' versions and where they were found")
    return parser


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _parser().parse_args(argv)
    handler = {"plan": _plan, "status": _status, "libraries": _libraries}[args.command]
    try:
        return handler(args)
    except LibraryNotFound as error:
        print(f"python -m kov: {error}", file=sys.stderr)
        return 3


if __name__ == "__main__":
    sys.exit(main())
