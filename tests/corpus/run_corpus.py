"""Runs every drawing of the corpus through kalvenor_cli and compares what happens with the
expectation tables (corpus_tables.py).

Usage: run_corpus.py --cli PROGRAM --corpus FOLDER --expected FILE [--jobs N] [--update]
                     [DRAWING ...]

Each drawing (DRAWING names one as "dwg/name.dwg" or "dxf/name.dxf"; all of them when none is
named) is copied into a fresh folder and driven through one console session (run_session): the
import, its saves as DXF, KVBIN and DWG, and each of them opened and saved again. ezdxf then
reads the source (a DWG's twin DXF) and the DXF saves: the first save's audit and entity count,
what the source and the saves hold by kind, and whether a second save equals the first (b.dxf
against a.dxf; b.kvbin against a.kvbin and b.dwg against a.dwg, both named by the DXF saved
from the file opened again against a.dxf where that shows the difference). Every step has a
time limit and the session a peak resident size limit. A crash, a sanitizer report, a time-out
or a peak over the limit fails the run whatever the expectations say; otherwise the run fails
when a drawing's rows differ from its expected rows. --update writes the rows found instead
(only the named drawings' rows when some are named) and fails only on the hard failures.

Exit codes: 0 as expected (or updated), 1 failures or differences, 2 bad arguments.
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROMPT = b"Command: "
# Limits of one session step, in seconds; sanitized builds on a loaded machine are slow.
STEP_SECONDS = {"start": 30, "import": 150, "save_dxf": 90, "save_kvbin": 90, "load": 90,
                "save_again": 90, "quit": 30}
READBACK_SECONDS = 120
# A drawing of a few megabytes has no business holding more than this.
PEAK_LIMIT_KIB = 1 << 20
POLL_SECONDS = 0.05
SANITIZER_REPORT = re.compile(
    rb"(ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:|UndefinedBehaviorSanitizer)")
HERE = pathlib.Path(__file__).resolve().parent
READBACK = HERE / "ezdxf_readback.py"
PYTHON = "/usr/bin/python3"
# The folder of a session's own saves, apart from the source whatever its name, and the DXF files
# saved there, in the order ezdxf reads them back: the first is audited.
SAVED = "saved"
SAVED_DXF = ("a.dxf", "b.dxf", "k.dxf", "d.dxf")

sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # no cache folder in the source tree
import corpus_tables  # noqa: E402
import dxf_contents  # noqa: E402


class HardFailure(Exception):
    """A crash, a time-out or a peak over the limit: the session is over."""


# Memory figures that a bridge failure reports change from run to run.
MEMORY_FIGURE = re.compile(r"=\d+(\.\d+)?GiB")


def clean_text(data, work):
    text = data.decode("utf-8", errors="replace") if isinstance(data, bytes) else data
    text = MEMORY_FIGURE.sub("=<n>GiB", text.replace(str(work), "<work>"))
    return text.replace("\t", " ").replace("\r", "").strip()


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status", "rb") as status:
            for line in status:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


class Session:
    """One kalvenor_cli process in its own folder and process group, fed one line at a time."""

    def __init__(self, cli, work, env):
        self.work = work
        self.stderr_path = work / "stderr.txt"
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([cli], cwd=work, env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=stderr,
                                            start_new_session=True)
        self.pending = b""
        self.peak = 0
        self.status = None

    def command(self, line, step):
        try:
            self.process.stdin.write(line.encode("utf-8") + b"\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            self.fail_ended(step)
        return self.read_answer(step)

    def read_answer(self, step):
        deadline = time.monotonic() + STEP_SECONDS[step]
        out = self.process.stdout.fileno()
        while not (self.pending.endswith(b"\n" + PROMPT) or self.pending == PROMPT):
            self.check_peak(step)
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise HardFailure(f"time-out: {step} took over {STEP_SECONDS[step]} s")
            ready, _, _ = select.select([out], [], [], min(left, POLL_SECONDS))
            if not ready:
                continue
            chunk = os.read(out, 1 << 16)
            if not chunk:
                self.fail_ended(step)
            self.pending += chunk
        self.check_peak(step)
        answer = self.pending[: -len(PROMPT)]
        self.pending = b""
        return clean_text(answer, self.work).splitlines()

    def check_peak(self, step):
        self.peak = max(self.peak, peak_kib(self.process.pid))
        if self.peak > PEAK_LIMIT_KIB:
            self.kill()
            raise HardFailure(f"memory: {step} peaked at {self.peak // 1024} MiB")

    def quit(self):
        try:
            self.process.stdin.write(b"QUIT\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass  # the exit status tells why
        self.wait(STEP_SECONDS["quit"])
        if self.status is None:
            self.kill()
            raise HardFailure(f"time-out: quit took over {STEP_SECONDS['quit']} s")
        if self.peak > PEAK_LIMIT_KIB:
            raise HardFailure(f"memory: the session peaked at {self.peak // 1024} MiB")
        if self.status != 0:
            raise HardFailure(f"crash: {describe_status(self.status)}")
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        raise HardFailure("the session left processes running after QUIT")

    def wait(self, seconds):
        # wait4 reports the peak of the whole tree: the session's children ended inside it.
        deadline = time.monotonic() + seconds
        while self.status is None:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
                self.process.returncode = os.waitstatus_to_exitcode(status)
                self.peak = max(self.peak, usage.ru_maxrss)
                return
            if time.monotonic() >= deadline:
                return
            time.sleep(POLL_SECONDS / 5)

    def close(self):
        if self.status is None:
            self.kill()
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.process.stdout.close()

    def fail_ended(self, step):
        self.wait(STEP_SECONDS["quit"])
        if self.status is None:
            self.kill()
            raise HardFailure(f"crash: output closed during {step}")
        raise HardFailure(f"crash during {step}: {describe_status(self.status)}")

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.wait(STEP_SECONDS["quit"])

    def sanitizer_report(self):
        data = self.stderr_path.read_bytes()
        found = SANITIZER_REPORT.search(data)
        if not found:
            return None
        start = data.rfind(b"\n", 0, found.start()) + 1
        return clean_text(b"\n".join(data[start:].splitlines()[:4]), self.work)


def describe_status(status):
    if os.WIFSIGNALED(status):
        return f"signal {signal.Signals(os.WTERMSIG(status)).name}"
    return f"exit code {os.waitstatus_to_exitcode(status)}"


def first_error(answer):
    for line in answer:
        if line.startswith("Error: "):
            return line[len("Error: "):]
    return "unexpected answer: " + (" | ".join(answer) or "(none)")


def run_bounded(argv, cwd, seconds, step):
    """Runs argv to its end under the time and peak limits: (exit code, output, errors)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=err, start_new_session=True)
        deadline = time.monotonic() + seconds
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() >= deadline:
                os.killpg(process.pid, signal.SIGKILL)
                os.wait4(process.pid, 0)
                process.returncode = -signal.SIGKILL
                raise HardFailure(f"time-out: {step} took over {seconds} s")
            time.sleep(POLL_SECONDS / 5)
        process.returncode = os.waitstatus_to_exitcode(status)
        if usage.ru_maxrss > PEAK_LIMIT_KIB:
            raise HardFailure(f"memory: {step} peaked at {usage.ru_maxrss // 1024} MiB")
        out.seek(0)
        err.seek(0)
        return process.returncode, out.read(), err.read()


