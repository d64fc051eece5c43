#!/bin/sh
# telvar loads the nonlinear solver, the interior method's factorization and
# the workbook and database links on first use, not at its start:
# - a linear model solves without loading any of them (the program loader's
#   own log of what it opens names none);
# - with the Ipopt driver's module and both link libraries taken away (the
#   build's other libraries copied into a folder put first on the library
#   path), the linear model still solves, while a nonlinear model, and a
#   model that reads a workbook, each end the program as a missing library
#   at start does: the loader's message naming what is missing, status 127.
#   telvar_lazy.sh TELVAR LIBDIR WORK
telvar="$1" libdir="$2" work="$3"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }
linear='MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\n'
nonlinear='MODEL:\nMIN = (X - 1)^4 + @EXP(Y) + X*Y;\nX + Y >= 2;\nEND\nGO\n'
workbook="MODEL:\nSETS:\nITEMS: COST;\nENDSETS\nDATA:\nITEMS, COST = @OLE('shop.xlsx', 'ITEMS', 'COST');\nENDDATA\nMIN = @SUM(ITEMS: COST);\nEND\nGO\n"

rm -rf "$work" && mkdir -p "$work/lib" || fail "cannot make $work"
cd "$work" || fail "cannot enter $work"

out=$(printf "$linear" | LD_DEBUG=libs "$telvar" 2>&1) || fail "telvar exit status"
echo "$out" | grep -q "Objective value: *9.000000" || fail "the linear model's objective"
loaded=$(echo "$out" | grep -oE 'calling init: [^ ]+' | sed 's/calling init: //')
[ -n "$loaded" ] || fail "no loader log"
out=$(echo "$loaded" | grep -E 'lib(quorv4_1_ipopt|ipopt|cholmod|telvxl3|telvdb3|zip|odbc)[.]')
[ -z "$out" ] || fail "a linear model loads a stack it never uses"

for lib in "$libdir"/*.so*; do
  case "${lib##*/}" in
    libquorv4_1_ipopt.so|libtelvxl3.so|libtelvdb3.so) ;;
    *) cp "$lib" "$work/lib/" || fail "cannot copy $lib" ;;
  esac
done
out=$(printf "$linear" | LD_LIBRARY_PATH="$work/lib" "$telvar" 2>&1) || fail "telvar exit status without the stacks"
echo "$out" | grep -q "Objective value: *9.000000" || fail "the linear model without the stacks"

# shellcheck disable=SC2059
missing() {  # model, library that must be named
  out=$(printf "$1" | LD_LIBRARY_PATH="$work/lib" "$telvar" 2>&1)
  status=$?
  [ "$status" = 127 ] || fail "status $status, not 127, without ${2##*/}"
  echo "$out" | grep -qxF "$telvar: error while loading shared libraries: $2: cannot open shared object file: No such file or directory" ||
    fail "the message does not name ${2##*/}"
}
missing "$nonlinear" "$work/lib/libquorv4_1_ipopt.so"
missing "$workbook" "$work/lib/libtelvxl3.so"
echo "stacks loaded on first use"
