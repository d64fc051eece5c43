#!/bin/sh
# telvar writing files through a symbolic link: SMPS and SAVE replace the
# file the link names, whole, and the link stays a link.
telvar="$1"
fail() { echo "FAIL: $1"; echo "$out"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
model='MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\n'

echo "old" > t.mps
ln -s t.mps lnk.mps
out=$(printf "${model}SMPS lnk.mps\nQUIT\n" | "$telvar")
echo "$out" | grep -q "Error Code" && fail "an error on SMPS"
[ -L lnk.mps ] || fail "lnk.mps is no longer a link"
[ "$(readlink lnk.mps)" = "t.mps" ] || fail "lnk.mps names another file"
grep -q "^ROWS" t.mps || fail "t.mps holds no ROWS"
grep -q "^ENDATA" t.mps || fail "t.mps is not whole"
grep -q "^old" t.mps && fail "t.mps keeps the old text"

echo "old" > t.tlv
ln -s t.tlv lnk.tlv
out=$(printf "${model}SAVE lnk.tlv\nQUIT\n" | "$telvar")
echo "$out" | grep -q "Error Code" && fail "an error on SAVE"
[ -L lnk.tlv ] || fail "lnk.tlv is no longer a link"
grep -q "X + 3\*Y <= 6;" t.tlv || fail "t.tlv lacks the model"
[ "$(ls | wc -l)" -eq 4 ] || fail "other files beside them: $(ls)"
echo "telvar files passed"
