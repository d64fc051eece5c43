#!/usr/bin/env python3
"""Splits a perf profile of one telvar or QVsolveMIP process into the stages
of a small MIP solve, for the profile table in bench/README.md.

    perf record -e cpu-clock -F 10000 --call-graph dwarf,65528 -o P.data CMD
    perf script -i P.data | bench/mip_small/profile_shares.py [--detail]

Each sample goes to the first stage, in the order below, that one of its
frames belongs to (a heuristic's sub-MIP counts as the heuristic, not as the
presolve or cuts it runs inside). The MIP presolve is split by the pass that
the pass table called (the frame under `mippre_run_pass`); the heuristics by
the phase entry under `bnbheu_run_phase`. --detail adds the leaf routines
of each stage.
"""
import collections
import re
import sys

# (stage, test on the frames, outermost first); the first match wins.
STAGES = [
    ("heuristics", lambda f: any(n.startswith("bnbheu_") or n.startswith("tklsknap_solve") for n in f)),
    ("MIP presolve", lambda f: any(n.startswith("mippre_presolve_mip") for n in f)),
    ("root LP", lambda f: any("SolveDriver::root_relaxation" in n or "SolveDriver::prepare" in n for n in f)),
    ("root cuts and rounds", lambda f: any(re.search(r"SolveDriver::(root_rounds|after_root_rounds|root_cuts|"
                                                    r"probing_rounds|short_search|quick_finishes|components)", n)
                                           for n in f)),
    ("tree", lambda f: any("SolveDriver::tree" in n or n.startswith("bandb_tree_search") for n in f)),
    ("MIP set-up and answer", lambda f: any(n.startswith("bnbsolve_run") or n == "QVsolveMIP" for n in f)),
    ("model generation", lambda f: any("telvar::SOLVER" in n or "telvar::GETMOD" in n or "telvar::DOTAKE" in n
                                       for n in f)),
    ("report", lambda f: any("telvar::" in n for n in f)),
    ("start-up and exit", lambda f: True),
]


def samples(stream):
    frames = []
    for line in stream:
        if not line.strip():
            if frames:
                yield frames
            frames = []
            continue
        if not line.startswith((" ", "\t")):
            frames = []
            continue
        m = re.match(r"\s*[0-9a-f]+\s+(.*?)(\+0x[0-9a-f]+)?\s+\((.*)\)\s*$", line)
        if m:
            frames.append(m.group(1))
    if frames:
        yield frames


def sub_stage(stage, outer_first):
    if stage == "MIP presolve":
        for i, n in enumerate(outer_first[:-1]):
            if n.startswith("mippre_run_pass"):
                return outer_first[i + 1].replace("(anonymous namespace)::", "")
        return "(outside the passes)"
    if stage == "heuristics":
        for i, n in enumerate(outer_first[:-1]):
            if n.startswith("bnbheu_run_phase"):
                return outer_first[i + 1].replace("(anonymous namespace)::", "")
        return "(other)"
    return None


def main():
    detail = "--detail" in sys.argv
    count = collections.Counter()
    subs = collections.defaultdict(collections.Counter)
    leaves = collections.defaultdict(collections.Counter)
    total = 0
    for frames in samples(sys.stdin):
        outer_first = list(reversed(frames))
        total += 1
        for name, test in STAGES:
            if test(outer_first):
                count[name] += 1
                s = sub_stage(name, outer_first)
                if s:
                    subs[name][s] += 1
                leaves[name][frames[0]] += 1
                break
    if total == 0:
        print("no samples")
        return
    for name, _ in STAGES:
        if count[name] == 0:
            continue
        print(f"{name:28s} {100.0 * count[name] / total:6.1f} %")
        for s, c in subs[name].most_common(8):
            print(f"    {s:40s} {100.0 * c / total:6.1f} %")
        if detail:
            for s, c in leaves[name].most_common(6):
                print(f"      leaf {s[:60]:60s} {100.0 * c / total:6.1f} %")
    print(f"{'samples':28s} {total:6d}")


if __name__ == "__main__":
    main()