def readback(work, source, saved):
    """ezdxf's reading of the source (a path or None) and of the saved files (names in work that
    exist): (source result or None, {name: result})."""
    present = [name for name in saved if (work / SAVED / name).is_file()]
    argv = [PYTHON, str(READBACK)]
    if source is not None:
        argv += ["--source", str(source)]
    if len(argv) == 2 and not present:
        return None, {}
    code, output, errors = run_bounded(argv + [f"{SAVED}/{name}" for name in present], work,
                                       READBACK_SECONDS, "ezdxf")
    if code == 3:
        raise HardFailure("ezdxf is not installed (Debian's python3-ezdxf)")
    if code != 0:
        raise HardFailure("ezdxf readback failed: " + clean_text(errors, work)[-400:])
    found = json.loads(output)
    return found["source"], dict(zip(present, found["saved"]))


def readback_column(found, work, entities):
    if found is None:
        return "-"
    if "unreadable" in found:
        return "unreadable: " + clean_text(found["unreadable"], work)
    parts = []
    if found["error_count"]:
        messages = " | ".join(clean_text(m, work) for m in found["errors"])
        parts.append(f"{found['error_count']} audit errors: {messages}")
    if str(found["entities"]) != entities:
        parts.append(f"reads {found['entities']} entities")
    return "; ".join(parts) or "clean"


