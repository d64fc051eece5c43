#!/usr/bin/env python3
"""Splits a perf profile of one mip_resolve process (one model, --no-peers)
into the phases of the MIP search, for the slow-model table in
bench/figures.md:

    perf record -e cpu-clock -F 500 --call-graph dwarf,65528 -o P.data \\
        build/bin/mip_resolve --no-peers --seconds 60 MODEL
    perf script -i P.data | bench/mip_phase_split.py

Each sample goes to the first phase, in the order below, that one of its
frames belongs to. A heuristic's inner search counts as that heuristic
(named by the phase row under `bnbheu_run_phase`), split by where inside it
the sample lies (its presolve, root cuts, node LPs, strong branching, node
cut rounds); the root cut loop of the search itself is split by cut family
and its LP re-solves; the tree by node LPs, strong branching, node cut
rounds and node presolve. Stacks deeper than the recorded 64 KB lose their
outer frames: keep the dwarf size at its largest.
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "mip_small"))
from profile_shares import samples  # noqa: E402

# Root cut families, by the first frame pattern a sample holds; the first
# match wins (an LP re-solve inside a family counts as the re-solve).
FAMILIES = [
    ("LP re-solves", ("bandb_solve_lp", "QVoptimize", "spx_reoptimize")),
    ("tableau rows", ("divbandb_separate_tableau_cuts",)),
    ("aggregated rows", ("divbandb_run_aggregation", "divbandb_separate_aggregated_rows")),
    ("flow paths", ("flow_paths",)),
    ("cliques", ("clique",)),
    ("knapsack covers", ("knapsack",)),
    ("gub covers", ("gub_cover",)),
    ("disaggregation", ("disaggregation",)),
    ("probing", ("probe", "probing")),
    ("row families", ("run_row_families", "divbandb_separation_stage")),
]

ROOT_LOOP = ("divbandb_root_cut_loop", "SolveDriver::root_rounds", "SolveDriver::after_root_rounds",
             "SolveDriver::root_cuts", "SolveDriver::probing_rounds", "SolveDriver::components",
             "SolveDriver::short_search", "SolveDriver::quick_finishes")


def has(frames, *parts):
    return any(any(p in n for p in parts) for n in frames)


# The tree's parts, and the places inside a heuristic's inner search (its
# tree split as the search's own).
TREE_PARTS = [
    ("strong branching", ("node_sb_",)),
    ("node cut rounds", ("bandb_node_rounds",)),
    ("node presolve", ("bandb_node_presolve",)),
    ("node LPs", ("bandb_solve_relaxation", "bandb_solve_lp")),
]
INNER = [
    ("presolve", ("mippre_presolve_mip",)),
    (None, ("bandb_tree_search",)),
    ("root cuts", ("divbandb_root_cut_loop",)),
    ("LPs", ("bandb_solve_lp", "QVoptimize")),
]


def first_match(frames, table, tree=None):
    """The name of the first row of table that one of the frames matches
    (a row named None hands the frames to tree), else "other"."""
    for name, parts in table:
        if has(frames, *parts):
            return name if name is not None else first_match(frames, tree)
    return "other"


def family(frames):
    return first_match(frames, FAMILIES)


def tree_part(frames):
    return first_match(frames, TREE_PARTS)


def inner(frames):
    """Where inside a heuristic's inner search the sample lies."""
    return first_match(frames, INNER, TREE_PARTS)


def classify(outer_first):
    o = outer_first
    if has(o, "bnbheu_", "tklsknap_solve"):
        for i, n in enumerate(o[:-1]):
            if n.startswith("bnbheu_run_phase"):
                return "heuristics", o[i + 1].replace("(anonymous namespace)::", "") + " / " + inner(o[i + 1:])
        return "heuristics", "(called by the search) / " + inner(o)
    if has(o, "mippre_presolve_mip"):
        return "MIP presolve", ""
    if has(o, "SolveDriver::root_relaxation", "SolveDriver::prepare"):
        return "root LP", ""
    if has(o, *ROOT_LOOP):
        return "root cuts", family(o)
    if has(o, "SolveDriver::tree", "bandb_tree_search"):
        return "tree", tree_part(o)
    if has(o, "bnbsolve_run", "QVsolveMIP"):
        return "MIP set-up and answer", ""
    return "reading, checking, exit", ""


def main():
    count = collections.Counter()
    subs = collections.defaultdict(collections.Counter)
    total = 0
    for frames in samples(sys.stdin):
        total += 1
        phase, sub = classify(list(reversed(frames)))
        count[phase] += 1
        subs[phase][sub] += 1
    if total == 0:
        print("no samples")
        return
    for phase, v in count.most_common():
        print(f"{phase:28s} {100.0 * v / total:5.1f} %")
        for sub, w in subs[phase].most_common():
            if sub and 100.0 * w / total >= 0.5:
                print(f"    {sub:40s} {100.0 * w / total:5.1f} %")
    print(f"samples {total}")


if __name__ == "__main__":
    main()
