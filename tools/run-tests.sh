#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test, then the other stages below.
# Installs missing packages first. A failing stage does not stop the later ones: every stage's result
# is listed at the end, and the script fails when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

# Each stage runs in a shell of its own that stops at its first failing command.
format_check() {
  # Every C and C++ source as .clang-format lays it out; tools/check-format.sh --fix rewrites them.
  tools/check-format.sh
}

sanitizer_tests() {
  local build=build-tests
  # The benchmarks are built too (not run: bench/run-benchmarks.sh does that), so a change that breaks
  # one is seen here.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
}

thread_sanitizer_test() {
  # The driver, VISA library and simulator in a tree of their own: two threads that open and use two
  # modules at once.
  local tsan=build-tsan
  cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DKQ_THREAD_SANITIZE=ON -DKQ_BUILD_PANEL=OFF \
    -DKQ_BUILD_BENCH=OFF >/dev/null
  cmake --build "$tsan" -j"$(nproc)" --target driver_first_use_threads_test
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan" --output-on-failure -R '^driver_first_use_threads_test$'
}

fuzz_runs() {
  # Every fuzz corpus replayed, then each fuzz target for a short bounded run.
  fuzz/run-fuzz.sh
}

package_test() {
  # The Debian packages, from a release build of their own: built, checked, installed and removed.
  tests/packaging/packages_test.sh build-package
}

results=()
failed=0
run_stage() {
  local name=$1 started=$SECONDS status=0
  echo "run-tests: stage \"$name\" starts at ${SECONDS} s"
  # Not in a condition: there, bash would ignore set -e inside the stage.
  (
    set -e
    "$2"
  )
  status=$?
  if [ "$status" -eq 0 ]; then
    results+=("passed  $name ($((SECONDS - started)) s)")
  else
    results+=("FAILED  $name (exit status $status, $((SECONDS - started)) s)")
    failed=1
  fi
  echo "run-tests: stage \"$name\" done at ${SECONDS} s"
}

run_stage "package installation" tools/install-deps.sh
run_stage "format check" format_check
run_stage "AddressSanitizer build and tests" sanitizer_tests
run_stage "ThreadSanitizer build and test" thread_sanitizer_test
run_stage "fuzz runs" fuzz_runs
run_stage "Debian packages" package_test

echo "run-tests: results after ${SECONDS} s"
printf '  %s\n' "${results[@]}"
exit "$failed"
