/* SPDX-License-Identifier: BSD-2-Clause */
#include "grower.h"
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// Fills memory on request from a forked child, which keeps every mapping until it ends. The parent
// sends a size in MiB down one pipe and waits on the other for one byte, K or F. grower_start must
// succeed before grower_grow, and grower_stop kills and reaps the child.
static constexpr size_t page = 4096;

[[noreturn]] static void
grow_on_command(int command, int done)
{
	uint32_t mib;
	char answer;

	// End of file or a short read ends the loop, and the child with it.
	while (read(command, &mib, sizeof(mib)) == (ssize_t)sizeof(mib)) {
		// Widened before the shift, since 4096 MiB would wrap to 0 in 32 bits.
		size_t size = (size_t)mib << 20;
		/* Anonymous memory has no descriptor: -1 is mmap(2)'s own word. */
		void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
		    // cppcheck-suppress invalidFunctionArg
		    MAP_ANON | MAP_PRIVATE, -1, 0);
		answer = 'F';
		if (p != MAP_FAILED) {
			/* Each page its own bytes: nothing to share or skip. */
			auto *bytes = static_cast<volatile unsigned char *>(p);
			for (size_t off = 0; off < size; off += page)
				bytes[off] = (unsigned char)((off / page) | 1);
			answer = 'K';
		}
		if (write(done, &answer, 1) != 1)
			break;
	}
	_exit(0);
}

bool
grower_start(struct grower *g)
{
	int command[2], done[2];

	g->pid = -1;
	g->mib = 0;
	if (!two_pipes(command, done))
		return false;
	g->pid = fork();
	if (g->pid == 0) {
		(void)close(command[1]);
		(void)close(done[0]);
		grow_on_command(command[0], done[1]);
	}
	(void)close(command[0]);
	(void)close(done[1]);
	g->command = command[1];
	g->done = done[0];
	return g->pid != -1;
}

bool
grower_grow(struct grower *g, unsigned mib)
{
	uint32_t n = mib;
	char answer;

	if (write(g->command, &n, sizeof(n)) != (ssize_t)sizeof(n) ||
	    read(g->done, &answer, 1) != 1 || answer != 'K')
		return false;
	// Reached only after K, when the child has written to each new page.
	g->mib += mib;
	return true;
}

void
grower_stop(struct grower *g)
{
	int st;

	// kill with -1 would signal every process it may reach, so an unstarted or stopped child
	// returns here.
	if (g->pid <= 0)
		return;
	(void)kill(g->pid, SIGKILL);
	while (waitpid(g->pid, &st, 0) == -1 && errno == EINTR)
		;
	(void)close(g->command);
	(void)close(g->done);
	g->pid = -1;
}
