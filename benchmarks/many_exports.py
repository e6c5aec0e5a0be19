#!/usr/bin/env python3
"""Times exporting every MIDI file of a folder: many_exports.py PROGRAM FOLDER [JOBS].

PROGRAM is tunewick. The same files are exported to MP3 one process after another, by one
process with --jobs 1 and --jobs JOBS, and by `xargs -P JOBS` and GNU `parallel -j JOBS`
(Debian `parallel`; left out when missing) over one export per process. Each run prints its
time, the peak of the memory its processes hold together (resident set, sampled every 20 ms)
and how many files it wrote, as figure lines.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def descendants(root):
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat", "rb") as stat:
                    fields = stat.read().rsplit(b")", 1)[1].split()
                parents[int(name)] = int(fields[1])
            except OSError:
                pass
    found, todo = set(), [root]
    while todo:
        pid = todo.pop()
        children = [child for child, parent in parents.items() if parent == pid]
        found.update(children)
        todo.extend(children)
    return found


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(name, command, output):
    os.makedirs(output)
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, shell=isinstance(command, str))
    peak = 0
    while process.poll() is None:
        peak = max(peak, sum(resident_kib(pid) for pid in descendants(process.pid) | {process.pid}))
        time.sleep(0.02)
    seconds = time.monotonic() - start
    written = len([f for f in os.listdir(output) if f.endswith(".mp3")])
    print(f"figure {name}_seconds {seconds:.1f} s")
    print(f"figure {name}_peak_memory {peak / 1024:.0f} MiB")
    print(f"figure {name}_written {written} files")
    print(f"figure {name}_exit {process.returncode} status", flush=True)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    folder = os.path.abspath(sys.argv[2])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count()
    inputs = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.lower().endswith(".mid"))
    print(f"figure inputs {len(inputs)} files")
    print(f"figure jobs {jobs} processes", flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        names = os.path.join(scratch, "inputs")
        with open(names, "w") as listing:
            listing.write("".join(path + "\n" for path in inputs))
        single = f"{program} --export-web-audio \"$1\" {scratch}/OUT/\"$(basename \"${{1%.*}}\")\".mp3"
        loop = f"while read -r f; do sh -c '{single.replace('OUT', 'loop')}' sh \"$f\"; done < {names}"
        measure("one_process_after_another", loop, f"{scratch}/loop")
        measure("jobs_1", [program, "--export-web-audio", "--jobs", "1", *inputs, f"{scratch}/jobs1"], f"{scratch}/jobs1")
        measure(f"jobs_{jobs}", [program, "--export-web-audio", "--jobs", str(jobs), *inputs, f"{scratch}/jobsn"],
                f"{scratch}/jobsn")
        measure(f"xargs_P{jobs}", f"xargs -d '\\n' -P {jobs} -n 1 sh -c '{single.replace('OUT', 'xargs')}' sh < {names}",
                f"{scratch}/xargs")
        if shutil.which("parallel"):
            measure(f"parallel_j{jobs}", f"parallel --will-cite -q -j {jobs} sh -c '{single.replace('OUT', 'parallel')}' sh :::: {names}",
                    f"{scratch}/parallel")


if __name__ == "__main__":
    main()
