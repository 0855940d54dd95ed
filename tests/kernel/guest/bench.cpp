/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The tool's cost on FreeBSD's kernel: runs of `vmgauge -p`, dynamic
 * and static, and of empty programs of our own, taken in turns and
 * timed from fork to reaped.  Under emulation only their ratios mean
 * anything.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "console.h"
#include "guest.h"
#include "run_program.h"

static constexpr unsigned most_runs = 2000;

/*
 * The programs timed, in turns: the dynamic and the static tool, and
 * the empty program with the C library alone (the floor the ratios
 * are taken over), linked with libkvm as the dynamic tool is, and
 * statically as the static tool is.  One the image lacks (the static
 * ones, where the base has no static libraries) is left out.
 */
static const char *const tool_argv[] = {"vmgauge", "-p", nullptr};
static const char *const empty_argv[] = {"empty", nullptr};
static const struct {
	const char		*name;
	const char		*path;
	const char *const	*argv;
} programs[] = {
	{"tool", "/usr/local/bin/vmgauge-dynamic", tool_argv},
	{"static_tool", "/usr/local/bin/vmgauge-static", tool_argv},
	{"empty", "/sbin/empty", empty_argv},
	{"empty_kvm", "/sbin/empty-kvm", empty_argv},
	{"empty_static", "/sbin/empty-static", empty_argv},
};
static constexpr size_t nprograms = sizeof(programs) / sizeof(programs[0]);
static long long ns[nprograms][most_runs];

static long long
now_ns(void)
{
	struct timespec ts;

	(void)clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static bool
timed(const struct program_run *r, long long *t)
{
	long long t0 = now_ns();
	struct program_result res = run_program(r);

	*t = now_ns() - t0;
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
	struct program_run run[nprograms];
	bool present[nprograms];
	long long total[nprograms] = {};
	char line[1024];
	size_t used;

	if (runs == 0 || runs > most_runs)
		runs = most_runs;
	/* A real reading, not the no-swap path. */
	if (!attach_swap(0))
		return;
	for (size_t p = 0; p < nprograms; p++) {
		run[p] = {programs[p].path, programs[p].argv, nullptr, false,
		    stdout_to::dev_null};
		present[p] = access(programs[p].path, X_OK) == 0;
		if (present[p] && run_program(&run[p]).status != 0) {
			say("fatal: %s ended with a status other than 0", programs[p].path);
			return;
		}
	}
	for (unsigned i = 0; i < runs; i++)
		for (size_t p = 0; p < nprograms; p++) {
			if (!present[p])
				continue;
			if (!timed(&run[p], &ns[p][i])) {
				say("fatal: run %u of %s failed", i, programs[p].path);
				return;
			}
			total[p] += ns[p][i];
		}
	used = (size_t)snprintf(line, sizeof(line), "runs=%u", runs);
	for (size_t p = 0; p < nprograms && used < sizeof(line); p++)
		if (present[p])
			used += (size_t)snprintf(line + used, sizeof(line) - used,
			    " %s_total_ns=%lld %s_median_ns=%lld", programs[p].name,
			    total[p], programs[p].name, median(ns[p], runs));
	say("bench: %s", line);
}
