/* SPDX-License-Identifier: BSD-2-Clause */
#include <cstdio>

#include <unistd.h>

#include "diagnostic_line.h"

/*
 * A line too long for the buffer is cut to fit, and still ends with its
 * newline, in one write.
 */
void
write_diagnostic_line(const char *prefix, const char *subject,
    const char *reason)
{
	char line[256];
	size_t n;
	int len;

	if (subject != nullptr)
		len = snprintf(line, sizeof(line), "%s: %s: %s\n", prefix,
		    subject, reason);
	else
		len = snprintf(line, sizeof(line), "%s: %s\n", prefix, reason);
	if (len <= 0)
		return;
	n = (size_t)len;
	if (n >= sizeof(line)) {
		n = sizeof(line) - 1;
		line[n - 1] = '\n';
	}
	(void)write(STDERR_FILENO, line, n);
}
