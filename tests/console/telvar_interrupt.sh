#!/bin/sh
# Ctrl-C in telvar: SIGINT during a long integer search stops that search
# (73, the incumbent reported) and telvar reads on: the next model solves and
# the program ends with status 0. The script waits for telvar's own output
# before it signals, never for a set time.
telvar="$1"
dir=$(mktemp -d)
trap 'kill "$tpid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $1"; cat "$dir/out.txt"; exit 1; }
# waits until the output holds the text (at most about a minute)
await() {
  k=0
  while ! grep -q "$1" "$dir/out.txt"; do
    k=$((k + 1))
    [ "$k" -le 600 ] || fail "no \"$1\""
    kill -0 "$tpid" 2>/dev/null || fail "telvar ended before \"$1\""
    sleep 0.1
  done
}

# A market-split model: four rows of 34 binaries each meeting half its sum,
# with slacks; proving its optimum takes far longer than the test runs.
awk 'BEGIN {
  s = 12345; m = 4; n = 34
  printf "MODEL:\nMIN = "
  for (i = 1; i <= m; i++) printf "%sP%d + N%d", (i > 1 ? " + " : ""), i, i
  print ";"
  for (i = 1; i <= m; i++) {
    sum = 0
    for (j = 1; j <= n; j++) {
      s = (s * 214013 + 2531011) % 4294967296; a = int(s / 65536) % 100; sum += a
      printf "%s%d*X%d", (j > 1 ? " + " : ""), a, j
      if (j % 8 == 0) printf "\n"
    }
    printf " + P%d - N%d = %d;\n", i, i, int(sum / 2)
  }
  for (j = 1; j <= n; j++) printf "@BIN(X%d);\n", j
  print "END"
}' > "$dir/split.tlv"

mkfifo "$dir/in"
"$telvar" < "$dir/in" > "$dir/out.txt" 2>&1 &
tpid=$!
exec 3> "$dir/in"
printf 'TAKE %s\nGO\n' "$dir/split.tlv" >&3
await "Solving model"
# As a user would, Ctrl-C is pressed again while the search goes on: one
# that lands in a step that does not stop the search must not hang the test.
k=0
until grep -q "Error Code:   73" "$dir/out.txt"; do
  [ $((k % 20)) -eq 0 ] && kill -INT "$tpid"
  k=$((k + 1))
  [ "$k" -le 600 ] || fail "no message 73"
  kill -0 "$tpid" 2>/dev/null || fail "telvar ended on Ctrl-C"
  sleep 0.1
done
printf 'MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\nQUIT\n' >&3
exec 3>&-
wait "$tpid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q " A user interrupt occurred." "$dir/out.txt" || fail "message 73"
grep -q "Objective value: *9.000000" "$dir/out.txt" || fail "the second model's objective 9"
echo "telvar interrupt passed"
