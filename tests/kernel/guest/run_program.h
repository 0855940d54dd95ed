/* SPDX-License-Identifier: BSD-2-Clause */
/* One run of a program in the guest, its output and status caught. */
#ifndef GUEST_RUN_PROGRAM_H
#define GUEST_RUN_PROGRAM_H

#include <cstddef>

enum class stdout_to { pipe, closed, dev_null };

struct program_run {
	const char		*path;
	const char *const	*argv;
	const char		*root;		/* chroot(2) here first, or null */
	bool			 unprivileged;	/* uid and gid 65534, no groups */
	stdout_to		 out;
};

/* status: the exit status; these below 0 where it did not exit. */
enum {
	RUN_SIGNALLED = -1,	/* ended by a signal: signal holds it */
	RUN_TIMED_OUT = -2,	/* killed after the bound */
	RUN_NOT_STARTED = -3,	/* fork or a pipe failed */
};

struct program_result {
	int	status;
	int	signal;
	char	out[4096];
	size_t	out_len;
	char	err[4096];
	size_t	err_len;
};

/*
 * Killed, and RUN_TIMED_OUT, when it runs past this: a case that waits
 * for FreeBSD's cron to run its job waits two minutes at most.
 */
constexpr int	run_bound_seconds = 150;

struct program_result	run_program(const struct program_run *r);

/* Two close-on-exec pipes, a and b, or neither. */
bool	two_pipes(int a[2], int b[2]);

#endif
