/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * FreeBSD's system calls, by FreeBSD's numbers: one table row each,
 * its name, how its arguments are shown, and a handler that returns
 * its verdict: have Linux run a call (with FreeBSD's flags made
 * Linux's), answer, fail with an errno, or refuse.  A call that Linux
 * runs as it is needs no handler of its own, only its row.  The
 * numbers are listed in freebsd_abi.h; each has its row.
 */
#ifndef RUNNER_SYSCALLS_H
#define RUNNER_SYSCALLS_H

#include <cstdint>
#include <string>

#include <sys/user.h>

#include "kernel_state.h"
#include "tracee.h"

struct call;

/*
 * What a handler decides, at the call's entry.  A handler returns one
 * or does not compile (the type is [[nodiscard]], and the runner is
 * built with -Werror=return-type and -Werror=unused-result); one left
 * as none still ends the run, naming the call.
 */
enum class verdict_kind { none, pass, answer, fail, refuse };

struct [[nodiscard]] verdict {
	verdict_kind kind = verdict_kind::none;
	long	linux_nr = 0;		/* pass: Linux runs this */
	uint64_t linux_arg[6] = {};
	/* pass: Linux's result, already FreeBSD's value or errno, mended;
	 * null: nothing to mend. */
	void	(*after)(struct call &c, int64_t linux_ret) = nullptr;
	int64_t	value = 0;		/* answer */
	int	error = 0;		/* fail: a FreeBSD errno */
	std::string why;		/* refuse: what the runner cannot answer */
};

/* One call in flight, from its entry stop to its exit stop. */
struct call {
	long	nr;		/* FreeBSD's number */
	uint64_t arg[6];
	struct verdict decided;	/* at entry */
	/* FreeBSD's result, at exit: */
	int64_t	value;
	int	error;		/* a FreeBSD errno, or 0 */
	std::string note;	/* for the trace */
};

struct syscall_row {
	long	nr;
	const char *name;
	const char *args;	/* one letter an argument: i d x p s u, see
				 * syscalls.cpp */
	verdict	(*handle)(struct call &c, struct tracee &t,
		    struct kernel_state &k);
};

/* The row for a number, or null: a call the runner does not know. */
const struct syscall_row *find_syscall(long nr);

/*
 * FreeBSD's errno for Linux's, by name; false for one the runner does
 * not know, which ends the run.
 */
bool	freebsd_errno(int linux_errno, int &out);

/*
 * FreeBSD's side of the call on amd64.  At entry: the verdict, made
 * into what Linux runs (nothing, when the runner answers); false, with
 * fatal, for a call with no verdict or a refused one.  At exit: Linux's
 * result made FreeBSD's, with the carry flag set and the errno in %rax
 * on failure, clear on success, and the argument registers as they
 * were, as FreeBSD's kernel leaves them; false, with fatal, for a Linux
 * errno FreeBSD's cannot be found for.
 */
bool	enter_call(const struct syscall_row &row, struct call &c,
	    struct user_regs_struct &regs, std::string &fatal);
bool	leave_call(const struct syscall_row &row, struct call &c,
	    struct user_regs_struct &regs, std::string &fatal);

/* The call as the trace shows it, arguments then result. */
std::string show_call(const struct syscall_row &row, const struct call &c,
	    const struct tracee &t);

#endif
