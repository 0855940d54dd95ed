/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The pressure child: a process that allocates and touches memory on
 * the init's word and holds it, so that the kernel pushes pages to swap
 * and keeps them there while the tool runs.
 */
#ifndef GUEST_GROWER_H
#define GUEST_GROWER_H

#include <sys/types.h>

struct grower {
	pid_t		pid;
	int		command;	/* MiB to add, as a 32-bit count */
	int		done;		/* one byte back: 'K' grown, 'F' not */
	unsigned	mib;		/* what it holds */
};

bool	grower_start(struct grower *g);

/* mib more, every page written; returns once it is all touched. */
bool	grower_grow(struct grower *g, unsigned mib);

void	grower_stop(struct grower *g);

#endif
