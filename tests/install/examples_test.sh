#!/bin/sh
# What scripts/run-example builds and prints: the examples target reaches
# every library and data file the programs load and no test or benchmark,
# and the programs print the answers the README quotes (the Java one is a
# test of its own, in the virtual machine's environment).
#   examples_test.sh BUILD
build="$1"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }

inputs=$(ninja -C "$build" -t inputs examples) || fail "ninja cannot list the examples' inputs"
out=$(echo "$inputs" | grep -E '(^|/)(test_[A-Za-z0-9_]*|tests/|bench/)')
[ -z "$out" ] || fail "the examples target builds tests or benchmarks"
for needed in lib/libquorv4_1.so lib/libtelvd10.so lib/libtelvj10.so lib/telvd10.jar \
              planner/coal-sample.tsv; do
  out=$(echo "$inputs" | grep -F "$needed")
  [ -n "$out" ] || fail "the examples target does not build $needed"
done

work="$build/tests/install/examples"
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
check() {  # program, line it must print
  out=$(cd "$work" && TMPDIR="$work" "$build/bin/$1" 2>&1) || fail "$1 exit status"
  echo "$out" | grep -qxF "$2" || fail "$1 does not print \"$2\""
}
check example_solve_lp "status 2, profit 36"
check example_run_model "X = 3, Y = 1, PROFIT = 9"
check example_run_script "script run: 0, 4 host pointers"
check example_tolk_blend "Price: 1416.50 per ton"
echo "examples passed"
