/* SPDX-License-Identifier: BSD-2-Clause */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Runs a program under a time limit and hands back its two output streams and its status.
// run_child builds the null-terminated argument and environment arrays before it forks; the child
// then rewires its standard output and execs, while the parent polls both pipes until each reaches
// end of file and only then reaps the child. Polling both at once keeps a child that fills one
// pipe from blocking while the parent waits on the other. The arrays only borrow their pointers,
// so the strings behind them must stay alive and unchanged until the exec.
static std::vector<char *>
c_vector(const std::vector<std::string> &v)
{
	std::vector<char *> c;

	c.reserve(v.size() + 1);
	for (const std::string &s : v)
		c.push_back(const_cast<char *>(s.c_str()));
	c.push_back(nullptr);
	return c;
}

/* In the child, between fork and exec. */
static void
redirect_stdout(child_stdout where, int collector)
{
	int broken[2], fd;

	(void)signal(SIGPIPE, where == child_stdout::broken_pipe_ignored ?
	    SIG_IGN : SIG_DFL);
	switch (where) {
	case child_stdout::pipe:
		(void)dup2(collector, STDOUT_FILENO);
		break;
	case child_stdout::closed:
		(void)close(STDOUT_FILENO);
		break;
	case child_stdout::dev_full:
		fd = open("/dev/full", O_WRONLY);
		if (fd == -1)
			_exit(126);
		(void)dup2(fd, STDOUT_FILENO);
		break;
	case child_stdout::broken_pipe:
	case child_stdout::broken_pipe_ignored:
		// With both original ends closed below, descriptor 1 is left as a write end whose pipe has
		// no reader.
		if (pipe(broken) == -1)
			_exit(126);
		(void)dup2(broken[1], STDOUT_FILENO);
		(void)close(broken[0]);
		(void)close(broken[1]);
		break;
	}
}

/*
 * The sanitizers' settings reach every child, so that a sanitized
 * vmgauge reports a finding with the status the test run chose.
 */
static std::vector<std::string>
with_sanitizer_options(std::vector<std::string> env)
{
	for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
		const char *value = getenv(name);
		if (value != nullptr)
			env.push_back(std::string(name) + "=" + value);
	}
	return env;
}

static long long
now_ms()
{
	struct timespec ts;

	(void)clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

child_result
run_child(const std::string &path, const std::vector<std::string> &argv,
    const std::vector<std::string> &env, child_stdout where, int seconds)
{
	child_result r{"", "", -1};
	std::vector<std::string> full_env = with_sanitizer_options(env);
	std::vector<char *> cargv = c_vector(argv);
	std::vector<char *> cenv = c_vector(full_env);
	int out[2], err[2];

	// Close-on-exec drops the child's original pipe ends at exec, while the copies made by dup2
	// stay open; a write end left over would hold off end of file.
	if (pipe2(out, O_CLOEXEC) == -1 || pipe2(err, O_CLOEXEC) == -1) {
		perror("pipe2");
		abort();
	}
	pid_t pid = fork();
	if (pid == -1) {
		perror("fork");
		abort();
	}
	if (pid == 0) {
		(void)dup2(err[1], STDERR_FILENO);
		redirect_stdout(where, out[1]);
		execve(path.c_str(), cargv.data(), cenv.data());
		// _exit skips the exit handlers and stdio buffers copied from the parent, so pending test
		// output is not written twice.
		_exit(127);
	}
	(void)close(out[1]);
	(void)close(err[1]);

	struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
	std::string *sinks[2] = {&r.out, &r.err};
	int open_fds = 2;
	long long deadline = now_ms() + seconds * 1000LL;
	bool killed = false;
	while (open_fds > 0) {
		long long left = deadline - now_ms();
		if (!killed && left <= 0) {
			(void)kill(pid, SIGKILL);
			killed = true;
		}
		// Once the kill is sent the deadline no longer counts, so poll waits without limit for the
		// remaining output and end of file.
		int ready = poll(fds, 2, killed ? -1 : static_cast<int>(left));
		if (ready == 0)
			continue;
		if (ready == -1) {
			if (errno == EINTR)
				continue;
			perror("poll");
			abort();
		}
		for (int i = 0; i < 2; i++) {
			// A finished stream has its fd set to -1, which poll ignores.
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buf[4096];
			ssize_t n = read(fds[i].fd, buf, sizeof(buf));
			if (n > 0) {
				sinks[i]->append(buf, (size_t)n);
			} else if (n == 0 || errno != EINTR) {
				(void)close(fds[i].fd);
				fds[i].fd = -1;
				open_fds--;
			}
		}
	}

	int status;
	while (waitpid(pid, &status, 0) == -1)
		if (errno != EINTR) {
			perror("waitpid");
			abort();
		}
	// A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) :
	    128 + WTERMSIG(status);
	if (killed) {
		std::string command = path;
		for (size_t i = 1; i < argv.size() && i < 4; i++)
			command += " " + argv[i];
		ADD_FAILURE() << command << (argv.size() > 4 ? " ..." : "")
		    << ": still running after " << seconds << " s, killed";
	}
	return r;
}
