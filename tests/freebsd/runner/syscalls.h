/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * FreeBSD's system calls, by FreeBSD's numbers: one table row each,
 * its name, how its arguments are shown, and a small handler that
 * either has Linux do the work (with FreeBSD's flags made Linux's) or
 * answers itself.  Adding a call is one row and one function.
 */
#ifndef RUNNER_SYSCALLS_H
#define RUNNER_SYSCALLS_H

#include <cstdint>
#include <string>

#include "kernel_state.h"
#include "tracee.h"

/* One call in flight, from its entry stop to its exit stop. */
struct call {
	long	nr;		/* FreeBSD's number */
	uint64_t arg[6];
	/* Decided at entry: */
	bool	answered;	/* the runner's own result, below */
	int64_t	value;		/* the result, when answered and error is 0 */
	int	error;		/* a FreeBSD errno, or 0 */
	long	linux_nr;	/* otherwise Linux runs this */
	uint64_t linux_arg[6];
	/* Given Linux's result, which is already FreeBSD's value or errno,
	 * anything to mend in it; null: nothing. */
	void	(*after)(struct call &c, const struct tracee &t, int64_t linux_ret);
	std::string note;	/* for the trace */
	std::string refusal;	/* not empty: the runner cannot answer this
				 * faithfully, and the run ends, saying so */
};

struct syscall_row {
	long	nr;
	const char *name;
	const char *args;	/* one letter an argument: i d x p s u, see
				 * syscalls.cpp */
	void	(*handle)(struct call &c, struct tracee &t,
		    struct kernel_state &k);
};

/* The row for a number, or null: a call the runner does not know. */
const struct syscall_row *find_syscall(long nr);

/* FreeBSD's errno for Linux's. */
int	freebsd_errno(int linux_errno);

/* The call as the trace shows it, arguments then result. */
std::string show_call(const struct syscall_row &row, const struct call &c,
	    const struct tracee &t);

#endif
