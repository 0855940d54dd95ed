/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * FreeBSD's process start, made out of Linux's: once Linux has loaded
 * the executable and its interpreter, the stack is laid out again and
 * the registers set as FreeBSD's exec leaves them.
 */
#ifndef RUNNER_PROCESS_START_H
#define RUNNER_PROCESS_START_H

#include <cstdint>
#include <string>
#include <vector>

#include "tracee.h"

struct start_info {
	long	osreldate;		/* AT_OSRELDATE */
	int	ncpus;			/* AT_NCPUS */
	bool	sigfastblock;		/* AT_BSDFLAGS offers sigfastblock(2) */
	std::vector<std::string> env;	/* the whole environment */
};

/*
 * At the stop after a successful execve: from Linux's initial stack
 * (argc, argv, envp, Linux's auxiliary vector) a FreeBSD one below it,
 * %rdi its address and %rsp 8 modulo 16.  On failure, says why in err.
 */
bool	start_as_freebsd(struct tracee &t, const struct start_info &info,
	    std::string &err);

#endif
