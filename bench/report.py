"""Runs the end-to-end benchmarks of a build and prints their figures in one table: each
figure of the shell beside its floor (measured in the same run), the ratio, the target and
whether it is met. Usage: report.py BUILD_DIR [--runs N] [BENCH ...] (default: every
benchmark below). With --runs N (or KORVANDEL_BENCH_RUNS) each benchmark runs N times and
every cell is the median over the runs; the ratios of the single runs are listed beside."""
import json
import os
import statistics
import subprocess
import sys

# (label, benchmark-name prefix, shell counter, floor counter, ratio counter, target, judged)
# A target ("<=", x) bounds a ratio from above, (">=", x) from below; None: reported only.
# `judged` names the counter the target is on (the ratio counter unless said otherwise).
ROWS = {
    # The custom scheme is held to the minimal floor; the message channel, whose wire form is
    # fixed, to the protocol floor.
    "roundtrip_bench": [
        (f"scheme {figure}", f"roundtrip/scheme_{figure}", "shell_ms", "floor_ms", "ratio", target, "ratio")
        for figure, target in (("sequential", ("<=", 1.25)), ("in_flight", ("<=", 1.15)), ("echo", ("<=", 1.30)))
    ] + [
        (f"channel {figure}", f"roundtrip/channel_{figure}", "shell_ms", "floor_ms", "ratio", ("<=", 1.0),
         "protocol_ratio")
        for figure in ("sequential", "in_flight", "echo")
    ],
    "startup_bench": [
        ("start-up to load (ms over floor)", "startup_to_first_load", "shell_ms", "floor_ms", "over_floor_ms",
         ("<=", 30), "over_floor_ms"),
        ("UI process memory (MB over floor)", "resident_memory", "ui_mb", "floor_ui_mb", "ui_over_floor_mb",
         ("<=", 10), "ui_over_floor_mb"),
    ],
    "channel_bench": [
        (f"channel {size} {kind} (MB/s, floor fetch)", f"channel_throughput/size:{size}/raw:{raw}",
         "channel_MBps", "fetch_MBps", "ratio", (">=", 0.8), "ratio")
        for size in (1024, 65536, 1048576)
        for raw, kind in ((1, "raw"), (0, "json"))
    ],
    "updater_bench": [
        ("download 256 MiB + verify (s, floor curl)", "download_beside_curl", "download_s", "curl_s", "ratio_to_curl",
         ("<=", 1.3), "ratio_to_curl"),
        ("verification (GiB/s, floor BLAKE2b)", "verify_beside_blake2b", "verify_GiB_per_s", "blake2b_GiB_per_s",
         "throughput_ratio", (">=", 0.9), "throughput_ratio"),
    ],
    "install_bench": [
        ("install (s, floor tar -xzf)", "install_large_archive", None, "tar_xzf_s", "ratio_to_tar", None,
         "ratio_to_tar"),
    ],
}

# The round trips also against the protocol floor (the bridge's own requests, answered bare),
# and for the scheme the shell reached without its page script ("native", ratio to the
# protocol floor).
PROTOCOL = {"roundtrip_bench": ("protocol_ms", "protocol_ratio")}


def run(build, name):
    binary = os.path.join(build, "bench", name)
    done = subprocess.run([binary, "--benchmark_format=json"], capture_output=True, text=True)
    try:
        return json.loads(done.stdout)["benchmarks"], None
    except (ValueError, KeyError):
        return [], (done.stderr.strip().splitlines() or [f"{name} exited with {done.returncode}"])[-1]


def number(value):
    if value is None:
        return "-"
    return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def arguments(argv):
    """BUILD_DIR, the number of runs and the benchmarks named."""
    build, rest = argv[0], argv[1:]
    runs = int(os.environ.get("KORVANDEL_BENCH_RUNS", "1"))
    names = []
    while rest:
        word = rest.pop(0)
        if word == "--runs" and rest:
            runs = int(rest.pop(0))
        elif word.startswith("--runs="):
            runs = int(word.split("=", 1)[1])
        else:
            names.append(word)
    unknown = [name for name in names if name not in ROWS]
    if unknown or runs < 1:
        sys.exit(f"usage: report.py BUILD_DIR [--runs N] [{' | '.join(ROWS)} ...]")
    return build, max(runs, 1), names or list(ROWS)


def main():
    build, runs, names = arguments(sys.argv[1:])
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.2f} at start"
          + (f"; {runs} runs of each benchmark, every cell the median over the runs" if runs > 1 else ""))
    header = ["figure", "shell", "floor", "ratio", "protocol floor", "ratio", "native", "ratio", "target", "met"]
    if runs > 1:
        header.append("runs (judged ratio)")
    lines = [tuple(header)]
    failures = []
    for name in names:
        per_run = []
        for index in range(runs):
            results, error = run(build, name)
            if error:
                failures.append(f"{name} (run {index + 1}): {error}")
            else:
                per_run.append(results)
        if not per_run:
            continue
        protocol = PROTOCOL.get(name)
        for label, prefix, shell, floor, ratio, target, judged in ROWS[name]:
            rows = []
            for results in per_run:
                found = [r for r in results if r["name"].startswith(prefix)]
                if not found or found[0].get("error_occurred"):
                    failures.append(f"{label}: {found[0].get('error_message') if found else 'not measured'}")
                else:
                    rows.append(found[0])
            if not rows:
                continue

            def cell(counter):
                return median([r.get(counter) for r in rows]) if counter else None

            shell_value = cell(shell) if shell else median([r.get("real_time") / 1000 for r in rows])
            value = cell(judged)
            met = "-"
            if target and value is not None:
                met = "yes" if (value <= target[1] if target[0] == "<=" else value >= target[1]) else "NO"
            where = " (protocol)" if judged == "protocol_ratio" else ""
            line = [label, number(shell_value), number(cell(floor)), number(cell(ratio)),
                    number(cell(protocol[0])) if protocol else "", number(cell(protocol[1])) if protocol else "",
                    number(cell("native_ms")) if any("native_ms" in r for r in rows) else "",
                    number(cell("native_ratio")) if any("native_ratio" in r for r in rows) else "",
                    f"{target[0]} {target[1]}{where}" if target else "-", met]
            if runs > 1:
                line.append(" ".join(number(r.get(judged)) for r in rows))
            lines.append(tuple(line))
    widths = [max(len(str(line[i])) for line in lines) for i in range(len(lines[0]))]
    for line in lines:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())
    print(f"load average {os.getloadavg()[0]:.2f} at the end")
    for failure in failures:
        print("not measured: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
