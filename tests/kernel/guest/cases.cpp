/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The cases, in the order the guest's swap goes through them: none, one
 * idle area, the same area under pressure, two areas.  Each case is one
 * run of the tool, said on the console with what the oracle read right
 * before and right after it; the host judges every line.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cases.h"
#include "console.h"
#include "guest.h"
#include "oracle.h"

static const char *const plain[] = {"vmgauge", nullptr};
static const char *const metric[] = {"vmgauge", "-p", nullptr};
static const char *const bad_option[] = {"vmgauge", "-x", nullptr};

static const struct tool_case no_swap[] = {
	{"no-swap", nullptr, plain, stdout_to::pipe, nullptr, false, false, 0},
	{"no-swap-p", nullptr, metric, stdout_to::pipe, nullptr, false, false, 0},
};

static const struct tool_case idle[] = {
	{"idle", nullptr, plain, stdout_to::pipe, nullptr, false, true, 0},
	{"idle-p", nullptr, metric, stdout_to::pipe, nullptr, false, true, 0},
};

static const struct tool_case pressure[] = {
	{"pressure", nullptr, plain, stdout_to::pipe, nullptr, false, true, 0},
	{"pressure-p", nullptr, metric, stdout_to::pipe, nullptr, false, true, 0},
	{"unprivileged", nullptr, plain, stdout_to::pipe, nullptr, true, true, 0},
	{"unprivileged-p", nullptr, metric, stdout_to::pipe, nullptr, true, true, 0},
	{"moving", nullptr, plain, stdout_to::pipe, nullptr, false, true, 16},
	{"stdout-closed", nullptr, plain, stdout_to::closed, nullptr, false, false, 0},
	{"usage", nullptr, bad_option, stdout_to::pipe, nullptr, false, false, 0},
	{"no-kvm", nullptr, plain, stdout_to::pipe, no_dev_root, false, false, 0},
};

static const struct tool_case two_areas[] = {
	{"two-areas", nullptr, plain, stdout_to::pipe, nullptr, false, true, 0},
	{"two-areas-p", nullptr, metric, stdout_to::pipe, nullptr, false, true, 0},
	{"two-areas-unprivileged", nullptr, metric, stdout_to::pipe, nullptr, true, true, 0},
};

static const struct tool_case near_ceiling[] = {
	{"near-ceiling", nullptr, plain, stdout_to::pipe, nullptr, false, true, 0},
};

/*
 * Near the ceiling, on a boot whose ceiling is below the two areas'
 * pages (vmgauge.near_ceiling=yes): the child grows a few MiB at a time
 * until the oracle's figure over the ceiling is at the warning level,
 * and no further: past the ceiling the kernel can stall.  The host then
 * holds the figure over the pages alone below 75, where a gauge over
 * the total would still show green.
 */
static constexpr int near_level = 90;
static constexpr unsigned near_step = 4, near_most = 256;

static bool
grow_near_ceiling(struct grower *g)
{
	for (unsigned grown = 0;; grown += near_step) {
		struct swap_state s = read_swap_state();

		if (!s.readable) {
			say("fatal: the oracle could not read the kernel's swap");
			return false;
		}
		if (expected_figure(&s) >= near_level) {
			say("near the ceiling: %d over the ceiling, %d over the pages, "
			    "the child holding %u MiB", expected_figure(&s),
			    figure_by_total(&s), g->mib);
			return true;
		}
		if (grown >= near_most || !grower_grow(g, near_step)) {
			say("fatal: %d over the ceiling, %u MiB on", expected_figure(&s),
			    grown);
			return false;
		}
	}
}

/*
 * The child holds more than the guest's 256 MiB of memory from the
 * first area's pressure on, and more again with two areas, never more
 * than the smaller ceiling of the kern.maxswzone boot can track.
 */
static const struct phase phases[] = {
	{"no swap configured", -1, 0, no_swap, sizeof(no_swap) / sizeof(no_swap[0]),
	    nullptr},
	{"one idle area", 0, 0, idle, sizeof(idle) / sizeof(idle[0]), nullptr},
	{"one area under pressure", -1, 256, pressure,
	    sizeof(pressure) / sizeof(pressure[0]), nullptr},
	{"two areas", 1, 96, two_areas, sizeof(two_areas) / sizeof(two_areas[0]),
	    nullptr},
	{"near the ceiling", -1, 0, near_ceiling,
	    sizeof(near_ceiling) / sizeof(near_ceiling[0]), grow_near_ceiling},
};

/* A reading moved by the swap under it is taken again, this often. */
static constexpr int tries_bound = 3;

