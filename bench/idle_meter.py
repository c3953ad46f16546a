#!/usr/bin/env python3
"""Idle cost of running programs, read from /proc while they wait.

Usage: idle_meter.py [--no-ratios] [--state WORD] [--save FILE] [--with FILE]
                     SECONDS SLICES NAME=PID ...

Samples each process at the start and at the end of every slice of the window:
CPU time (user + system, summed over all threads, in the kernel's clock ticks),
context switches summed over all threads, voluntary and involuntary (a
voluntary one is the thread going to sleep, so one wake-up that followed; an
involuntary one is the thread taken off the CPU, which an idle program's
threads rarely are), and threads; and its memory: resident (RSS, which counts
every shared library page the process maps, the desktop's GLib and X libraries
that every other program has too), proportional (PSS, each shared page divided
among the processes that map it) and anonymous (the heap and stacks: what is
the process's own).
Prints the median over the slices of each rate, the CPU rate over the whole
window, the main thread's share of the wake-ups, and the ratios of the first
program to each of the others (CPU from the whole window, wake-ups from the
medians).

Programs that cannot be measured in the same window (each needs the pointer
moving over it in turn, say) are measured in runs of their own: --save writes a
run's figures to FILE, --with reads them back to show and compare beside this
run's. --state names what the window measures in the heading (default: idle).
"""

import json
import os
import statistics
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def sample(pid):
    cpu_ticks = 0
    wakeups = 0
    main_wakeups = 0
    threads = 0
    per_thread = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except FileNotFoundError:
            continue  # the thread ended between listing and reading
        # utime and stime are fields 14 and 15 of stat, 12 and 13 after the name.
        cpu_ticks += int(fields[11]) + int(fields[12])
        switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
        wakeups += switches
        name = status.get("Name", "?").strip()
        per_thread[name] = per_thread.get(name, 0) + switches
        if tid == str(pid):
            main_wakeups = switches
        threads += 1
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    rss_kib = int(status["VmRSS"].split()[0])
    pss_kib = anonymous_kib = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            rollup = dict(line.split(":", 1) for line in f if ":" in line)
        pss_kib = int(rollup["Pss"].split()[0])
        anonymous_kib = int(rollup["Anonymous"].split()[0])
    except (FileNotFoundError, KeyError, PermissionError):
        pass
    return {"cpu": cpu_ticks / TICKS, "wakeups": wakeups, "main": main_wakeups,
            "threads": threads, "rss": rss_kib / 1024.0, "pss": pss_kib / 1024.0,
            "anonymous": anonymous_kib / 1024.0, "per_thread": per_thread}


def main():
    args = sys.argv[1:]
    ratios = True
    state = "idle"
    save_to = None
    earlier = {}
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--no-ratios":
            ratios = False
        elif option == "--state":
            state = args.pop(0)
        elif option == "--save":
            save_to = args.pop(0)
        elif option == "--with":
            with open(args.pop(0)) as f:
                earlier = json.load(f)
        else:
            sys.exit(f"unknown option {option}")
    seconds = float(args[0])
    slices = int(args[1])
    programs = [arg.split("=", 1) for arg in args[2:]]

    samples = []
    times = []
    for i in range(slices + 1):
        if i > 0:
            time.sleep(max(0.0, times[0] + seconds * i / slices - time.monotonic()))
        times.append(time.monotonic())
        samples.append({name: sample(pid) for name, pid in programs})

    def rates(name, key):
        return [(samples[i + 1][name][key] - samples[i][name][key]) / (times[i + 1] - times[i])
                for i in range(slices)]

    figures = {}
    for name, _ in programs:
        cpu = rates(name, "cpu")
        wake = rates(name, "wakeups")
        main_wake = rates(name, "main")
        elapsed = times[-1] - times[0]
        figures[name] = {
            "cpu_s_per_hour": statistics.median(cpu) * 3600.0,
            "cpu_total_s_per_hour": (samples[-1][name]["cpu"] - samples[0][name]["cpu"]) / elapsed * 3600.0,
            "wakeups_per_s": statistics.median(wake),
            "main_wakeups_per_s": statistics.median(main_wake),
            "rss_mib": statistics.median(s[name]["rss"] for s in samples),
            "pss_mib": statistics.median(s[name]["pss"] for s in samples),
            "anonymous_mib": statistics.median(s[name]["anonymous"] for s in samples),
            "threads": samples[-1][name]["threads"],
            # Over the whole window, by thread name (the main thread has the program's).
            # A thread that ended takes its count with it: only those still there
            # at the end are given.
            "per_thread": {thread: (n - samples[0][name]["per_thread"].get(thread, 0)) / elapsed
                           for thread, n in samples[-1][name]["per_thread"].items()},
        }

    if save_to:
        with open(save_to, "w") as f:
            json.dump(figures, f)
    for name, f in earlier.items():
        if name not in figures:
            figures[name] = f
            programs.append((name, None))

    own = ", each program in a run of its own" if earlier else ""
    print(f"{state} window: {times[-1] - times[0]:.1f} s in {slices} slices{own}; CPU from /proc in 1/{TICKS} s ticks")
    print(f"{'program':<10} {'CPU s/h':>9} {'(whole)':>9} {'% core':>7} {'wakeups/s':>10} {'(main)':>8} "
          f"{'RSS MiB':>8} {'PSS MiB':>8} {'anon MiB':>8} {'threads':>7}")
    for name, f in figures.items():
        print(f"{name:<10} {f['cpu_s_per_hour']:9.2f} {f['cpu_total_s_per_hour']:9.2f} {f['cpu_s_per_hour'] / 36.0:7.3f} "
              f"{f['wakeups_per_s']:10.2f} {f['main_wakeups_per_s']:8.2f} {f['rss_mib']:8.1f} "
              f"{f.get('pss_mib', 0.0):8.1f} {f.get('anonymous_mib', 0.0):8.2f} {f['threads']:7d}")

    for name, f in figures.items():
        threads = ", ".join(f"{thread} {rate:.2f}" for thread, rate in sorted(f.get("per_thread", {}).items()))
        print(f"  {name} wake-ups/s by thread, whole window: {threads}")

    first = programs[0][0]
    for other, _ in programs[1:] if ratios else []:
        a, b = figures[first], figures[other]

        def ratio(key):
            return f"{a[key] / b[key]:.2f}" if b[key] > 0 else "inf"

        # CPU over the whole window: a slice of a few seconds holds too few ticks
        # for a program that wakes once a second.
        print(f"{first} / {other}: CPU {ratio('cpu_total_s_per_hour')}, wake-ups {ratio('wakeups_per_s')}, "
              f"RSS {ratio('rss_mib')} ({a['rss_mib'] - b['rss_mib']:+.1f} MiB), threads {a['threads']} vs {b['threads']}")


if __name__ == "__main__":
    main()
