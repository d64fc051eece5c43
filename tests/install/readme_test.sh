#!/bin/sh
# The README's first session replayed from its own text: the model it shows
# typed into telvar must print the report it shows, and every program and
# target its commands name must exist in the build.
#   readme_test.sh SOURCE BUILD
src="$1" build="$2"
readme="$src/README.md"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }

# The fenced block after a "<!-- replay: NAME -->" line.
block() {
  awk -v mark="<!-- replay: $1 -->" '
    $0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
work="$build/tests/install/readme"
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
block "telvar input" > "$work/input"
block "telvar report" > "$work/expected"
[ -s "$work/input" ] || fail "the README shows no telvar input"
[ -s "$work/expected" ] || fail "the README shows no telvar report"

(cd "$work" && "$build/bin/telvar" < input > output 2>&1) || { out=$(cat "$work/output"); fail "telvar exit status"; }
# The report starts at the first line the README shows; the banner before it
# carries the build's date.
first=$(head -n 1 "$work/expected")
awk -v first="$first" '$0 == first { on = 1 } on' "$work/output" > "$work/report"
strip() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1"; }
out=$(strip "$work/expected" > "$work/e" && strip "$work/report" > "$work/r" && diff "$work/e" "$work/r") ||
  fail "telvar's report differs from the README's"

# Every `--target NAME` and every build/bin or build/lib file the commands name.
commands=$(grep -E '^    (scripts/|cmake |java |printf |build/)' "$readme")
[ -n "$commands" ] || fail "the README shows no commands"
targets=$(ninja -C "$build" -t targets all | sed 's/:.*//')
for t in $(echo "$commands" | grep -oE -- '--target [A-Za-z0-9_]+' | sed 's/--target //'); do
  echo "$targets" | grep -qxF "$t" || fail "the README builds an unknown target $t"
done
for f in $(echo "$commands" | grep -oE 'build/(bin|lib)/[A-Za-z0-9_.]+'); do
  [ -e "$build/${f#build/}" ] || fail "the README runs $f, which the build does not make"
done
for s in $(echo "$commands" | grep -oE 'scripts/[a-z-]+'); do
  [ -x "$src/$s" ] || fail "the README runs $s, which is not there"
done
echo "README replayed"
