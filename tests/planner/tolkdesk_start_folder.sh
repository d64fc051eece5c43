#!/bin/sh
# tolkdesk finds its libraries, and the engine's library it loads for a
# run, through its own folder and the system's, never through the folder it
# is started from: its RUNPATH has no empty entry, and with a file of each
# needed library's name in the working folder it starts, runs the sample
# coals through the engine and stores the example's cheapest blend.
#   tolkdesk_start_folder.sh TOLKDESK COALDAT SCRIPT WORK
tolkdesk="$1" coaldat="$2" script="$3" work="$4"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }
runpath=$(readelf -d "$tolkdesk" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
[ -n "$runpath" ] || fail "$tolkdesk has no RUNPATH"
case ":$runpath:" in *::*) out="$runpath"; fail "an empty entry in the RUNPATH" ;; esac
engine=$(echo "$runpath" | tr ':' '\n' | sed "s|^\\\$ORIGIN|$(dirname "$tolkdesk")|" |
  while read -r dir; do [ -f "$dir/libtelvd10.so" ] && echo "$dir/libtelvd10.so" && break; done)
[ -n "$engine" ] || { out="$runpath"; fail "libtelvd10.so is not on the RUNPATH"; }

rm -rf "$work" && mkdir -p "$work/start" "$work/home" || fail "cannot make $work"
cp "$coaldat" "$work/home/" || fail "cannot copy coal.dat"
cd "$work/start" || fail "cannot enter $work/start"
needed=$(readelf -d "$tolkdesk" "$engine" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u)
[ -n "$needed" ] || fail "no libraries named by readelf"
for lib in $needed libtelvd10.so; do echo "not a library" > "$lib" || fail "cannot write $lib"; done
out=$(TOLKDESK_HOME="$work/home" QT_QPA_PLATFORM=offscreen \
        "$tolkdesk" --script "$script" --out "$work/out.txt" 2>&1 >/dev/null) || fail "tolkdesk exit status"
out=$(cat "$work/out.txt")
echo "$out" | grep -q "MESSAGE" && fail "the run showed a message"
echo "$out" | grep -q "^LIST	lsvBottom	18$" || fail "the run's plans"
echo "$out" | grep -q "^ROW	0	18	.*	1416.50$" || fail "the cheapest blend"
exit 0
