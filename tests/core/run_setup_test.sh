#!/usr/bin/env bash
# scripts/run.sh on a copy of scripts/, with stand-ins on PATH for what it
# and scripts/setup.sh call: apt-get records what it is asked to install,
# dpkg-query finds nothing installed (a fresh machine), cmake records its
# command lines. The run must ask for its short list and nothing else, and
# build halvane-report alone; a build folder already made (by the test
# command, with the tests) is built without configuring it again. The test
# command's setup asks for the run's list and more.
set -u
scripts=$1; dir=$2
# What halvane-report's build needs; anything more slows the first run.
run_list="build-essential cmake nlohmann-json3-dev"

rm -rf "$dir"
mkdir -p "$dir/bin" "$dir/tree"
cp -r "$scripts" "$dir/tree/scripts"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

cat > "$dir/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
# Every package named after "install", one a line; options and their values skipped.
verb=
while [ $# -gt 0 ]; do
    case $1 in
        -o|-c) shift ;;
        -*) ;;
        *) if [ -z "$verb" ]; then verb=$1; elif [ "$verb" = install ]; then echo "$1" >> "$STANDIN_LOG/apt"; fi ;;
    esac
    shift
done
EOF
printf '#!/bin/sh\nexit 1\n' > "$dir/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >> "$STANDIN_LOG/cmake"\n' > "$dir/bin/cmake"
chmod +x "$dir/bin/"*
# The program the run starts once the build is done.
mkdir -p "$dir/tree/build/native/console"
printf '#!/bin/sh\necho "report $*"\n' > "$dir/tree/build/native/console/halvane-report"
chmod +x "$dir/tree/build/native/console/halvane-report"

# run: the script, then its output, exit status and the stand-ins' records
# in $dir/out, $rc, $asked (sorted, one line) and $dir/log/cmake.
run() {
    rm -rf "$dir/log"; mkdir "$dir/log"
    PATH="$dir/bin:$PATH" STANDIN_LOG="$dir/log" bash "$@" > "$dir/out" 2>&1; rc=$?
    touch "$dir/log/apt" "$dir/log/cmake"
    asked=$(sort -u "$dir/log/apt" | paste -sd' ')
}
sorted() { tr ' ' '\n' <<<"$1" | sort -u | paste -sd' '; }
outside() { comm -23 <(tr ' ' '\n' <<<"$asked" | sort -u) <(tr ' ' '\n' <<<"$run_list" | sort -u) | paste -sd' '; }

# A fresh machine and a fresh clone.
run "$dir/tree/scripts/run.sh" -l
echo "asked to install: $asked"
check "run exits 0 (exit $rc)" '[ $rc -eq 0 ]'
check "run prints the program's output" 'grep -qx "report -l" "$dir/out"'
check "run asks for nothing outside its list (asked for: $(outside))" '[ -z "$(outside)" ]'
check "run asks for its whole list" '[ "$asked" = "$(sorted "$run_list")" ]'
check "new folder configured without the tests" 'grep -q -- "^--preset native .*-DHALVANE_TESTS=OFF" "$dir/log/cmake"'
check "run builds halvane-report alone" '[ "$(grep -c -- "--build" "$dir/log/cmake")" -eq 1 ] &&
    grep -- "--build" "$dir/log/cmake" | grep -q -- "--target halvane-report$"'

# A machine where the test command ran: its folder is built, not configured.
touch "$dir/tree/build/native/Makefile"
run "$dir/tree/scripts/run.sh"
check "second run exits 0 (exit $rc)" '[ $rc -eq 0 ]'
check "made folder not configured again" '! grep -q -- "^--preset\|HALVANE_TESTS" "$dir/log/cmake"'
check "made folder built for halvane-report" 'grep -q -- "--build --preset native.*--target halvane-report" "$dir/log/cmake"'

# The test command's setup: the run's list is part of it.
run "$dir/tree/scripts/setup.sh"
check "test setup exits 0 (exit $rc)" '[ $rc -eq 0 ]'
check "test setup asks for the run's list" '[ -z "$(comm -13 <(tr " " "\n" <<<"$asked") <(tr " " "\n" <<<"$(sorted "$run_list")"))" ]'
check "test setup asks for the test libraries too" 'grep -qx libgtest-dev "$dir/log/apt"'

run "$dir/tree/scripts/setup.sh" tests
check "unknown package set refused by name" '[ $rc -ne 0 ] && grep -q "tests" "$dir/out" && [ ! -s "$dir/log/apt" ]'

exit $fail
