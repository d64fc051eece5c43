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
# A model saved over the file it was taken from keeps its line wider than
# the terminal, and solves the same when taken back.
wide="! $(printf '%0102d' 0);"
printf 'MODEL:\nMAX = 3*X + 2*Y;\n%s\nX + Y <= 700;\nEND\n' "$wide" > saved_model.tlv
out=$(printf 'TAKE saved_model.tlv\nSAVE saved_model.tlv\nQUIT\n' | "$telvar")
echo "$out" | grep -q "Error Code" && fail "an error on SAVE"
grep -qF "   2]$wide" saved_model.tlv || fail "the wide line saved whole"
grep -q "Increase the terminal width" saved_model.tlv && fail "a message in the saved file"
out=$(printf 'TAKE saved_model.tlv\nGO\nQUIT\n' | "$telvar")
echo "$out" | grep -q "Objective value: *2100.000" || fail "objective 2100 after SAVE"
rm -f saved_model.tlv
# A typed line longer than the host's 202 characters is refused whole: its
# pieces are not read as commands, and the lines after it are. The model
# that lost the line is not solved (message 3 again); the model typed anew
# is.
long=$(printf '%0300d' 0)
model='MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\n'
out=$(printf "MODEL:\nMAX = 2*X + 3*Y;\n%s\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\n${model}GO\nQUIT\n" "$long" | "$telvar")
[ "$(echo "$out" | grep -c "\[Error Code:    3\]")" -eq 2 ] || fail "error 3 for a long line and its GO"
[ "$(echo "$out" | grep -c "solution found")" -eq 1 ] || fail "one solve after a long line"
echo "$out" | grep -q "Objective value: *9.000000" || fail "objective 9 after a long line"
# The same model entered again solves again: typed, and taken from a file.
out=$(printf "${model}GO\n${model}GO\nSOLU\nQUIT\n" | "$telvar")
[ "$(echo "$out" | grep -c "Objective value: *9.000000")" -eq 3 ] || fail "9 on both GOs and SOLU"
echo "$out" | grep -q "Error Code" && fail "an error on the model entered again"
printf "$model" > again.tlv
out=$(printf 'TAKE again.tlv\nGO\nTAKE again.tlv\nGO\nQUIT\n' | "$telvar")
[ "$(echo "$out" | grep -c "Objective value: *9.000000")" -eq 2 ] || fail "9 on both GOs after TAKE"
rm -f again.tlv
echo "telvar scripts passed"
