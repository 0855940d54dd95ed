/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * freebsd-runner: runs one FreeBSD amd64 dynamically linked program on
 * Linux, with FreeBSD's own loader and libraries, and answers its
 * system calls as FreeBSD's kernel would.  The code that runs is
 * FreeBSD's; only the kernel beneath it is the runner's.
 *
 *   freebsd-runner -b BASE [options] PROGRAM [ARG...]
 *
 * Exits with the program's status, 128 + the signal that ended it, 96
 * when it cannot set up the run, and 97 when the program makes a call
 * the runner does not know or cannot answer faithfully: never a silent
 * ENOSYS.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base_headers.h"
#include "kernel_state.h"
#include "options.h"
#include "private_root.h"
#include "process_start.h"
#include "runner_exit.h"
#include "syscalls.h"
#include "tracee.h"

namespace {

/*
 * The root's mount point, an empty directory of the machine's (the
 * tmpfs on it is in the child's namespace alone), and the child: the
 * directory goes however the runner ends, the child with it on a
 * signal.
 */
char	root_dir[] = "/tmp/freebsd-runner.XXXXXX";
pid_t	traced_pid = -1;

void
remove_root_dir()
{
	(void)rmdir(root_dir);
}

void
on_signal(int sig)
{
	if (traced_pid > 0)
		(void)kill(traced_pid, SIGKILL);
	(void)rmdir(root_dir);
	_exit(128 + sig);
}

/* The child: into the root, down to nobody, then traced into exec. */
[[noreturn]] void
child(const struct options &o, const std::string &dir, const struct root_plan &plan,
    const struct root_files &root)
{
	std::string err;

	(void)prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (!enter_private_root(dir, plan, root, err))
		die(err);
	if (!o.as_root && (setgroups(0, nullptr) == -1 || setgid(65534) == -1 ||
	    setuid(65534) == -1))
		die(std::string("cannot become nobody: ") + std::strerror(errno));
	const std::string &program = root.program;
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(program.c_str()));
	for (size_t i = 1; i < o.argv.size(); i++)
		argv.push_back(const_cast<char *>(o.argv[i].c_str()));
	argv.push_back(nullptr);
	char *envp[] = {nullptr};
	if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == -1)
		die("PTRACE_TRACEME failed");
	(void)raise(SIGSTOP);	/* the tracer resumes it */
	// cppcheck-suppress unreachableCode
	execve(program.c_str(), argv.data(), envp);
	die("execve " + program + " in the root: " + std::strerror(errno));
}

struct run {
	struct tracee t;
	struct kernel_state &k;
	FILE	*trace;
	std::string base;
	bool	in_call;
	struct call c;
	const struct syscall_row *row;
	std::map<std::string, unsigned long> counts;
	unsigned long calls;
};

void
say(struct run &r, const std::string &line)
{
	if (r.trace != nullptr)
		(void)fprintf(r.trace, "%s\n", line.c_str());
}

/* The entry stop: decide, then have Linux run the call or nothing. */
bool
enter(struct run &r, std::string &fatal)
{
	if (!get_regs(r.t)) {
		fatal = "cannot read the registers at a call";
		return false;
	}
	r.c = {};
	r.c.nr = static_cast<long>(r.t.regs.orig_rax);
	get_call_args(r.t.regs, r.c.arg);
	r.row = find_syscall(r.c.nr);
	if (r.row == nullptr) {
		fatal = "FreeBSD system call " + std::to_string(r.c.nr) + " (" +
		    base_syscall_name(r.base, r.c.nr) + ") is not one the runner knows";
		return false;
	}
	r.c.decided = r.row->handle(r.c, r.t, r.k);
	if (!enter_call(*r.row, r.c, r.t.regs, fatal))
		return false;
	if (!set_regs(r.t)) {
		fatal = "cannot set the registers at a call";
		return false;
	}
	r.in_call = true;
	return true;
}

/* The exit stop: FreeBSD's result. */
bool
leave(struct run &r, std::string &fatal)
{
	if (!get_regs(r.t)) {
		fatal = "cannot read the registers after a call";
		return false;
	}
	if (!leave_call(*r.row, r.c, r.t.regs, fatal))
		return false;
	if (!set_regs(r.t)) {
		fatal = "cannot set the registers after a call";
		return false;
	}
	r.calls++;
	r.counts[r.row->name]++;
	say(r, show_call(*r.row, r.c, r.t));
	r.in_call = false;
	return true;
}

void
summary(struct run &r)
{
	std::string s = "runner: " + std::to_string(r.calls) + " system calls:";
	for (const auto &c : r.counts)
		s += " " + c.first + " " + std::to_string(c.second);
	say(r, s);
}

