/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * What the runner's stand-in kernel answers from: the swap areas, the
 * figures FreeBSD's sysctl publishes, the faults asked for, and the
 * little it keeps of the process (signal mask, sigfastblock word).
 */
#ifndef RUNNER_KERNEL_STATE_H
#define RUNNER_KERNEL_STATE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "freebsd_abi.h"

struct swap_area {
	uint64_t pages;		/* its size */
	uint64_t used;		/* pages in use */
};

struct kernel_state {
	std::vector<struct swap_area> areas;
	uint64_t swap_maxpages;	/* vm.swap_maxpages */
	int	dmmax;		/* vm.dmmax */
	long	osreldate;	/* kern.osreldate */
	int	ncpus;		/* hw.ncpu */
	int	pagesize;	/* hw.pagesize */

	/* Faults: a sysctl name failing with a FreeBSD errno; writes to a
	 * descriptor failing likewise. */
	std::map<std::string, int> sysctl_errno;
	std::map<int, int> write_errno;

	/* The process. */
	uint64_t fastblock_word;	/* sigfastblock's word, 0: none */
	struct fbsd::sigset mask;	/* kept, never applied */
};

#endif
