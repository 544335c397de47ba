#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the fuzz targets (build-fuzz, clang 16 with libFuzzer, ASan and
# UBSan) and runs each over its committed starting corpus, then fuzzes it for the given time
# (default 60 s), two targets at a time. New inputs go to build-fuzz/corpus/<target>, never into
# the committed inputs. A broken property or a sanitizer finding fails the run; the input that
# caused it is kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${MVN_FUZZ_PARALLEL:-2}

scripts/build-fuzz.sh fuzz_targets

mkdir -p build-fuzz/logs
run_target() {
  local name=$1 seconds=$2
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name"
  if UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/artifacts/$name/" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
      >"build-fuzz/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -Eo '#[0-9]+' "build-fuzz/logs/$name.log" | tail -1 | tr -d '#') runs in ${seconds} s, no finding"
  else
    echo "fuzz: $name FAILED (log build-fuzz/logs/$name.log, input in build-fuzz/artifacts/$name/):" >&2
    grep -E 'property broken|ERROR: |SUMMARY|runtime error|Assertion' "build-fuzz/logs/$name.log" | head -5 >&2
    return 1
  fi
}
export -f run_target

targets=$(find fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
# xargs exits non-zero when any run failed.
printf '%s\n' $targets | xargs -P "$parallel" -I{} bash -c 'run_target {} '"$seconds"
