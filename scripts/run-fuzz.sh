#!/bin/sh
# run-fuzz.sh BUILD SECONDS: runs every fuzz target of the clang build for SECONDS each, side by
# side, on its seed corpus. Crashes are kept under BUILD/fuzz-artifacts; the status is non-zero
# when any target found one.
set -eu
build=$(cd "$1" && pwd); secs=${2:-60}
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
pids=""; names=""
for exe in "$build"/bin/*_fuzz; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    corpus="$build/corpus/$name"; work="$build/fuzz-work/$name"
    mkdir -p "$corpus" "$work"
    "$exe" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" -print_final_stats=1 \
        "$work" "$corpus" >"$build/fuzz-logs/$name.log" 2>&1 &
    pids="$pids $!"; names="$names $name"
done
status=0; passed=0; failed=0; set -- $names
for p in $pids; do
    if wait "$p"; then
        echo "fuzz $1: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$1.log" | grep -o '[0-9]*$') runs)"
        passed=$((passed + 1))
    else
        echo "fuzz $1: FAILED, see $build/fuzz-logs/$1.log" >&2; tail -30 "$build/fuzz-logs/$1.log" >&2
        status=1; failed=$((failed + 1))
    fi
    shift
done
if [ $((passed + failed)) -eq 0 ]; then echo "fuzz: no fuzz target was built" >&2; exit 1; fi
echo "fuzz: $passed passed, $failed failed"
exit $status
