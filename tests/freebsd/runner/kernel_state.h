/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * What the runner's stand-in kernel answers from: the swap areas, the
 * figures FreeBSD's sysctl publishes, the faults asked for, and the
 * little it keeps of the process (signal mask, sigfastblock word).
 * Made in one place, kernel_state_for, from the options; the defaults
 * are here.
 */
#ifndef RUNNER_KERNEL_STATE_H
#define RUNNER_KERNEL_STATE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "freebsd_abi.h"

struct options;
struct root_files;

struct swap_area {
	uint64_t pages;		/* its size */
	uint64_t used;		/* pages in use */
};

struct kernel_state {
	std::vector<struct swap_area> areas;	/* default: /proc/swaps' */
	uint64_t swap_maxpages = UINT64_MAX;	/* vm.swap_maxpages: no ceiling */
	/* Its width: amd64's u_long; 4 is a 32-bit kernel's, 16 one wider
	 * than any caller's buffer. */
	int	swap_maxpages_bytes = 8;
	int	dmmax = 32;		/* vm.dmmax, FreeBSD's own */
	long	osreldate = 0;		/* kern.osreldate: of the libc run */
	int	ncpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));	/* hw.ncpu */
	int	pagesize = static_cast<int>(sysconf(_SC_PAGESIZE));	/* hw.pagesize */

	/* Faults: a sysctl name failing with a FreeBSD errno; writes to a
	 * descriptor failing likewise. */
	std::map<std::string, int> sysctl_errno;
	std::map<int, int> write_errno;
	/* The Nth MAP_ALIGNED mapping finds the range it was to take in use
	 * (0: none does), as when the address space has no such room. */
	int	map_collide = 0;
	int	aligned_mmaps = 0;	/* how many have been asked */

	/* The process. */
	uint64_t fastblock_word = 0;	/* sigfastblock's word, 0: none */
	struct fbsd::sigset mask = {};	/* kept, never applied */
};

/*
 * The kernel for a run: the options over the defaults.  The release is
 * that of the libc the program runs with: the base's osreldate.h for its
 * own, the ABI tag of another set's.  Dies on what it cannot read.
 */
struct kernel_state kernel_state_for(const struct options &o,
	    const struct root_files &root);

#endif
