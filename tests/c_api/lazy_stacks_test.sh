#!/bin/sh
# Runs lazy_stacks_test.c with a library of CHOLMOD's name (SONAME) that has
# none of its routines first on the library path, and checks that the one
# barrier solve with no log function left the loader's words, and only
# them, on the standard error.
#   lazy_stacks_test.sh PROGRAM STAND_IN SONAME WORK
program="$1" standin="$2" soname="$3" work="$4"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
cp "$standin" "$work/$soname" || fail "cannot copy $standin"
out=$(LD_LIBRARY_PATH="$work${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$program" "$work/$soname" 2>&1 >/dev/null)
status=$?
[ "$status" = 0 ] || fail "status $status"
[ "$out" = "$program: symbol lookup error: $work/$soname: undefined symbol: cholmod_l_start" ] ||
  fail "the standard error does not hold the loader's words alone"
echo "a barrier solve without CHOLMOD fails the call"