def counted(found):
    """{(space, kind): count} of a readback result; None when there is nothing to count."""
    if found is None or "contents" not in found:
        return None
    return dxf_contents.kind_rows(found["contents"])


def again_column(step, first, second, work):
    """A second save against the first: the step that failed on the way, the first difference
    ezdxf sees, or "same"."""
    if step != "saved":
        return step
    if first is None or "contents" not in first:
        return "-"
    if second is None:
        return "second save missing"
    if "unreadable" in second:
        return "second save unreadable: " + clean_text(second["unreadable"], work)
    difference = dxf_contents.first_difference(first["contents"], second["contents"])
    return "same" if difference is None else clean_text(difference, work)


def bytes_again_column(step, work, names, first_dxf, second_dxf):
    """A file saved again after it was opened against the first save (names, in the saved
    folder), named by the first difference of the DXF saves before and after the opening when
    there is one."""
    if step != "saved":
        return step
    first, second = ((work / SAVED / name).read_bytes() for name in names)
    if first == second:
        return "same"
    if first_dxf is not None and "contents" in first_dxf:
        as_dxf = again_column("saved", first_dxf, second_dxf, work)
        if as_dxf != "same":
            return "as DXF: " + as_dxf
    offset = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b),
                  min(len(first), len(second)))
    return f"bytes differ from offset {offset} ({len(first)} -> {len(second)} bytes)"


def saved_answer(answer):
    return "saved" if answer == ["Saved."] else first_error(answer)


def save_step(session, command, done):
    """A second save: "saved" when it answered done."""
    answer = session.command(command, "save_again")
    return "saved" if answer == [done] else "save: " + first_error(answer)


def reopen_step(session, command):
    """None once the saved file opened again, else the step that failed."""
    answer = session.command(command, "import")
    return None if answer and answer[0].startswith("Imported ") else "reopen: " + first_error(
        answer)


