#!/bin/sh
# telvar with scripts piped in: the reports of a small LP, and a command
# file that cannot be opened followed by the end of input.
telvar="$1"
fail() { echo "FAIL: $1"; echo "$out"; exit 1; }

out=$(printf 'MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\n' | "$telvar")
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after GO"
echo "$out" | grep -q "Objective value: *9.000000" || fail "objective 9"
echo "$out" | grep -Eq "^ +X +3.000000 " || fail "X 3"
echo "$out" | grep -Eq "^ +Y +1.000000 " || fail "Y 1"
# A piped script gets no prompt.
echo "$out" | grep -q "^: " && fail "a prompt on piped input"

out=$(printf 'TAKE nosuchfile.ltx\n' | "$telvar")
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after TAKE"
echo "$out" | grep -q "\[Error Code:    7\]" || fail "error 7"
echo "$out" | grep -q "^ nosuchfile.ltx" || fail "the file's name"
echo "telvar scripts passed"
