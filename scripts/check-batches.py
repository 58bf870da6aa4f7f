#!/usr/bin/env python3
"""Runs the batched test cases of a build (fondo_add_test, the ctest tests
"<program>[<i>] <suites>") shuffled or one case a process, to find cases
that pass only in their place in a batch.

  scripts/check-batches.py [--build build] [--seeds 1,2,3] [--alone | --whole]
                           [--jobs 3] [--match REGEX]

Each batch runs as ctest runs it (tests/support/run-batch.sh, its folder
and environment), with --gtest_shuffle and each seed; with --alone each of
its cases runs in a process of its own instead; with --whole the batches of
each program run shuffled as one (the cases a batch of their own keep it). Prints each failure with
the output's failed cases and tail, and exits 1 when any failed.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import signal
import subprocess
import sys

ADD = re.compile(r"^add_test\(\[==\[(.*?)\]==\] \[==\[(.*?)\]==\] \[==\[(.*?)\]==\] \[==\[--gtest_filter=(.*?)\]==\]\)$")
PROPS = re.compile(r"^set_tests_properties\(\[==\[(.*?)\]==\] PROPERTIES TIMEOUT (\d+) .*"
                   r"WORKING_DIRECTORY \[==\[(.*?)\]==\] ENVIRONMENT \[==\[(.*?)\]==\]\)$")


def batches(build):
    found = {}
    for path in sorted(glob.glob(os.path.join(build, "**", "*_batches.cmake"), recursive=True)):
        with open(path) as f:
            for line in f:
                if m := ADD.match(line.strip()):
                    found[m[1]] = {"name": m[1], "runner": m[2], "exe": m[3], "cases": m[4].split(":")}
                elif m := PROPS.match(line.strip()):
                    found[m[1]].update(timeout=int(m[2]), cwd=m[3], env=dict(
                        kv.split("=", 1) for kv in m[4].split(";") if "=" in kv))
    return list(found.values())


def run(batch, cases, extra):
    env = dict(os.environ, **batch["env"])
    command = [batch["runner"] or "env", batch["exe"], "--gtest_filter=" + ":".join(cases)] + extra
    with subprocess.Popen(command, cwd=batch["cwd"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors="replace", start_new_session=True) as proc:
        try:
            out, _ = proc.communicate(timeout=batch["timeout"])
            return proc.returncode, out
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            return "timeout", out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build")
    p.add_argument("--seeds", default="1,2,3")
    p.add_argument("--alone", action="store_true")
    p.add_argument("--whole", action="store_true")
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--match", default="")
    a = p.parse_args()
    todo = []
    chosen = [b for b in batches(a.build) if re.search(a.match, b["name"])]
    if a.whole:
        programs = {}
        for b in chosen:
            if len(b["cases"]) == 1:
                continue
            if b["exe"] in programs:
                whole = programs[b["exe"]]
                whole["cases"] += b["cases"]
                whole["timeout"] += b["timeout"]
                whole["env"]["FONDO_TEST_PROCESS_TIMEOUT"] = str(whole["timeout"])
            else:
                programs[b["exe"]] = dict(b, name=os.path.basename(b["exe"]), cases=list(b["cases"]),
                                          env=dict(b["env"]))
        chosen = list(programs.values())
    for b in chosen:
        if a.alone:
            todo += [(b, [c], [], c) for c in b["cases"]]
        else:
            todo += [(b, b["cases"], ["--gtest_shuffle", "--gtest_random_seed=" + s], "seed " + s)
                     for s in a.seeds.split(",")]
    if not todo:
        sys.exit("no batched tests found under " + a.build)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        runs = {pool.submit(run, b, cases, extra): (b, what) for b, cases, extra, what in todo}
        for done in concurrent.futures.as_completed(runs):
            b, what = runs[done]
            rc, out = done.result()
            if rc == 0:
                continue
            failed += 1
            lines = out.splitlines()
            named = [l for l in lines if l.startswith("[  FAILED  ]") and "listed below" not in l]
            print(f"FAILED {b['name']} ({what}, exit {rc})")
            for l in dict.fromkeys(named):
                print("   ", l)
            print("    ..." + "\n    ".join(lines[-15:]))
            sys.stdout.flush()
    print(f"{len(todo) - failed} of {len(todo)} runs passed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
