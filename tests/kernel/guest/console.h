/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The guest's channels to the host: lines "vmgauge-guest: ...", each
 * said on the console, among the kernel's own messages, for whoever
 * reads the boot, and on the second serial port, which carries nothing
 * else, for the host's judge.  The kernel writes to its console without
 * regard to a line a process has half sent, so only the second port's
 * lines are whole for certain.
 */
#ifndef GUEST_CONSOLE_H
#define GUEST_CONSOLE_H

#include <cstddef>

/*
 * Descriptors 0, 1 and 2 on /dev/console (init starts with none), and
 * the results port; false, said on the console, where one fails.
 */
bool	console_open(void);

/* Every line said so far sent out of both ports, before power-off. */
void	console_drain(void);

void	say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/*
 * in[0..len) as one word for a line: every byte but [A-Za-z0-9_.:/-]
 * as %XX, cut (and ended with "%..") where out is too small.
 */
void	escape(const char *in, size_t len, char *out, size_t outlen);

#endif
