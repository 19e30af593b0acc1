"""Runs the end-to-end benchmarks of a build and prints their figures in one table: each
figure of the shell beside its floor (measured in the same run), the ratio, the target and
whether it is met. Usage: report.py BUILD_DIR [BENCH ...] (default: every benchmark below)."""
import json
import os
import subprocess
import sys

# (label, benchmark-name prefix, shell counter, floor counter, ratio counter, target)
# A target ("<=", x) bounds the ratio from above, (">=", x) from below; None: reported only.
ROWS = {
    "roundtrip_bench": [
        (f"{transport} {figure}", f"roundtrip/{transport}_{figure}", "shell_ms", "floor_ms", "ratio", target)
        for transport in ("scheme", "channel")
        for figure, target in (
            ("sequential", ("<=", 1.25 if transport == "scheme" else 1.15)),
            ("in_flight", ("<=", 1.15)),
            ("echo", ("<=", 1.30)),
        )
    ],
    "startup_bench": [
        ("start-up to load (ms over floor)", "startup_to_first_load", "shell_ms", "floor_ms", "over_floor_ms",
         ("<=", 30)),
        ("UI process memory (MB over floor)", "resident_memory", "ui_mb", "floor_ui_mb", "ui_over_floor_mb",
         ("<=", 10)),
    ],
    "channel_bench": [
        (f"channel {size} {kind} (MB/s, floor fetch)", f"channel_throughput/size:{size}/raw:{raw}",
         "channel_MBps", "fetch_MBps", "ratio", (">=", 0.8))
        for size in (1024, 65536, 1048576)
        for raw, kind in ((1, "raw"), (0, "json"))
    ],
    "updater_bench": [
        ("download 256 MiB + verify (s, floor curl)", "download_beside_curl", "download_s", "curl_s", "ratio_to_curl",
         ("<=", 1.3)),
        ("verification (GiB/s, floor BLAKE2b)", "verify_beside_blake2b", "verify_GiB_per_s", "blake2b_GiB_per_s",
         "throughput_ratio", (">=", 0.9)),
    ],
    "install_bench": [
        ("install (s, floor tar -xzf)", "install_large_archive", None, "tar_xzf_s", "ratio_to_tar", None),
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


def main():
    build = sys.argv[1]
    names = sys.argv[2:] or list(ROWS)
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.2f} at start")
    lines = [("figure", "shell", "floor", "ratio", "target", "met", "protocol floor", "ratio", "native", "ratio")]
    failures = []
    for name in names:
        results, error = run(build, name)
        if error:
            failures.append(f"{name}: {error}")
            continue
        for label, prefix, shell, floor, ratio, target in ROWS[name]:
            found = [r for r in results if r["name"].startswith(prefix)]
            if not found or found[0].get("error_occurred"):
                failures.append(f"{label}: {found[0].get('error_message') if found else 'not measured'}")
                continue
            r = found[0]
            value = r.get(ratio)
            met = "-"
            if target and value is not None:
                met = "yes" if (value <= target[1] if target[0] == "<=" else value >= target[1]) else "NO"
            protocol = PROTOCOL.get(name)
            lines.append((label, number(r.get(shell) if shell else r.get("real_time") / 1000),
                          number(r.get(floor)), number(value),
                          f"{target[0]} {target[1]}" if target else "-", met,
                          number(r.get(protocol[0])) if protocol else "", number(r.get(protocol[1])) if protocol else "",
                          number(r["native_ms"]) if "native_ms" in r else "",
                          number(r["native_ratio"]) if "native_ratio" in r else ""))
    widths = [max(len(str(line[i])) for line in lines) for i in range(len(lines[0]))]
    for line in lines:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())
    print(f"load average {os.getloadavg()[0]:.2f} at the end")
    for failure in failures:
        print("not measured: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
