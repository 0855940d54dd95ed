/* SPDX-License-Identifier: BSD-2-Clause */
#include "tracee.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <unistd.h>

/*
 * /proc/PID/mem reaches every mapping, read-only ones too, as the
 * kernel writes the initial stack and copyout does.
 */
bool
tracee_attach_memory(struct tracee &t)
{
	char path[64];

	(void)snprintf(path, sizeof(path), "/proc/%d/mem", (int)t.pid);
	t.mem = open(path, O_RDWR | O_CLOEXEC);
	return t.mem != -1;
}

bool
get_regs(struct tracee &t)
{
	return ptrace(PTRACE_GETREGS, t.pid, nullptr, &t.regs) == 0;
}

// Writes back all of t.regs, so get_regs must have filled it first; ptrace needs the process
// stopped for both.
bool
set_regs(struct tracee &t)
{
	return ptrace(PTRACE_SETREGS, t.pid, nullptr, &t.regs) == 0;
}

void
get_call_args(const struct user_regs_struct &regs, uint64_t arg[6])
{
	arg[0] = regs.rdi;
	arg[1] = regs.rsi;
	arg[2] = regs.rdx;
	// The syscall instruction overwrites %rcx with the return address, so the fourth argument
	// travels in %r10.
	arg[3] = regs.r10;
	arg[4] = regs.r8;
	arg[5] = regs.r9;
}

void
set_call_args(struct user_regs_struct &regs, const uint64_t arg[6])
{
	regs.rdi = arg[0];
	regs.rsi = arg[1];
	regs.rdx = arg[2];
	regs.r10 = arg[3];
	regs.r8 = arg[4];
	regs.r9 = arg[5];
}

bool
read_memory(const struct tracee &t, uint64_t addr, void *buf, size_t len)
{
	// A short read counts as failure, though buf may already hold some bytes.
	return pread(t.mem, buf, len, (off_t)addr) == (ssize_t)len;
}

bool
write_memory(const struct tracee &t, uint64_t addr, const void *buf, size_t len)
{
	return pwrite(t.mem, buf, len, (off_t)addr) == (ssize_t)len;
}

// Reads byte by byte, so a string ending just before an unmapped page still succeeds. max counts
// the NUL: with max 4, "abc" is read, but "abcd" gives false and leaves its four bytes in out.
bool
read_string(const struct tracee &t, uint64_t addr, size_t max, std::string &out)
{
	char c;

	out.clear();
	for (size_t i = 0; i < max; i++) {
		if (!read_memory(t, addr + i, &c, 1))
			return false;
		if (c == '\0')
			return true;
		out += c;
	}
	return false;
}
