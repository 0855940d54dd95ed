/* SPDX-License-Identifier: BSD-2-Clause */
/* What the runner reads of a FreeBSD base's own headers. */
#ifndef RUNNER_BASE_HEADERS_H
#define RUNNER_BASE_HEADERS_H

#include <string>

/* __FreeBSD_version from the base's osreldate.h, or die. */
long	base_osreldate(const std::string &base);

/* A call's name from the base's sys/syscall.h, for one the runner does
 * not know; says so when the base has none. */
std::string base_syscall_name(const std::string &base, long nr);

#endif
