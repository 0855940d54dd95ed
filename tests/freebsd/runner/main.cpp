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
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <getopt.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "elf_file.h"
#include "kernel_state.h"
#include "private_root.h"
#include "process_start.h"
#include "syscalls.h"
#include "tracee.h"

namespace {

constexpr int setup_failed = 96;
constexpr int unknown_call = 97;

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

struct options {
	std::string base;
	std::vector<std::string> libdirs;
	std::vector<std::string> env;
	bool	as_root = false;
	bool	dev_null = true;
	bool	sigfastblock = true;
	std::string trace;
	std::string swap;		/* empty: /proc/swaps */
	std::vector<std::string> argv;
};

[[noreturn]] void
usage()
{
	(void)fputs("usage: freebsd-runner -b BASE [-l LIBDIR]... [-E NAME=VALUE]... [-r] [-t TRACE]\n"
	    "           [--swap none|PAGES:USED[,PAGES:USED...]] [--swap-maxpages N] [--dmmax N]\n"
	    "           [--osreldate N] [--sysctl-fail NAME=ERRNO]... [--write-fail FD=ERRNO]...\n"
	    "           [--no-dev-null] [--no-sigfastblock] PROGRAM [ARG...]\n", stderr);
	exit(2);
}

[[noreturn]] void
die(const std::string &why)
{
	(void)fprintf(stderr, "freebsd-runner: %s\n", why.c_str());
	exit(setup_failed);
}

/* FreeBSD's errno by name or number. */
int
errno_value(const std::string &s)
{
	static const std::map<std::string, int> names = {
		{"EPERM", fbsd::FB_EPERM}, {"ENOENT", fbsd::FB_ENOENT},
		{"EIO", fbsd::FB_EIO}, {"ENOMEM", fbsd::FB_ENOMEM},
		{"EACCES", fbsd::FB_EACCES}, {"EINVAL", fbsd::FB_EINVAL},
		{"ENOSPC", fbsd::FB_ENOSPC}, {"EPIPE", fbsd::FB_EPIPE},
		{"EOPNOTSUPP", fbsd::FB_EOPNOTSUPP},
	};
	auto n = names.find(s);
	if (n != names.end())
		return n->second;
	char *end;
	long v = strtol(s.c_str(), &end, 10);
	if (s.empty() || *end != '\0' || v <= 0 || v > 200)
		die("not an errno: " + s);
	return static_cast<int>(v);
}

uint64_t
number(const std::string &s, const char *what)
{
	char *end;
	errno = 0;
	unsigned long long v = strtoull(s.c_str(), &end, 0);
	if (s.empty() || *end != '\0' || errno != 0)
		die(std::string("not a number for ") + what + ": " + s);
	return v;
}

/* The areas /proc/swaps lists, in pages. */
std::vector<struct swap_area>
proc_swaps()
{
	std::ifstream in("/proc/swaps");
	std::string line;
	std::vector<struct swap_area> areas;
	long page = sysconf(_SC_PAGESIZE);

	(void)std::getline(in, line);	/* the heading */
	while (std::getline(in, line)) {
		std::istringstream f(line);
		std::string name, type;
		uint64_t size_kib, used_kib;
		if (f >> name >> type >> size_kib >> used_kib)
			areas.push_back({size_kib * 1024 / static_cast<uint64_t>(page),
			    used_kib * 1024 / static_cast<uint64_t>(page)});
	}
	return areas;
}

std::vector<struct swap_area>
given_swaps(const std::string &spec)
{
	std::vector<struct swap_area> areas;
	std::istringstream in(spec);
	std::string item;

	if (spec == "none")
		return areas;
	while (std::getline(in, item, ',')) {
		size_t colon = item.find(':');
		if (colon == std::string::npos)
			die("--swap wants PAGES:USED, not " + item);
		areas.push_back({number(item.substr(0, colon), "--swap"),
		    number(item.substr(colon + 1), "--swap")});
	}
	return areas;
}

/* A header's "#define NAME NUMBER" lines, in order. */
struct numeric_define {
	std::string name;
	long	value;
};

std::vector<struct numeric_define>
numeric_defines(const std::string &path)
{
	std::vector<struct numeric_define> defines;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream f(line);
		std::string define, name;
		long v;
		if (f >> define >> name >> v && define == "#define")
			defines.push_back({name, v});
	}
	return defines;
}

