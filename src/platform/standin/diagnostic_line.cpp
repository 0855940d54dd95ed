#include <cstdio>

#include <unistd.h>

#include "diagnostic_line.h"

/* A line too long for the buffer is cut to fit, still in one write. */
void
write_diagnostic_line(const char *prefix, const char *subject,
    const char *reason)
{
	char line[256];
	int len;

	if (subject != nullptr)
		len = snprintf(line, sizeof(line), "%s: %s: %s\n", prefix,
		    subject, reason);
	else
		len = snprintf(line, sizeof(line), "%s: %s\n", prefix, reason);
	if (len > 0)
		(void)write(STDERR_FILENO, line, (size_t)len < sizeof(line) ?
		    (size_t)len : sizeof(line) - 1);
}
