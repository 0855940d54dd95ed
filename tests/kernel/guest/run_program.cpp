/* SPDX-License-Identifier: BSD-2-Clause */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

static const char *const no_environment[] = {nullptr};

/* In the child, between fork and exec; 126 where a step fails. */
static void
start_child(const struct program_run *r, int out, int err)
{
	int fd;

	// The copies dup2 makes stay open across exec, while the close-on-exec originals go; the
	// parent can then see end of file.
	if (dup2(err, STDERR_FILENO) == -1)
		_exit(126);
	switch (r->out) {
	case stdout_to::pipe:
		if (dup2(out, STDOUT_FILENO) == -1)
			_exit(126);
		break;
	case stdout_to::closed:
		(void)close(STDOUT_FILENO);
		break;
	case stdout_to::dev_null:
		fd = open("/dev/null", O_WRONLY);
		if (fd == -1 || dup2(fd, STDOUT_FILENO) == -1)
			_exit(126);
		break;
	}
	// Opened before the chroot, since the new root may have no /dev.
	fd = open("/dev/null", O_RDONLY);
	if (fd == -1 || dup2(fd, STDIN_FILENO) == -1)
		_exit(126);
	if (r->root != nullptr && (chroot(r->root) == -1 || chdir("/") == -1))
		_exit(126);
	// The order matters: once setuid has given up root, the groups and gid could no longer be
	// changed.
	if (r->unprivileged && (setgroups(0, nullptr) == -1 ||
	    setgid(65534) == -1 || setuid(65534) == -1))
		_exit(126);
	(void)execve(r->path, const_cast<char *const *>(r->argv),
	    const_cast<char *const *>(no_environment));
	_exit(127);
}

static long long
now_ms(void)
{
	struct timespec ts;

	(void)clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Appends what fd has to buf; false at its end. */
static bool
take(int fd, char *buf, size_t size, size_t *len)
{
	char scrap[512];
	ssize_t n;

	// A full buffer does not stop the reading, or the child could block on a full pipe.
	if (*len < size)
		n = read(fd, buf + *len, size - *len);
	else
		n = read(fd, scrap, sizeof(scrap));	/* past the room: dropped */
	// A read error counts as the end too.
	if (n <= 0)
		return false;
	if (*len < size)
		*len += (size_t)n;
	return true;
}

bool
two_pipes(int a[2], int b[2])
{
	if (pipe2(a, O_CLOEXEC) == -1)
		return false;
	if (pipe2(b, O_CLOEXEC) == -1) {
		(void)close(a[0]);
		(void)close(a[1]);
		return false;
	}
	return true;
}

struct program_result
run_program(const struct program_run *r)
{
	struct program_result res = {};
	struct pollfd fds[2];
	long long deadline;
	int out[2], err[2], st, open_fds;
	pid_t pid;

	// Stands for both early returns below, a failed pipe and a failed fork.
	res.status = RUN_NOT_STARTED;
	if (!two_pipes(out, err))
		return res;
	pid = fork();
	if (pid == 0)
		start_child(r, out[1], err[1]);
	(void)close(out[1]);
	(void)close(err[1]);
	// The parent's write ends are closed by now; held open, they would keep the pipes from ever
	// reaching end of file.
	if (pid == -1) {
		(void)close(out[0]);
		(void)close(err[0]);
		return res;
	}
	fds[0] = {out[0], POLLIN, 0};
	fds[1] = {err[0], POLLIN, 0};
	open_fds = 2;
	deadline = now_ms() + run_bound_seconds * 1000LL;
	while (open_fds > 0) {
		// Worked out afresh on each pass, so a child that keeps writing cannot stretch the bound.
		long long left = deadline - now_ms();
		if (left <= 0) {
			(void)kill(pid, SIGKILL);
			break;
		}
		// A timeout or an interrupted poll goes back to the deadline check.
		if (poll(fds, 2, (int)left) <= 0)
			continue;
		if (fds[0].revents != 0 &&
		    !take(fds[0].fd, res.out, sizeof(res.out), &res.out_len)) {
			// poll skips a negative descriptor and zeroes its revents, so the other pipe can drain
			// alone.
			fds[0].fd = -1;
			open_fds--;
		}
		if (fds[1].revents != 0 &&
		    !take(fds[1].fd, res.err, sizeof(res.err), &res.err_len)) {
			fds[1].fd = -1;
			open_fds--;
		}
	}
	(void)close(out[0]);
	(void)close(err[0]);
	while (waitpid(pid, &st, 0) == -1 && errno == EINTR)
		;
	// Pipes are still open here only if the deadline ended the loop. This is tested before st,
	// which would otherwise report our own SIGKILL as RUN_SIGNALLED.
	if (open_fds > 0)
		res.status = RUN_TIMED_OUT;
	else if (WIFEXITED(st))
		res.status = WEXITSTATUS(st);
	else {
		res.status = RUN_SIGNALLED;
		res.signal = WTERMSIG(st);
	}
	return res;
}