def run_session(session, source, dwg, row):
    """The console steps: import; SAVE a.dxf, a.kvbin and EXPORTDWG a.dwg; then each saved file
    opened and saved again beside it: a.kvbin as b.kvbin (and as k.dxf), a.dwg as b.dwg (and as
    d.dxf), a.dxf as b.dxf. Fills the row's console columns and returns the steps of the second
    saves."""
    steps = {"dxf_again": "-", "kvbin_again": "-", "dwg_again": "-"}
    session.read_answer("start")
    command = "IMPORTDWG" if dwg else "IMPORTDXF"
    answer = session.command(f'{command} "{source}"', "import")
    row["warnings"] = str(sum(line.startswith("Warning: ") for line in answer))
    imported = bool(answer) and answer[0].startswith("Imported ")
    row["import"] = "imported" if imported else first_error(answer)
    if not imported:
        return steps
    row["save_dxf"] = saved_answer(session.command(f"SAVE {SAVED}/a.dxf", "save_dxf"))
    kvbin_saved = session.command(f"SAVE {SAVED}/a.kvbin", "save_kvbin") == ["Saved."]
    answer = session.command(f'EXPORTDWG "{SAVED}/a.dwg"', "save_dxf")
    dwg_saved = answer == [f"DWG exported: {SAVED}/a.dwg"]
    if not dwg_saved:
        steps["dwg_again"] = "export: " + first_error(answer)
    if kvbin_saved:
        answer = session.command(f"LOAD {SAVED}/a.kvbin", "load")
        loaded = re.fullmatch(r"Loaded (\d+) model-space entities\.", answer[0] if answer else "")
        if loaded:
            row["entities"] = loaded.group(1)
            row["kvbin"] = "saved, loaded"
            steps["kvbin_again"] = save_step(session, f"SAVE {SAVED}/b.kvbin", "Saved.")
            session.command(f"SAVE {SAVED}/k.dxf", "save_dxf")
        else:
            row["kvbin"] = "load: " + first_error(answer)
    else:
        row["kvbin"] = "save: " + first_error(answer)
    if dwg_saved:
        steps["dwg_again"] = reopen_step(session, f'IMPORTDWG "{SAVED}/a.dwg"')
        if steps["dwg_again"] is None:
            session.command(f"SAVE {SAVED}/d.dxf", "save_dxf")
            steps["dwg_again"] = save_step(session, f'EXPORTDWG "{SAVED}/b.dwg"',
                                           f"DWG exported: {SAVED}/b.dwg")
    if row["save_dxf"] == "saved":
        steps["dxf_again"] = reopen_step(session, f'IMPORTDXF "{SAVED}/a.dxf"') or save_step(
            session, f"SAVE {SAVED}/b.dxf", "Saved.")
    return steps


def compare_saves(row, steps, work, source_read, saved_read, twin):
    """The ezdxf columns of the row and its kind rows."""
    first = saved_read.get("a.dxf")
    row["ezdxf"] = readback_column(first, work, row["entities"])
    row["dxf_again"] = again_column(steps["dxf_again"], first, saved_read.get("b.dxf"), work)
    row["kvbin_again"] = bytes_again_column(steps["kvbin_again"], work, ("a.kvbin", "b.kvbin"),
                                            first, saved_read.get("k.dxf"))
    row["dwg_again"] = bytes_again_column(steps["dwg_again"], work, ("a.dwg", "b.dwg"), first,
                                          saved_read.get("d.dxf"))
    kinds = corpus_tables.kind_rows(row["drawing"], {
        "source": counted(source_read), "import": counted(first),
        "reimport": counted(saved_read.get("b.dxf"))})
    row["kinds"] = corpus_tables.kinds_summary(kinds, f"twin {twin}" if twin else "")
    return kinds


def run_drawing(cli, corpus, name, scratch):
    """The row of one drawing, its kind rows, the hard failure that ended its session (or None)
    and the session's peak resident size in KiB."""
    work = pathlib.Path(tempfile.mkdtemp(dir=scratch))
    source = work / pathlib.Path(name).name
    shutil.copyfile(corpus / name, source)
    home = work / "home"
    home.mkdir()
    (work / SAVED).mkdir()
    env = dict(os.environ, HOME=str(home), TMPDIR=str(work))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    row = {column: "-" for column in corpus_tables.COLUMNS}
    row["drawing"] = name
    kinds = {}
    session = None
    failure = None
    dwg = name.lower().endswith(".dwg")
    twin = corpus_tables.twin_of(corpus, name)
    try:
        session = Session(cli, work, env)
        steps = run_session(session, source, dwg, row)
        session.quit()
        source_read, saved_read = readback(
            work, corpus / twin if twin else (None if dwg else source), SAVED_DXF)
        kinds = compare_saves(row, steps, work, source_read, saved_read, twin)
    except HardFailure as ended:
        failure = str(ended)
    finally:
        if session is not None:
            session.close()
    # A sanitizer's report says more than the exit code it caused.
    report = session.sanitizer_report() if session is not None else None
    if report:
        failure = "sanitizer report: " + report
    if failure is None:
        shutil.rmtree(work, ignore_errors=True)
    else:
        failure += f" (files kept in {work})"
    return row, kinds, failure, session.peak if session is not None else 0


