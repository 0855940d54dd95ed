/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The traced FreeBSD process as the runner sees it: its registers and
 * its memory.
 */
#ifndef RUNNER_TRACEE_H
#define RUNNER_TRACEE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>
#include <sys/user.h>

struct tracee {
	pid_t	pid;
	int	mem;		/* /proc/PID/mem, read and written */
	struct user_regs_struct regs;
};

bool	tracee_attach_memory(struct tracee &t);
bool	get_regs(struct tracee &t);
bool	set_regs(struct tracee &t);
/* A system call's six argument registers, in order: %rdi, %rsi, %rdx,
 * %r10, %r8, %r9 on both systems. */
void	get_call_args(const struct user_regs_struct &regs, uint64_t arg[6]);
void	set_call_args(struct user_regs_struct &regs, const uint64_t arg[6]);
bool	read_memory(const struct tracee &t, uint64_t addr, void *buf, size_t len);
bool	write_memory(const struct tracee &t, uint64_t addr, const void *buf,
	    size_t len);
/* A NUL-terminated string of at most max bytes; false if unreadable. */
bool	read_string(const struct tracee &t, uint64_t addr, size_t max,
	    std::string &out);

#endif
