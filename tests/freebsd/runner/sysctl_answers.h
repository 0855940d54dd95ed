/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * FreeBSD's sysctl as the runner answers it, by MIB (__sysctl) and by
 * name (__sysctlbyname): the nodes FreeBSD's loader, libc and libkvm
 * read, each given with FreeBSD's rules for the old length.
 */
#ifndef RUNNER_SYSCTL_ANSWERS_H
#define RUNNER_SYSCTL_ANSWERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_state.h"
#include "tracee.h"

/* The arguments of one request, as the process gave them. */
struct sysctl_request {
	uint64_t old;		/* oldp */
	uint64_t oldlenp;
	uint64_t new_;		/* newp */
	uint64_t newlen;
};

/* Both return 0 or a FreeBSD errno; name says what was asked, for the
 * trace. */
int	sysctl_by_mib(const struct tracee &t, struct kernel_state &k,
	    const std::vector<int> &mib, const struct sysctl_request &r,
	    std::string &name);
int	sysctl_by_name(const struct tracee &t, struct kernel_state &k,
	    const std::string &name, const struct sysctl_request &r);

#endif
