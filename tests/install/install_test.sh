#!/bin/sh
# Installs the build into a fresh prefix and uses it as an outside user
# would: a CMake project through find_package(quorv), a C program through
# pkg-config, and telvar from the prefix's bin/ with a model piped in. None of
# it may reach into the sources or the build folder.
#   install_test.sh SOURCE BUILD WORK [C FLAGS]
src="$1" build="$2" work="$3" cflags="$4"
fail() { echo "FAIL: $1"; [ -n "$out" ] && echo "$out"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home" || fail "cannot make $work"
# The README's prefix, in a home folder of the test's own.
HOME="$work/home"
export HOME
prefix="$HOME/.local"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { out=$(cat "$work/install.log"); fail "cmake --install"; }

for file in lib/libquorv4_1.so lib/libquorv4_1_ipopt.so lib/libtelvd10.so lib/libtelvfd10.so lib/libtelvf10.so \
            lib/libtelvj10.so lib/libtelvxl3.so lib/libtelvdb3.so include/quorv.h \
            include/telvd10.h bin/telvar bin/tolkdesk libexec/tolkdesk/coal.dat \
            libexec/tolkdesk/template/list1.xlsx share/java/telvd10.jar \
            lib/pkgconfig/quorv4_1.pc lib/pkgconfig/telvd10.pc lib/cmake/quorv/quorvConfig.cmake; do
  [ -e "$prefix/$file" ] || fail "$file not installed"
done

# No installed file names the source or build folder: not the package
# files, not a RUNPATH.
out=$(grep -rl -e "$src" -e "$build" "$prefix/lib/cmake" "$prefix/lib/pkgconfig")
[ -z "$out" ] || fail "package files name the source or build folder"
for elf in "$prefix"/lib/*.so "$prefix/bin/telvar" "$prefix/libexec/tolkdesk/tolkdesk"; do
  out=$(readelf -d "$elf" | grep -E "RPATH|RUNPATH")
  echo "$out" | grep -q -e "$src" -e "$build" && fail "$elf keeps a path of the build"
  echo "$out" | grep -q '\$ORIGIN' || fail "$elf has no RUNPATH from its own folder"
  # An empty entry is the folder the program is started from.
  echo "$out" | grep -q -e '\[:' -e '::' -e ':\]' && fail "$elf has an empty RUNPATH entry"
done

# The CMake package: the LP example as an outside project.
mkdir -p "$work/outside"
cp "$src/tests/install/outside/CMakeLists.txt" "$src/examples/solve_lp.c" "$work/outside/" ||
  fail "cannot copy the outside project"
out=$(cmake -S "$work/outside" -B "$work/outside/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" 2>&1) ||
  fail "configuring the outside project"
out=$(cmake --build "$work/outside/build" 2>&1) || fail "building the outside project"
out=$("$work/outside/build/solve_lp" 2>&1) || fail "solve_lp exit status"
echo "$out" | grep -q "^status 2, profit 36$" || fail "solve_lp's optimum"

# pkg-config: the README's commands as it writes them, in a folder that
# holds the example they build, with no library path set; only the sanitizer
# tree's flags are added, through a cc of the test's own.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
out=$(pkg-config --cflags --libs quorv4_1) || fail "pkg-config quorv4_1"
echo "$out" | grep -q -- "-lquorv4_1" || fail "pkg-config quorv4_1 link flags"
unset PKG_CONFIG_PATH
commands=$(awk -v mark="<!-- replay: pkg-config build -->" '
    $0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$src/README.md")
[ -n "$commands" ] || fail "the README shows no pkg-config build"
mkdir -p "$work/user/examples" "$work/tools" || fail "cannot make $work/user"
cp "$src/examples/run_script.c" "$work/user/examples/" || fail "cannot copy run_script.c"
if [ -n "$cflags" ]; then
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$(command -v cc)" "$cflags" > "$work/tools/cc"
  chmod +x "$work/tools/cc"
fi
out=$(cd "$work/user" && PATH="$work/tools:$PATH" TMPDIR="$work/user" env -u LD_LIBRARY_PATH \
        sh -e -c "$commands" 2>&1) || fail "the README's pkg-config build and run"
echo "$out" | grep -q "^script run: 0, 4 host pointers$" || fail "run_script's status"

# Both public headers in one file, in either order, as C99 and as C++17,
# without a warning; the earlier embedding names only on request, and never
# beside the library's.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
incs=$(pkg-config --cflags quorv4_1 telvd10) || fail "pkg-config --cflags"
for order in "quorv.h telvd10.h" "telvd10.h quorv.h"; do
  set -- $order
  printf '#include "%s"\n#include "%s"\nint main(void) { return QV_STATUS_OPTIMUM + TLV_INFO_VARS; }\n' \
    "$1" "$2" > "$work/both.c"
  # shellcheck disable=SC2086
  out=$(cc -std=c99 -Wall -Wextra -Werror -pedantic-errors $incs -c "$work/both.c" -o "$work/both.o" 2>&1) ||
    fail "$order as C99"
  # shellcheck disable=SC2086
  out=$(c++ -std=c++17 -Wall -Wextra -Werror -pedantic-errors -x c++ $incs -c "$work/both.c" \
          -o "$work/both.o" 2>&1) || fail "$order as C++17"
  printf '#define TELVD10_EARLIER_INTERFACE\n#include "%s"\n#include "%s"\nint main(void) { return 0; }\n' \
    "$1" "$2" > "$work/earlier.c"
  # shellcheck disable=SC2086
  out=$(cc -std=c99 $incs -c "$work/earlier.c" -o "$work/earlier.o" 2>&1) &&
    fail "the earlier names beside quorv.h ($order) compile"
  echo "$out" | grep -q "TELVD10_EARLIER_INTERFACE" || fail "the refusal ($order) names its macro"
done
printf '#define TELVD10_EARLIER_INTERFACE\n#include "telvd10.h"\nint main(void) { QVsetCallback(0, 0, 0); return 0; }\n' \
  > "$work/earlier.c"
# shellcheck disable=SC2086
out=$(cc -std=c99 -Wall -Wextra -Werror -pedantic-errors $incs -c "$work/earlier.c" -o "$work/earlier.o" 2>&1) ||
  fail "telvd10.h with its earlier names"
unset PKG_CONFIG_PATH

# telvar from the prefix, in a folder of its own, with no library path set.
mkdir -p "$work/session"
out=$(cd "$work/session" && printf 'MODEL:\nMAX = 2*X + 3*Y;\nX + Y <= 4;\nX + 3*Y <= 6;\nEND\nGO\n' |
        env -u LD_LIBRARY_PATH "$prefix/bin/telvar" 2>&1) || fail "telvar exit status"
echo "$out" | grep -q "Objective value: *9.000000" || fail "telvar's objective"
echo "install test passed"
