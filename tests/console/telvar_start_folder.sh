#!/bin/sh
# telvar finds its libraries through its own folder and the system's, never
# through the folder it is started from: with a file of each needed
# library's name in the working folder, it starts, solves a linear model and
# ends with status 0.
#   telvar_start_folder.sh TELVAR WORK
telvar="$1" work="$2"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
cd "$work" || fail "cannot enter $work"
libdir="$(dirname "$telvar")/../lib"
needed=$(readelf -d "$telvar" "$libdir/libtelvf10.so" "$libdir/libquorv4_1.so" |
  sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u)
[ -n "$needed" ] || fail "no libraries named by readelf"
for lib in $needed; do echo "not a library" > "$lib" || fail "cannot write $lib"; done
out=$(printf 'MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\nQUIT\n' | "$telvar" 2>&1) ||
  fail "telvar exit status"
echo "$out" | grep -q "Objective value: *9.000000" || fail "the linear model's objective"
exit 0
