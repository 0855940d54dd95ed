/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The test's own oracle: the swap figures straight from the kernel,
 * one struct xswdev per area from vm.swap_info and the ceiling from
 * vm.swap_maxpages, never through libkvm or the tool.
 */
#ifndef GUEST_ORACLE_H
#define GUEST_ORACLE_H

#include <cstdint>

struct swap_state {
	bool		readable;
	unsigned	areas;
	uint64_t	used;		/* pages in use, every area */
	/*
	 * Pages configured as libkvm counts them: each area's blocks
	 * less vm.dmmax, where the kernel has that knob.
	 */
	uint64_t	pages;
	uint64_t	ceiling;	/* vm.swap_maxpages */
};

struct swap_state	read_swap_state(void);

/* What vmgauge must say for s; -1 where there is no swap. */
int	expected_figure(const struct swap_state *s);

/* The same over the pages configured alone, the ceiling ignored. */
int	figure_by_total(const struct swap_state *s);

/* vm.dmmax, or 0 where the kernel has none. */
long	swap_dmmax(void);

#endif
