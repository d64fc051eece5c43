#!/bin/sh
# The README's install command configures a tree that builds what the
# install rules lay out and no test, benchmark or example program: the
# configure step of that command is run as the README writes it (its options
# taken from its own text) in a fresh folder, and the build's inputs are
# read without building.
#   install_only_test.sh SOURCE WORK
src="$1" work="$2"
readme="$src/README.md"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }

line=$(grep -E '^    .*cmake --install ' "$readme")
[ "$(echo "$line" | grep -c .)" = 1 ] || { out="$line"; fail "the README shows no single install command"; }
configure=$(echo "$line" | sed 's/&&.*//')
echo "$configure" | grep -q '^ *cmake -S \. -B [^ ]* ' || { out="$configure"; fail "the install command does not start by configuring"; }
options=$(echo "$configure" | grep -oE -- '-(D[A-Za-z0-9_]+=[^ ]+|G [A-Za-z]+)')

rm -rf "$work"
# shellcheck disable=SC2086
out=$(cmake -S "$src" -B "$work" $options 2>&1) || fail "configuring as the README's install command does"
# Paths relative to the build folder or the sources.
inputs=$(ninja -C "$work" -t inputs all | sed -e "s|^$work/||" -e "s|^$src/||") ||
  fail "ninja cannot list the build's inputs"
out=$(echo "$inputs" | grep -E '(^|/)(test_[A-Za-z0-9_]*|tests/|bench/|examples/|example_[A-Za-z0-9_]*)')
[ -z "$out" ] || fail "the install command's build makes tests, benchmarks or examples"
# What the build makes: the inputs above and the files its commands write.
made=$(printf '%s\n' "$inputs"; ninja -C "$work" -t commands all | sed "s|$work/||g")
for needed in lib/libquorv4_1.so lib/libquorv4_1_ipopt.so lib/libtelvd10.so lib/libtelvfd10.so lib/libtelvf10.so \
              lib/libtelvj10.so lib/libtelvxl3.so lib/libtelvdb3.so lib/telvd10.jar bin/telvar \
              bin/tolkdesk libexec/tolkdesk/tolkdesk_installed bin/coal.dat bin/template; do
  out=$(echo "$made" | grep -F "$needed")
  [ -n "$out" ] || fail "the install command's build does not make $needed"
done
# The README's command that opens the planner builds the program it starts.
out=$(ninja -C "$work" -t query tolkdesk) || fail "ninja knows no target tolkdesk"
echo "$out" | grep -q '^    bin/tolkdesk$' || fail "the target tolkdesk does not build bin/tolkdesk"
echo "install-only build checked"
