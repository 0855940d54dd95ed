/* SPDX-License-Identifier: BSD-2-Clause */
#include <cerrno>
#include <cstring>

#include "sysctl_reply.h"

/*
 * As sysctl(3) describes it: a null oldp asks only for the size; a
 * buffer too small gets what fits and ENOMEM; the value is read-only.
 */
int
sysctl_reply(const void *value, size_t size, void *oldp, size_t *oldlenp,
    const void *newp, size_t newlen)
{
	if (newp != nullptr || newlen != 0) {
		errno = EPERM;
		return -1;
	}
	if (oldlenp == nullptr) {
		errno = EINVAL;
		return -1;
	}
	if (oldp == nullptr) {
		*oldlenp = size;
		return 0;
	}
	if (*oldlenp < size) {
		(void)memcpy(oldp, value, *oldlenp);
		errno = ENOMEM;
		return -1;
	}
	(void)memcpy(oldp, value, size);
	*oldlenp = size;
	return 0;
}
