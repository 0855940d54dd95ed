/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * How sysctl(3) hands back a read-only value, shared by the stand-in
 * and the test double.
 */
#ifndef VMGAUGE_SYSCTL_REPLY_H
#define VMGAUGE_SYSCTL_REPLY_H

#include <cstddef>

int	sysctl_reply(const void *value, size_t size, void *oldp,
	    size_t *oldlenp, const void *newp, size_t newlen);

#endif
