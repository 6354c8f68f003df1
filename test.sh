#!/usr/bin/env bash
# ./test.sh: installs what is missing, builds and runs every test, in three build trees:
#   build/       Release, the whole suite, plus valgrind runs of velmora-sim and the engine tests;
#                then the end-to-end stage: the built programs on an X server of its own
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite again
#   build-tsan/  ThreadSanitizer, the engine's test of two runs on two threads
#   build-fuzz/  clang, the libFuzzer targets only, each run for a bounded time
# Every stage runs even when an earlier one failed; the stage times and a last line
# "N passed, N failed" follow, and the exit status is non-zero if anything failed.
# VELMORA_BUILD_PREFIX=NAME puts the trees in NAME/, NAME-asan/, NAME-tsan/ and NAME-fuzz/
# instead.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
prefix=${VELMORA_BUILD_PREFIX:-build}
jobs=$(nproc)

passed=0
failed=0
skipped=0
stage_lines=()
fuzz_lines=()
skip_lines=()

# Runs one stage, timing it; a failing stage counts as one failure unless its tests counted.
stage() {
  local name=$1
  shift
  local start=$SECONDS status=ok failed_before=$failed
  echo "==== $name" >&2
  if ! "$@"; then
    status=FAILED
    [ "$failed" -eq "$failed_before" ] && failed=$((failed + 1))
  fi
  stage_lines+=("$(printf '  %-16s %5d s  %s' "$name" $((SECONDS - start)) "$status")")
  [ "$status" = ok ]
}

# ctest in one tree; adds its counts to the totals.
run_ctest() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local summary
  summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    rm -f "$log"
    echo "no ctest summary from $dir" >&2
    return 1
  fi
  local total bad skips
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  skips=$(grep -cE '\(Skipped\)$' "$log")
  rm -f "$log"
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
  return "$rc"
}

# What each bounded fuzz run did, from ctest's full log.
collect_fuzz_stats() {
  local log="$root/$prefix-fuzz/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  local test="" line
  while IFS= read -r line; do
    case "$line" in
      *" Testing: "*) test=${line##* Testing: } ;;
      stat::number_of_executed_units:*) fuzz_lines+=("  $test: ${line##*: } executions") ;;
    esac
  done <"$log"
}

# The whole suite under the sanitizers: leaks, bad accesses and undefined behaviour end the
# test at the first report. Narrow leak suppressions for system libraries only.
asan_tests() {
  local rc=0
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  run_ctest "$prefix-asan" || rc=$?
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  return "$rc"
}

fuzz_tests() {
  local rc=0
  run_ctest "$prefix-fuzz" -L fuzz || rc=$?
  collect_fuzz_stats
  return "$rc"
}

stage deps "$root/scripts/deps.sh"

# The end-to-end scenarios mostly wait for the model's 5-second ticks, each on a display of its
# own: they run many at a time, after the rest of the suite has used the cores.
# A scenario skipped while the mend it checks has not landed names that mend.
e2e_tests() {
  local rc=0
  run_ctest "$prefix" -L e2e -j "${VELMORA_E2E_JOBS:-8}" || rc=$?
  local line
  while IFS= read -r line; do
    skip_lines+=("  ${line#SKIPPED: }")
  done < <(grep -h '^SKIPPED: ' "$root/$prefix/Testing/Temporary/LastTest.log" 2>/dev/null)
  return "$rc"
}

if stage release-build "$root/scripts/build.sh" "$prefix" -DCMAKE_BUILD_TYPE=Release; then
  stage release-tests run_ctest "$prefix" -LE e2e
  stage e2e-tests e2e_tests
fi

# Debug: at -O2 GCC reports false -Wrestrict hits inside sanitized std::string code.
stage asan-build "$root/scripts/build.sh" "$prefix-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_SANITIZE=ON &&
  stage asan-tests asan_tests

# Only the engine's thread test: the engine holds no state that two runs share.
tsan_tests() {
  local rc=0
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  run_ctest "$prefix-tsan" -L threads || rc=$?
  unset TSAN_OPTIONS
  return "$rc"
}

stage tsan-build "$root/scripts/build.sh" "$prefix-tsan" -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_TSAN=ON -- engine_threads_test &&
  stage tsan-tests tsan_tests

stage fuzz-build "$root/scripts/build.sh" "$prefix-fuzz" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -- velmora_fuzzers &&
  stage fuzz-tests fuzz_tests

echo
echo "Stage times:"
printf '%s\n' "${stage_lines[@]}"
echo "  total            $(printf '%5d' "$SECONDS") s"
if [ ${#fuzz_lines[@]} -gt 0 ]; then
  echo "Fuzzing:"
  printf '%s\n' "${fuzz_lines[@]}"
fi
if [ ${#skip_lines[@]} -gt 0 ]; then
  echo "Skipped ($skipped):"
  printf '%s\n' "${skip_lines[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
