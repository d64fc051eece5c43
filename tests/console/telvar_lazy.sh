#!/bin/sh
# telvar loads the nonlinear solver, the interior method's factorization and
# the workbook and database links on first use, not at its start:
# - a linear model solves without loading any of them (the program loader's
#   own log of what it opens names none);
# - with the Ipopt driver's module and both link libraries taken away (the
#   build's other libraries copied into a folder put first on the library
#   path), the linear model still solves; a nonlinear model, a model that
#   reads a workbook, one that reads a data source, and a barrier solve
#   against a library of CHOLMOD's name without its routines each fail with
#   the loader's words naming what is missing and the engine's own error,
#   and telvar goes on with the next command (a linear model that solves)
#   and ends with status 0.
#   telvar_lazy.sh TELVAR LIBDIR WORK NO_CHOLMOD CHOLMOD_SONAME
telvar="$1" libdir="$2" work="$3" nocholmod="$4" soname="$5"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }
linear='MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\n'
nonlinear='MODEL:\nMIN = (X - 1)^4 + @EXP(Y) + X*Y;\nX + Y >= 2;\nEND\nGO\n'
workbook="MODEL:\nSETS:\nITEMS: COST;\nENDSETS\nDATA:\nITEMS, COST = @OLE('shop.xlsx', 'ITEMS', 'COST');\nENDDATA\nMIN = @SUM(ITEMS: COST);\nEND\nGO\n"
database="MODEL:\nSETS:\nITEMS: COST;\nENDSETS\nDATA:\nITEMS, COST = @ODBC('shop', 'ITEMS', 'NAME', 'COST');\nENDDATA\nMIN = @SUM(ITEMS: COST);\nEND\nGO\n"
barrier='SET SOLVEL 3\nMODEL:\nMAX = 3*X + 2*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\nSET SOLVEL 0\n'

rm -rf "$work" && mkdir -p "$work/lib" "$work/cholmod" || fail "cannot make $work"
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
cp "$nocholmod" "$work/cholmod/$soname" || fail "cannot copy $nocholmod"
out=$(printf "$linear" | LD_LIBRARY_PATH="$work/lib" "$telvar" 2>&1) || fail "telvar exit status without the stacks"
echo "$out" | grep -q "Objective value: *9.000000" || fail "the linear model without the stacks"

# shellcheck disable=SC2059
missing() {  # commands, the loader's words as shown, the engine's error, library path
  out=$(printf "$1$linear" | LD_LIBRARY_PATH="$4" "$telvar" 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "status $status: $2"
  echo "$out" | grep -qF "$2" || fail "no loader's words: $2"
  [ "$(echo "$out" | grep -c "Objective value: *9.000000")" = 1 ] ||
    fail "the next command after: $2"
  echo "$out" | grep -qF "$3" || fail "no error \"$3\" after: $2"
}
lost="cannot open shared object file: No such file or directory"
missing "$nonlinear" \
  "$telvar: error while loading shared libraries: $work/lib/libquorv4_1_ipopt.so: $lost" \
  "The QUORV API returned the following error code: 2029" "$work/lib"
missing "$workbook" "$telvar: error while loading shared libraries: $work/lib/libtelvxl3.so: $lost" \
  "A general failure occurred while attempting a link to Excel." "$work/lib"
# The database link's words go whole to the standard error, and from the
# file's name on to its message, which the engine shows as far as its line
# has room: the name whatever the length of the build's folder.
missing "$database" "$telvar: error while loading shared libraries: $work/lib/libtelvdb3.so: $lost" \
  "The ODBC server returned the following error message:" "$work/lib"
echo "$out" | grep -qxF "  libtelvdb3.so: $lost" || fail "the database link's message"
missing "$barrier" "$telvar: symbol lookup error: $work/cholmod/$soname: undefined symbol: cholmod_l_start" \
  "The QUORV API returned the following error code: 2029" "$work/cholmod:$work/lib"
echo "stacks loaded on first use"