int
trace_loop(struct run &r, const struct start_info &info)
{
	int status;
	bool started = false;
	std::string fatal;

	if (waitpid(r.t.pid, &status, 0) == -1 || !WIFSTOPPED(status))
		die("the child did not stop before exec");
	if (ptrace(PTRACE_SETOPTIONS, r.t.pid, nullptr,
	    PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) == -1)
		die("PTRACE_SETOPTIONS failed");
	/* Linux's own calls up to the exec run untraced. */
	if (ptrace(PTRACE_CONT, r.t.pid, nullptr, nullptr) == -1)
		die("PTRACE_CONT failed");
	for (;;) {
		int sig = 0;
		if (waitpid(r.t.pid, &status, 0) == -1)
			die(std::string("waitpid: ") + std::strerror(errno));
		if (WIFEXITED(status)) {
			summary(r);
			return WEXITSTATUS(status);
		}
		if (WIFSIGNALED(status)) {
			summary(r);
			say(r, std::string("runner: the program was killed by ") +
			    strsignal(WTERMSIG(status)));
			return 128 + WTERMSIG(status);
		}
		if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
			if (!tracee_attach_memory(r.t))
				die("cannot open the program's memory");
			if (!start_as_freebsd(r.t, info, fatal))
				die(fatal);
			started = true;
		} else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
			struct __ptrace_syscall_info si;
			if (ptrace(PTRACE_GET_SYSCALL_INFO, r.t.pid, sizeof(si), &si) <= 0)
				die("PTRACE_GET_SYSCALL_INFO failed");
			bool ok = true;
			if (si.op == PTRACE_SYSCALL_INFO_ENTRY)
				ok = enter(r, fatal);
			else if (si.op == PTRACE_SYSCALL_INFO_EXIT && r.in_call)
				ok = leave(r, fatal);
			/* The exit of the execve itself is Linux's. */
			if (!ok) {
				summary(r);
				say(r, "runner: " + fatal);
				(void)fprintf(stderr, "freebsd-runner: %s; the run ends here\n",
				    fatal.c_str());
				(void)kill(r.t.pid, SIGKILL);
				(void)waitpid(r.t.pid, &status, 0);
				return unknown_call;
			}
		} else {
			sig = WSTOPSIG(status);
			if (started && get_regs(r.t))
				say(r, std::string("runner: the program got ") + strsignal(sig) +
				    " at rip " + std::to_string(r.t.regs.rip));
		}
		/* ptrace takes the signal to deliver in its pointer argument. */
		if (ptrace(started ? PTRACE_SYSCALL : PTRACE_CONT, r.t.pid, nullptr,
		    reinterpret_cast<void *>(static_cast<long>(sig))) == -1) // NOLINT(performance-no-int-to-ptr)
			die(std::string("ptrace resume: ") + std::strerror(errno));
	}
}

}

int
main(int argc, char *argv[])
{
	struct root_plan plan;
	struct root_files root;
	std::string err;

	struct options o = parse_options(argc, argv);
	if (geteuid() != 0)
		die("a private root and a user to drop to need root");
	plan.loader = o.base + "/libexec/ld-elf.so.1";
	plan.libdirs = o.libdirs;
	plan.program = o.argv[0];
	plan.dev_null = o.dev_null;
	if (!plan_root_files(plan, root, err))
		die(err);
	struct kernel_state k = kernel_state_for(o, root);
	if (mkdtemp(root_dir) == nullptr)
		die(std::string("mkdtemp: ") + std::strerror(errno));
	(void)atexit(remove_root_dir);

	struct run r{{}, k, nullptr, o.base, false, {}, nullptr, {}, 0};
	if (!o.trace.empty() && (r.trace = fopen(o.trace.c_str(), "w")) == nullptr)
		die("cannot write " + o.trace);
	struct start_info info;
	info.osreldate = k.osreldate;
	info.ncpus = k.ncpus;
	info.sigfastblock = o.sigfastblock;
	info.env = o.env;
	if (r.trace != nullptr) {
		std::string areas;
		for (const struct swap_area &a : k.areas)
			areas += " " + std::to_string(a.pages) + ":" + std::to_string(a.used);
		say(r, "runner: swap areas (pages:used):" + (areas.empty() ? " none" : areas) +
		    "; vm.dmmax " + std::to_string(k.dmmax) + "; vm.swap_maxpages " +
		    std::to_string(k.swap_maxpages) + "; kern.osreldate " +
		    std::to_string(k.osreldate));
		for (const auto &f : root.files)
			say(r, "runner: " + f.second + " is " + f.first);
	}
	(void)fflush(nullptr);
	r.t.pid = fork();
	if (r.t.pid == -1)
		die("fork failed");
	if (r.t.pid == 0)
		child(o, root_dir, plan, root);
	traced_pid = r.t.pid;
	for (int sig : {SIGHUP, SIGINT, SIGTERM})
		(void)signal(sig, on_signal);
	int status = trace_loop(r, info);
	if (r.trace != nullptr)
		(void)fclose(r.trace);
	return status;
}

void
die(const std::string &why)
{
	(void)fprintf(stderr, "freebsd-runner: %s\n", why.c_str());
	exit(setup_failed);
}
