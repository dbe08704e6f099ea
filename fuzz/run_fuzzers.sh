#!/bin/sh
# Builds the fuzz configuration and runs each fuzz target for a while from its seed corpus;
# exits non-zero when any target finds a crash, a sanitizer report, a leak or a hang.
#   fuzz/run_fuzzers.sh [SECONDS [TARGET...]]   SECONDS per target, default 20; default all
# KAVORIN_FUZZ_BUILD names the build folder (default build-fuzz in the repository);
# KAVORIN_FUZZ_EXTRA_FLAGS is passed on to the build (see README.md).
# KAVORIN_FUZZ_RUNS=N runs N inputs per target from a fixed random seed instead of a time:
# the same inputs on every run, which is what CI wants.
set -e
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${KAVORIN_FUZZ_BUILD:-$repo/build-fuzz}
seconds=${1:-20}
[ $# -gt 0 ] && shift

# No C++ test folder in this configuration: it builds the fuzzers and the libraries only.
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DKAVORIN_FUZZ=ON -DKAVORIN_TEST_DIRS=none \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORIN_FUZZ_EXTRA_FLAGS="${KAVORIN_FUZZ_EXTRA_FLAGS:-}" \
  >/dev/null
cmake --build "$build" --target fuzzers -j2 >"$build/fuzz/build.log" 2>&1 || {
  tail -n 40 "$build/fuzz/build.log"; exit 1; }

targets=${*:-$(tr ';' ' ' <"$build/fuzz/targets.txt")}
out=$build/fuzz
rm -rf "$out/seeds"
/usr/bin/python3 "$here/make_seeds.py" "$out/seeds"
mkdir -p "$out/artifacts"

export ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen
export UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
failed=""
passed=0
for t in $targets; do
  # The corpus grows across local runs; the seeds are made anew each time.
  mkdir -p "$out/corpus/$t"
  # -close_fd_mask=2: the loaders' error texts stay out of the log, the reports do not.
  if [ -n "${KAVORIN_FUZZ_RUNS:-}" ]; then
    budget="-runs=$KAVORIN_FUZZ_RUNS -seed=1"
  else
    budget="-max_total_time=$seconds"
  fi
  # shellcheck disable=SC2086
  if "$out/$t" $budget -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" \
      "$out/corpus/$t" "$out/seeds/$t" >"$out/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
    echo "$t: ok, $runs inputs"
    passed=$((passed + 1))
  else
    echo "$t: FAILED (log $out/$t.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)|artifact_prefix|Test unit written' \
      "$out/$t.log" | head -n 8
    failed="$failed $t"
  fi
done
echo "fuzz: $passed passed, $(echo $failed | wc -w) failed"
[ -z "$failed" ]