/* __FreeBSD_version from the base's osreldate.h. */
long
base_osreldate(const std::string &base)
{
	for (const struct numeric_define &d :
	    numeric_defines(base + "/usr/include/osreldate.h"))
		if (d.name == "__FreeBSD_version")
			return d.value;
	die(base + "/usr/include/osreldate.h gives no __FreeBSD_version");
}

/* A call's name from the base's sys/syscall.h, for one it does not know. */
std::string
base_syscall_name(const std::string &base, long nr)
{
	for (const struct numeric_define &d :
	    numeric_defines(base + "/usr/include/sys/syscall.h"))
		if (d.value == nr && d.name.rfind("SYS_", 0) == 0)
			return d.name.substr(4);
	return "not in " + base + "/usr/include/sys/syscall.h";
}

struct options
parse(int argc, char *argv[], struct kernel_state &k)
{
	enum { o_swap = 256, o_maxpages, o_dmmax, o_osreldate, o_sysctl_fail,
	    o_write_fail, o_no_dev_null, o_no_fastblock };
	static const struct option longs[] = {
		{"swap", required_argument, nullptr, o_swap},
		{"swap-maxpages", required_argument, nullptr, o_maxpages},
		{"dmmax", required_argument, nullptr, o_dmmax},
		{"osreldate", required_argument, nullptr, o_osreldate},
		{"sysctl-fail", required_argument, nullptr, o_sysctl_fail},
		{"write-fail", required_argument, nullptr, o_write_fail},
		{"no-dev-null", no_argument, nullptr, o_no_dev_null},
		{"no-sigfastblock", no_argument, nullptr, o_no_fastblock},
		{nullptr, 0, nullptr, 0},
	};
	struct options o;
	bool have_swap = false;
	int ch;

	k.osreldate = 0;
	while ((ch = getopt_long(argc, argv, "+b:l:E:rt:", longs, nullptr)) != -1) {
		std::string a = optarg != nullptr ? optarg : "";
		size_t eq = a.find('=');
		switch (ch) {
		case 'b': o.base = a; break;
		case 'l': o.libdirs.push_back(a); break;
		case 'E': o.env.push_back(a); break;
		case 'r': o.as_root = true; break;
		case 't': o.trace = a; break;
		case o_swap: o.swap = a; have_swap = true; break;
		case o_maxpages: k.swap_maxpages = number(a, "--swap-maxpages"); break;
		case o_dmmax: k.dmmax = static_cast<int>(number(a, "--dmmax")); break;
		case o_osreldate: k.osreldate = static_cast<long>(number(a, "--osreldate")); break;
		case o_sysctl_fail:
			if (eq == std::string::npos)
				usage();
			k.sysctl_errno[a.substr(0, eq)] = errno_value(a.substr(eq + 1));
			break;
		case o_write_fail:
			if (eq == std::string::npos)
				usage();
			k.write_errno[static_cast<int>(number(a.substr(0, eq), "--write-fail"))] =
			    errno_value(a.substr(eq + 1));
			break;
		case o_no_dev_null: o.dev_null = false; break;
		case o_no_fastblock: o.sigfastblock = false; break;
		default: usage();
		}
	}
	if (o.base.empty() || optind >= argc)
		usage();
	for (int i = optind; i < argc; i++)
		o.argv.push_back(argv[i]);
	o.libdirs.push_back(o.base + "/lib");
	o.libdirs.push_back(o.base + "/usr/lib");
	k.areas = have_swap ? given_swaps(o.swap) : proc_swaps();
	return o;
}