static void
state_word(const struct swap_state *s, char *buf, size_t size)
{
	if (!s->readable)
		(void)snprintf(buf, size, "unreadable");
	else
		(void)snprintf(buf, size, "%llu:%llu:%llu:%u",
		    (unsigned long long)s->used, (unsigned long long)s->pages,
		    (unsigned long long)s->ceiling, s->areas);
}

static void
status_word(const struct program_result *r, char *buf, size_t size)
{
	switch (r->status) {
	case RUN_SIGNALLED:
		(void)snprintf(buf, size, "signal:%d", r->signal);
		break;
	case RUN_TIMED_OUT:
		(void)snprintf(buf, size, "timeout");
		break;
	case RUN_NOT_STARTED:
		(void)snprintf(buf, size, "not-started");
		break;
	default:
		(void)snprintf(buf, size, "%d", r->status);
		break;
	}
}

/* The figure of a result line, either form; -1 when it is none. */
static long
figure_of(const struct program_result *r)
{
	static const char name[] = "freebsd_swap_usage_percent ";
	char line[sizeof(r->out) + 1];
	const char *p;
	char *end;
	long n;

	(void)memcpy(line, r->out, r->out_len);
	line[r->out_len] = '\0';
	p = line;
	if (strncmp(p, name, sizeof(name) - 1) == 0)
		p += sizeof(name) - 1;
	if (*p < '0' || *p > '9')
		return -1;
	n = strtol(p, &end, 10);
	return strcmp(end, "\n") == 0 ? n : -1;
}

/* The oracle's verdict: a figure between its two readings. */
static bool
bracketed(const struct program_result *r, const struct swap_state *before,
    const struct swap_state *after)
{
	int lo = expected_figure(before), hi = expected_figure(after);
	long n = figure_of(r);

	if (lo > hi) {
		int t = lo;
		lo = hi;
		hi = t;
	}
	return r->status == 0 && n >= lo && n <= hi;
}

static bool
moved(const struct swap_state *a, const struct swap_state *b)
{
	return a->used != b->used || a->pages != b->pages ||
	    a->ceiling != b->ceiling || a->areas != b->areas;
}

void
run_case(const struct tool_case *c, struct grower *g)
{
	struct program_run run = {c->path != nullptr ? c->path : tool_path,
	    c->argv, c->root, c->unprivileged, c->out};
	struct program_result r;
	struct swap_state before, after;
	char status[32], out[3 * sizeof(r.out) + 4], err[3 * sizeof(r.err) + 4];
	char b[96], a[96];
	int tries;

	for (tries = 1;; tries++) {
		before = read_swap_state();
		if (c->grow_between > 0 && !grower_grow(g, c->grow_between))
			say("fatal: the pressure child could not grow by %u MiB",
			    c->grow_between);
		r = run_program(&run);
		after = read_swap_state();
		/* Only a reading can be bracketed, and only moving swap
		 * excuses a figure outside it. */
		if (!c->reading || tries == tries_bound ||
		    bracketed(&r, &before, &after) || !moved(&before, &after))
			break;
	}
	status_word(&r, status, sizeof(status));
	escape(r.out, r.out_len, out, sizeof(out));
	escape(r.err, r.err_len, err, sizeof(err));
	state_word(&before, b, sizeof(b));
	state_word(&after, a, sizeof(a));
	say("case=%s status=%s out=%s err=%s before=%s after=%s tries=%d",
	    c->name, status, out, err, b, a, tries);
}

void
run_cases(void)
{
	size_t count = sizeof(phases) / sizeof(phases[0]);
	char near[8];

	say("dmmax=%ld", swap_dmmax());
	/* The last phase only where the host asks for it. */
	if (strcmp(kernel_env("vmgauge.near_ceiling", near, sizeof(near), "no"),
	    "yes") != 0)
		count--;
	run_phases(phases, count);
}

void
run_phases(const struct phase *phases, size_t count)
{
	struct grower g = {};
	bool growing = false;

	for (size_t n = 0; n < count; n++) {
		const struct phase &p = phases[n];
		say("phase: %s", p.name);
		if (p.prepare != nullptr && !p.prepare(&g))
			break;
		if (p.attach >= 0 && !attach_swap(p.attach))
			break;
		if (p.grow > 0) {
			if (!growing && !(growing = grower_start(&g))) {
				say("fatal: the pressure child did not start");
				break;
			}
			if (!grower_grow(&g, p.grow)) {
				say("fatal: the pressure child could not grow by %u MiB", p.grow);
				break;
			}
			say("pressure: the child holds %u MiB", g.mib);
		}
		for (size_t i = 0; i < p.count; i++)
			run_case(&p.cases[i], &g);
	}
	/* Swap goes off at power-off, and a process holding swapped pages
	 * then is killed: end the child first. */
	if (growing)
		grower_stop(&g);
}