def corpus_drawings(corpus):
    names = []
    for folder in ("dwg", "dxf"):
        for entry in sorted((corpus / folder).iterdir()):
            if entry.is_file():
                names.append(f"{folder}/{entry.name}")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", required=True, type=pathlib.Path)
    parser.add_argument("--expected", required=True, type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("drawings", nargs="*")
    args = parser.parse_args()
    started = time.monotonic()
    every = corpus_drawings(args.corpus)
    unknown = [name for name in args.drawings if name not in every]
    if unknown:
        print("not in the corpus: " + ", ".join(unknown), file=sys.stderr)
        return 2
    names = args.drawings or every
    # The largest drawings first, so that no long run starts last.
    names = sorted(names, key=lambda name: -(args.corpus / name).stat().st_size)
    found = {}
    found_kinds = {}
    failures = []
    peak = (0, "")
    with tempfile.TemporaryDirectory(prefix="kv-corpus-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            runs = {pool.submit(run_drawing, args.cli, args.corpus, name, scratch): name
                    for name in names}
            for run in concurrent.futures.as_completed(runs):
                row, kinds, failure, session_peak = run.result()
                found[row["drawing"]] = row
                found_kinds[row["drawing"]] = kinds
                peak = max(peak, (session_peak, row["drawing"]))
                if failure:
                    failures.append(f"{row['drawing']}: {failure}")
                    print(f"FAILED {row['drawing']}: {failure}", flush=True)
        # Folders of failed sessions stay for a look; the rest of the scratch folder goes.
        kept = pathlib.Path(tempfile.mkdtemp(prefix="kv-corpus-failed-"))
        for entry in pathlib.Path(scratch).iterdir():
            shutil.move(str(entry), kept)
        if not any(kept.iterdir()):
            kept.rmdir()
    failures = [failure.replace(scratch, str(kept)) for failure in failures]

    expected, expected_kinds = corpus_tables.read_rows(args.expected)

    def changes(name):
        return corpus_tables.differences(name, expected.get(name), found[name],
                                         expected_kinds.get(name, {}), found_kinds[name])

    changed = []
    for name in sorted(found):
        changed += changes(name)
    if not args.drawings:
        changed += [f"{name}: expected row, but the drawing is not in the corpus"
                    for name in sorted(set(expected) - set(found))]
    if args.update:
        rows = dict(expected) if args.drawings else {}
        rows.update(found)
        kinds = dict(expected_kinds) if args.drawings else {}
        kinds.update(found_kinds)
        corpus_tables.write_rows(args.expected, rows, kinds)
        print(f"{args.expected}: {sum(1 for name in found if changes(name))} rows changed")
    else:
        for line in changed:
            print("DIFFERS " + line)

    rows = found.values()
    summary = (f"corpus check: {len(found)} drawings, "
               f"{sum(r['import'] == 'imported' for r in rows)} imported, "
               f"{sum(r['save_dxf'] == 'saved' for r in rows)} saved as DXF, "
               f"{sum(r['ezdxf'] == 'clean' for r in rows)} read back clean by ezdxf, "
               f"{sum(r['kinds'] == 'same' for r in rows)} with the source's kinds, "
               f"{sum(r['dxf_again'] == 'same' for r in rows)} saved again as DXF alike, "
               f"{sum(r['kvbin_again'] == 'same' for r in rows)} as KVBIN, "
               f"{sum(r['dwg_again'] == 'same' for r in rows)} as DWG; "
               f"{len(failures)} failed, {0 if args.update else len(changed)} differ; "
               f"highest peak {peak[0] // 1024} MiB ({peak[1]}); "
               f"{time.monotonic() - started:.0f} s")
    print(summary)
    for failure in sorted(failures):
        print("FAILED " + failure)
    return 1 if failures or (changed and not args.update) else 0


if __name__ == "__main__":
    sys.exit(main())
