/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A case: one run of a program in the guest, said on the console with
 * what the oracle read right before and right after it.  Cases come in
 * phases, each of which first sets the swap as its cases need it.
 */
#ifndef GUEST_CASES_H
#define GUEST_CASES_H

#include <cstddef>

#include "grower.h"
#include "run_program.h"

struct tool_case {
	const char		*name;
	const char		*path;		/* null: the tool */
	const char *const	*argv;
	stdout_to		 out;
	const char		*root;		/* chroot first, or null */
	bool			 unprivileged;
	bool			 reading;	/* a figure, which the oracle brackets */
	/*
	 * MiB the pressure child adds after the oracle's first reading
	 * and before the tool's: swap that moves within the bracket.
	 */
	unsigned		 grow_between;
};

/* How the swap stands for a phase's cases. */
struct phase {
	const char		*name;
	int			 attach;	/* swap_areas[attach] first, or -1 */
	unsigned		 grow;		/* MiB the child adds first */
	const struct tool_case	*cases;
	size_t			 count;
	/* First, or null; false ends the phases. */
	bool			(*prepare)(struct grower *g);
};

void	run_case(const struct tool_case *c, struct grower *g);

/* Each phase in turn; the pressure child ended after the last. */
void	run_phases(const struct phase *phases, size_t count);

#endif
