/* SPDX-License-Identifier: BSD-2-Clause */
#include "console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

/* uart1, the host's second -serial; the call-out device, which waits
 * for no carrier. */
static const char results_port[] = "/dev/cuau1";
// While this is -1, say writes to standard output alone.
static int results = -1;

bool
console_open(void)
{
	int fd;

	fd = open("/dev/console", O_RDWR);
	// open takes the lowest free descriptor, so anything but 0 means that descriptor 0 was already
	// in use.
	if (fd != 0) {
		if (fd != -1)
			(void)close(fd);
		return false;
	}
	if (dup2(0, 1) != 1 || dup2(0, 2) != 2)
		return false;
	// Opened non-blocking so that the open cannot wait on the line; clearing the flags afterwards
	// makes writes wait for room instead of failing with EAGAIN.
	results = open(results_port, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (results == -1 || fcntl(results, F_SETFL, 0) == -1) {
		say("fatal: %s: %s", results_port, strerror(errno));
		return false;
	}
	return true;
}

void
console_drain(void)
{
	(void)tcdrain(results);
	(void)tcdrain(STDOUT_FILENO);
}

void
say(const char *fmt, ...)	/* NOLINT(cert-dcl50-cpp): printf's own form, its format checked */
{
	static const char prefix[] = "vmgauge-guest: ";
	char line[32768];
	va_list ap;
	int n;

	(void)memcpy(line, prefix, sizeof(prefix) - 1);
	va_start(ap, fmt);
	n = vsnprintf(line + sizeof(prefix) - 1,
	    sizeof(line) - sizeof(prefix), fmt, ap);
	va_end(ap);
	if (n < 0)
		return;
	n += (int)sizeof(prefix) - 1;
	// vsnprintf returns the length it wanted, not what it stored. A longer line is held to 32766
	// bytes, so the newline replaces the terminating NUL inside the buffer.
	if (n > (int)sizeof(line) - 2)
		n = (int)sizeof(line) - 2;
	line[n++] = '\n';
	(void)write(STDOUT_FILENO, line, (size_t)n);
	if (results != -1)
		(void)write(results, line, (size_t)n);
}

static bool
plain_byte(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
	    (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' ||
	    c == '/' || c == '-';
}

void
escape(const char *in, size_t len, char *out, size_t outlen)
{
	static const char hex[] = "0123456789ABCDEF";
	size_t i, o;

	o = 0;
	for (i = 0; i < len; i++) {
		auto c = (unsigned char)in[i];
		// Keeps room for one %XX, the cut mark and the NUL. With outlen 8, one escaped byte fills
		// 3, the mark ends at 6 and the NUL takes index 6. outlen must be at least 4.
		if (o + 4 + 3 >= outlen) {
			(void)memcpy(out + o, "%..", 3);
			o += 3;
			break;
		}
		if (plain_byte(c)) {
			out[o++] = (char)c;
		} else {
			out[o++] = '%';
			out[o++] = hex[c >> 4];
			out[o++] = hex[c & 15];
		}
	}
	out[o] = '\0';
}