/* The child: into the root, down to nobody, then traced into exec. */
[[noreturn]] void
child(const struct options &o, const std::string &dir, const struct root_plan &plan,
    const std::vector<std::pair<std::string, std::string>> &files)
{
	std::string err;

	(void)prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (!enter_private_root(dir, plan, files, err))
		die(err);
	if (!o.as_root && (setgroups(0, nullptr) == -1 || setgid(65534) == -1 ||
	    setuid(65534) == -1))
		die(std::string("cannot become nobody: ") + std::strerror(errno));
	std::string program = files[1].second;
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
	r.row->handle(r.c, r.t, r.k);
	if (!r.c.refusal.empty()) {
		fatal = std::string(r.row->name) + ": " + r.c.refusal +
		    ", which the runner does not know";
		return false;
	}
	if (r.c.answered) {
		r.t.regs.orig_rax = static_cast<uint64_t>(-1);	/* nothing runs */
	} else {
		r.t.regs.orig_rax = static_cast<uint64_t>(r.c.linux_nr);
		set_call_args(r.t.regs, r.c.linux_arg);
	}
	if (!set_regs(r.t)) {
		fatal = "cannot set the registers at a call";
		return false;
	}
	r.in_call = true;
	return true;
}

/*
 * The exit stop: FreeBSD's result, the carry flag set with the errno in
 * %rax on failure, clear on success.  The argument registers are given
 * back as they were, as FreeBSD's kernel leaves them.
 */
bool
leave(struct run &r, std::string &fatal)
{
	const uint64_t carry = 1;

	if (!get_regs(r.t)) {
		fatal = "cannot read the registers after a call";
		return false;
	}
	if (!r.c.answered) {
		int64_t ret = static_cast<int64_t>(r.t.regs.rax);
		if (ret < 0 && ret > -4096)
			r.c.error = freebsd_errno(static_cast<int>(-ret));
		else
			r.c.value = ret;
		if (r.c.after != nullptr)
			r.c.after(r.c, r.t, ret);
	}
	if (r.c.error != 0) {
		r.t.regs.rax = static_cast<uint64_t>(r.c.error);
		r.t.regs.eflags |= carry;
	} else {
		r.t.regs.rax = static_cast<uint64_t>(r.c.value);
		r.t.regs.eflags &= ~carry;
	}
	set_call_args(r.t.regs, r.c.arg);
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
	struct kernel_state k = {};
	struct root_plan plan;
	std::vector<std::pair<std::string, std::string>> files;
	std::string err;

	k.swap_maxpages = UINT64_MAX;
	k.dmmax = 32;
	k.pagesize = static_cast<int>(sysconf(_SC_PAGESIZE));
	k.ncpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
	struct options o = parse(argc, argv, k);
	if (geteuid() != 0)
		die("a private root and a user to drop to need root");
	plan.loader = o.base + "/libexec/ld-elf.so.1";
	plan.libdirs = o.libdirs;
	plan.program = o.argv[0];
	plan.dev_null = o.dev_null;
	if (!plan_root_files(plan, files, err))
		die(err);
	/*
	 * The kernel is of the release of the libc the program runs with:
	 * the base's osreldate.h for its own, the ABI tag of another set's.
	 */
	if (k.osreldate == 0) {
		for (const auto &f : files)
			if (f.second == "/lib/libc.so.7" &&
			    f.first != o.base + "/lib/libc.so.7" &&
			    !elf_abi_tag(f.first, k.osreldate))
				die(f.first + " has no FreeBSD ABI tag");
		if (k.osreldate == 0)
			k.osreldate = base_osreldate(o.base);
	}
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
		for (const auto &f : files)
			say(r, "runner: " + f.second + " is " + f.first);
	}
	(void)fflush(nullptr);
	r.t.pid = fork();
	if (r.t.pid == -1)
		die("fork failed");
	if (r.t.pid == 0)
		child(o, root_dir, plan, files);
	traced_pid = r.t.pid;
	for (int sig : {SIGHUP, SIGINT, SIGTERM})
		(void)signal(sig, on_signal);
	int status = trace_loop(r, info);
	if (r.trace != nullptr)
		(void)fclose(r.trace);
	return status;
}
