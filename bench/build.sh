# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# The benchmarks' build: a Release configuration with the benchmark's
# programs (bench/CMakeLists.txt) and no tests.  Sourced by bash scripts
# run from the project's top directory:
#
#   . bench/build.sh
#   build DIR [CMAKE-ARG...]   configure and build DIR, quietly; on a
#                              failure, its output and exit 1

build() {
	local dir=$1 log
	shift
	log=$(mktemp)
	if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
	    -DVMGAUGE_BENCH=ON -DVMGAUGE_TESTS=OFF "$@" &&
	    cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
		cat "$log" >&2
		rm -f "$log"
		echo "bench: the build in $dir failed" >&2
		exit 1
	fi
	rm -f "$log"
}
