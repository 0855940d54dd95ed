/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The tool's cost on FreeBSD's kernel: runs of `vmgauge -p` and of an
 * empty program of our own, taken in turns and timed from fork to
 * reaped.  Under emulation only their ratio means anything.
 */
#include <cstdlib>
#include <ctime>

#include "console.h"
#include "guest.h"
#include "run_program.h"

static constexpr unsigned most_runs = 5000;
static long long tool_ns[most_runs], empty_ns[most_runs];

static const char *const tool_argv[] = {"vmgauge", "-p", nullptr};
static const char *const empty_argv[] = {"empty", nullptr};

static long long
now_ns(void)
{
	struct timespec ts;

	(void)clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static bool
timed(const struct program_run *r, long long *ns)
{
	long long t0 = now_ns();
	struct program_result res = run_program(r);

	*ns = now_ns() - t0;
	return res.status == 0;
}

static int
by_value(const void *a, const void *b)
{
	long long x = *static_cast<const long long *>(a);
	long long y = *static_cast<const long long *>(b);

	return (x > y) - (x < y);
}

static long long
median(long long *v, unsigned n)
{
	qsort(v, n, sizeof(v[0]), by_value);
	return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void
run_bench(unsigned runs)
{
	const struct program_run tool = {tool_path, tool_argv, nullptr, false,
	    stdout_to::dev_null};
	const struct program_run empty = {"/sbin/empty",
	    empty_argv, nullptr, false, stdout_to::dev_null};
	struct program_result first;
	long long tool_total = 0, empty_total = 0;

	if (runs == 0 || runs > most_runs)
		runs = most_runs;
	/* A real reading, not the no-swap path. */
	if (!attach_swap(0))
		return;
	first = run_program(&tool);
	if (first.status != 0) {
		say("fatal: vmgauge -p ended with status %d", first.status);
		return;
	}
	for (unsigned i = 0; i < runs; i++) {
		if (!timed(&tool, &tool_ns[i]) || !timed(&empty, &empty_ns[i])) {
			say("fatal: run %u failed", i);
			return;
		}
		tool_total += tool_ns[i];
		empty_total += empty_ns[i];
	}
	say("bench: runs=%u tool_total_ns=%lld empty_total_ns=%lld "
	    "tool_median_ns=%lld empty_median_ns=%lld", runs, tool_total,
	    empty_total, median(tool_ns, runs), median(empty_ns, runs));
}
