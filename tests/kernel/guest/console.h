/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The guest's one channel to the host: lines on the serial console,
 * each "vmgauge-guest: ..." and written in one write(2), so that the
 * kernel's own messages cannot split one.
 */
#ifndef GUEST_CONSOLE_H
#define GUEST_CONSOLE_H

#include <cstddef>

/* Descriptors 0, 1 and 2 on /dev/console: init starts with none. */
bool	console_open(void);

void	say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/*
 * in[0..len) as one word for a line: every byte but [A-Za-z0-9_.:/-]
 * as %XX, cut (and ended with "%..") where out is too small.
 */
void	escape(const char *in, size_t len, char *out, size_t outlen);

#endif
