"""Runs every drawing of the corpus through kalvenor_cli and compares what happens with the
expectations file.

Usage: run_corpus.py --cli PROGRAM --corpus FOLDER --expected FILE [--jobs N] [--update]
                     [DRAWING ...]

Each drawing (DRAWING names one as "dwg/name.dwg" or "dxf/name.dxf"; all of them when none is
named) is copied into a fresh folder and driven through one console session: IMPORTDWG or
IMPORTDXF, SAVE .dxf, SAVE .kvbin, LOAD; ezdxf then reads the saved DXF back. Every step has a
time limit and the session a peak resident size limit. A crash, a sanitizer report, a time-out
or a peak over the limit fails the run whatever the expectations say; otherwise the run fails
when a drawing's row differs from its expected row. --update writes the rows found instead (only
the named drawings' rows when some are named) and fails only on the hard failures.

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

COLUMNS = ("drawing", "import", "entities", "save_dxf", "kvbin", "ezdxf")
PROMPT = b"Command: "
# Limits of one session step, in seconds; sanitized builds on a loaded machine are slow.
STEP_SECONDS = {"start": 30, "import": 150, "save_dxf": 90, "save_kvbin": 90, "load": 90,
                "quit": 30}
READBACK_SECONDS = 120
# A drawing of a few megabytes has no business holding more than this.
PEAK_LIMIT_KIB = 1 << 20
POLL_SECONDS = 0.05
SANITIZER_REPORT = re.compile(
    rb"(ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:|UndefinedBehaviorSanitizer)")
HERE = pathlib.Path(__file__).resolve().parent
READBACK = HERE / "ezdxf_readback.py"
PYTHON = "/usr/bin/python3"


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


def readback(dxf, work, entities):
    code, output, errors = run_bounded([PYTHON, str(READBACK), str(dxf)], work, READBACK_SECONDS,
                                       "ezdxf")
    if code == 3:
        raise HardFailure("ezdxf is not installed (Debian's python3-ezdxf)")
    if code != 0:
        raise HardFailure("ezdxf readback failed: " + clean_text(errors, work)[-400:])
    found = json.loads(output)
    if "unreadable" in found:
        return "unreadable: " + clean_text(found["unreadable"], work)
    parts = []
    if found["error_count"]:
        messages = " | ".join(clean_text(m, work) for m in found["errors"])
        parts.append(f"{found['error_count']} audit errors: {messages}")
    if str(found["entities"]) != entities:
        parts.append(f"reads {found['entities']} entities")
    return "; ".join(parts) or "clean"


def run_drawing(cli, corpus, name, scratch):
    """The row of one drawing, the hard failure that ended its session (or None) and the
    session's peak resident size in KiB."""
    work = pathlib.Path(tempfile.mkdtemp(dir=scratch))
    source = work / pathlib.Path(name).name
    shutil.copyfile(corpus / name, source)
    home = work / "home"
    home.mkdir()
    env = dict(os.environ, HOME=str(home), TMPDIR=str(work))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    row = {"drawing": name, "import": "-", "entities": "-", "save_dxf": "-", "kvbin": "-",
           "ezdxf": "-"}
    session = None
    failure = None
    try:
        session = Session(cli, work, env)
        session.read_answer("start")
        command = "IMPORTDWG" if name.lower().endswith(".dwg") else "IMPORTDXF"
        answer = session.command(f'{command} "{source}"', "import")
        imported = bool(answer) and answer[0].startswith("Imported ")
        row["import"] = "imported" if imported else first_error(answer)
        if imported:
            answer = session.command("SAVE out.dxf", "save_dxf")
            row["save_dxf"] = "saved" if answer == ["Saved."] else first_error(answer)
            answer = session.command("SAVE out.kvbin", "save_kvbin")
            if answer == ["Saved."]:
                answer = session.command("LOAD out.kvbin", "load")
                loaded = re.fullmatch(r"Loaded (\d+) model-space entities\.", answer[0] if answer else "")
                if loaded:
                    row["entities"] = loaded.group(1)
                    row["kvbin"] = "saved, loaded"
                else:
                    row["kvbin"] = "load: " + first_error(answer)
            else:
                row["kvbin"] = "save: " + first_error(answer)
        session.quit()
        if row["save_dxf"] == "saved":
            row["ezdxf"] = readback(work / "out.dxf", work, row["entities"])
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
    return row, failure, session.peak if session is not None else 0


def read_rows(path):
    rows = {}
    if not path.exists():
        return rows
    lines = path.read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        values = line.split("\t")
        if len(values) == len(COLUMNS):
            rows[values[0]] = dict(zip(COLUMNS, values))
    return rows


def write_rows(path, rows):
    lines = ["\t".join(COLUMNS)]
    for name in sorted(rows):
        lines.append("\t".join(rows[name][column] for column in COLUMNS))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def corpus_drawings(corpus):
    names = []
    for folder in ("dwg", "dxf"):
        for entry in sorted((corpus / folder).iterdir()):
            if entry.is_file():
                names.append(f"{folder}/{entry.name}")
    return names


def differences(name, expected, found):
    if expected is None:
        return [f"{name}: no expected row; found {found}"]
    return [f"{name}: {column}: expected '{expected[column]}', found '{found[column]}'"
            for column in COLUMNS[1:] if expected[column] != found[column]]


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
    failures = []
    peak = (0, "")
    with tempfile.TemporaryDirectory(prefix="kv-corpus-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            runs = {pool.submit(run_drawing, args.cli, args.corpus, name, scratch): name
                    for name in names}
            for run in concurrent.futures.as_completed(runs):
                row, failure, session_peak = run.result()
                found[row["drawing"]] = row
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

    expected = read_rows(args.expected)
    changed = []
    for name in sorted(found):
        changed += differences(name, expected.get(name), found[name])
    if not args.drawings:
        changed += [f"{name}: expected row, but the drawing is not in the corpus"
                    for name in sorted(set(expected) - set(found))]
    if args.update:
        rows = dict(expected) if args.drawings else {}
        rows.update(found)
        write_rows(args.expected, rows)
        changed_rows = sum(1 for name in found if differences(name, expected.get(name), found[name]))
        print(f"{args.expected}: {changed_rows} rows changed")
    else:
        for line in changed:
            print("DIFFERS " + line)

    rows = found.values()
    summary = (f"corpus check: {len(found)} drawings, "
               f"{sum(r['import'] == 'imported' for r in rows)} imported, "
               f"{sum(r['save_dxf'] == 'saved' for r in rows)} saved as DXF, "
               f"{sum(r['ezdxf'] == 'clean' for r in rows)} read back clean by ezdxf; "
               f"{len(failures)} failed, {0 if args.update else len(changed)} differ; "
               f"highest peak {peak[0] // 1024} MiB ({peak[1]}); "
               f"{time.monotonic() - started:.0f} s")
    print(summary)
    for failure in sorted(failures):
        print("FAILED " + failure)
    return 1 if failures or (changed and not args.update) else 0


if __name__ == "__main__":
    sys.exit(main())
