#!/usr/bin/env bash
# Installs the driver and the simulator from a build tree into a temporary prefix, builds the installed
# C examples with the CMakeLists.txt installed beside them (find_package) and one with pkg-config, and
# runs them and a Python example on the simulated chassis, with nothing of the build tree on any path.
# Usage: installed_tree_test.sh BUILD_DIR [EXTRA_C_FLAGS]
set -euo pipefail
build=$1
extra_flags=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

for component in driver simulator; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
examples=$prefix/share/kq7120/examples
export KQ7120_VISA_LIBRARY=$prefix/lib/kq7120-sim/libvisa.so
export KQ7120_SIM_STATE_DIR=$work/state
# A runtime folder of its own: a chassis server of the user stays out of the way.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

expect() {
  grep -q "$1" <<<"$2" || {
    echo "expected \"$1\" in: $2"
    exit 1
  }
}

cmake -S "$examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$extra_flags" >/dev/null
cmake --build "$work/examples" >/dev/null
expect "Channel 3: 2.5 V" "$(cd "$work" && "$work/examples/scan_and_set" cmake.log)"
expect "Playing a sine on channels 1 and 2" "$("$work/examples/arb_output")"
expect "Streamed 2000 samples per channel" "$("$work/examples/fifo_output")"
expect "Playing 60 steps" "$("$work/examples/arb_sequence")"
echo "find_package: the installed examples built and ran"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -r -a pc_flags <<<"$(pkg-config --cflags --libs kq7120)"
read -r -a c_flags <<<"$extra_flags"
cc -std=c11 "${c_flags[@]}" "$examples/scan_and_set.c" "${pc_flags[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir kq7120)" -o "$work/scan_and_set"
expect "Channel 3: 2.5 V" "$(cd "$work" && "$work/scan_and_set" pkg-config.log)"
echo "pkg-config: built and ran"

# The installed Python package finds its driver by itself; the example selects the simulator.
# KQ_PYTHON_PRELOAD: the sanitizer runtime, which an uninstrumented interpreter must load first.
unset KQ7120_VISA_LIBRARY
expect "Channel 3: 2.5 V" "$(LD_PRELOAD=${KQ_PYTHON_PRELOAD:-} PYTHONPATH=$prefix/lib/python3/dist-packages \
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$examples/python/dc_scan.py" --simulator)"
echo "Python: ran"
