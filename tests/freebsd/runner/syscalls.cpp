/* SPDX-License-Identifier: BSD-2-Clause */
#include "syscalls.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include <asm/prctl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sysctl_answers.h"

namespace {

verdict
decided(verdict_kind kind)
{
	verdict v;

	v.kind = kind;
	return v;
}

/* Linux runs the call, with these arguments. */
verdict
pass(long nr, uint64_t a0 = 0, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0,
    uint64_t a4 = 0, uint64_t a5 = 0)
{
	verdict v = decided(verdict_kind::pass);
	const uint64_t args[6] = {a0, a1, a2, a3, a4, a5};

	v.linux_nr = nr;
	std::memcpy(v.linux_arg, args, sizeof(args));
	return v;
}

/* The runner answers. */
verdict
answer(int64_t value)
{
	verdict v = decided(verdict_kind::answer);
	v.value = value;
	return v;
}

verdict
fail(int error)
{
	verdict v = decided(verdict_kind::fail);
	v.error = error;
	return v;
}

/* The run cannot go on faithfully: it ends, saying why. */
verdict
refuse(const std::string &why)
{
	verdict v = decided(verdict_kind::refuse);
	v.why = why;
	return v;
}

std::string
linux_errno_name(int e)
{
	const char *name = strerrorname_np(e);
	return std::string(name != nullptr ? name : "?") + " (" + std::to_string(e) + ")";
}

/* A failure the runner met itself, by Linux's errno. */
verdict
fail_as_linux(int linux_errno)
{
	int e;

	if (!freebsd_errno(linux_errno, e))
		return refuse("Linux's errno " + linux_errno_name(linux_errno));
	return fail(e);
}

/*
 * A call Linux runs as it is: its number and arguments mean the same on
 * both (Linux ignores the registers a call does not take).
 */
template <long linux_nr>
verdict
same(struct call &c, struct tracee &, struct kernel_state &)
{
	return pass(linux_nr, c.arg[0], c.arg[1], c.arg[2], c.arg[3], c.arg[4],
	    c.arg[5]);
}

std::string
hex(uint64_t v)
{
	char buf[32];
	(void)snprintf(buf, sizeof(buf), "0x%" PRIx64, v);
	return buf;
}

/* FreeBSD's open flags as Linux's; unknown bits are refused. */
bool
linux_open_flags(uint64_t f, int &out, std::string &bad)
{
	static const struct {
		uint32_t freebsd;
		int	linux_flag;
	} map[] = {
		{fbsd::FB_O_NONBLOCK, O_NONBLOCK},
		{fbsd::FB_O_APPEND, O_APPEND},
		{fbsd::FB_O_NOFOLLOW, O_NOFOLLOW},
		{fbsd::FB_O_CREAT, O_CREAT},
		{fbsd::FB_O_TRUNC, O_TRUNC},
		{fbsd::FB_O_EXCL, O_EXCL},
		{fbsd::FB_O_NOCTTY, O_NOCTTY},
		{fbsd::FB_O_DIRECTORY, O_DIRECTORY},
		{fbsd::FB_O_CLOEXEC, O_CLOEXEC},
		/* A check the kernel would ask of a verifier, if any. */
		{fbsd::FB_O_VERIFY, 0},
	};
	uint64_t left = f & ~static_cast<uint64_t>(fbsd::FB_O_ACCMODE);

	out = static_cast<int>(f & fbsd::FB_O_ACCMODE);
	for (const auto &m : map) {
		if (left & m.freebsd) {
			out |= m.linux_flag;
			left &= ~static_cast<uint64_t>(m.freebsd);
		}
	}
	if (left != 0) {
		bad = "open flags " + hex(left) + " of " + hex(f);
		return false;
	}
	return true;
}

/* A write to a descriptor with a fault on it fails with its errno. */
verdict
h_write(struct call &c, struct tracee &, struct kernel_state &k)
{
	auto fault = k.write_errno.find(static_cast<int>(c.arg[0]));
	if (fault != k.write_errno.end()) {
		c.note = "a fault of the runner's";
		return fail(fault->second);
	}
	return pass(SYS_write, c.arg[0], c.arg[1], c.arg[2]);
}

/* open and openat alike: FreeBSD's flags made Linux's, for openat. */
verdict
pass_openat(uint64_t dirfd, uint64_t path, uint64_t flags, uint64_t mode)
{
	int lflags;
	std::string bad;

	if (!linux_open_flags(flags, lflags, bad))
		return refuse(bad);
	/* AT_FDCWD is -100 on both. */
	return pass(SYS_openat, dirfd, path, static_cast<uint64_t>(lflags), mode);
}

verdict
h_open(struct call &c, struct tracee &, struct kernel_state &)
{
	return pass_openat(static_cast<uint64_t>(AT_FDCWD), c.arg[0], c.arg[1], c.arg[2]);
}

verdict
h_openat(struct call &c, struct tracee &, struct kernel_state &)
{
	return pass_openat(c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
}

/* There are no terminals under the runner. */
verdict
h_ioctl(struct call &c, struct tracee &, struct kernel_state &)
{
	c.note = "no terminals here";
	return fail(fbsd::FB_ENOTTY);
}

/* PROT_READ, _WRITE and _EXEC have the same bits on both; false: a bit
 * the runner does not know. */
bool
known_prot(uint64_t prot)
{
	return (prot & ~static_cast<uint64_t>(fbsd::FB_PROT_READ |
	    fbsd::FB_PROT_WRITE | fbsd::FB_PROT_EXEC)) == 0;
}

verdict
h_mprotect(struct call &c, struct tracee &, struct kernel_state &)
{
	if (!known_prot(c.arg[2]))
		return refuse("protection " + hex(c.arg[2]));
	return pass(SYS_mprotect, c.arg[0], c.arg[1], c.arg[2]);
}

verdict
h_madvise(struct call &c, struct tracee &, struct kernel_state &)
{
	switch (c.arg[2]) {
	case fbsd::FB_MADV_NORMAL:
	case fbsd::FB_MADV_RANDOM:
	case fbsd::FB_MADV_SEQUENTIAL:
	case fbsd::FB_MADV_WILLNEED:
	case fbsd::FB_MADV_DONTNEED:
		return pass(SYS_madvise, c.arg[0], c.arg[1], c.arg[2]);
	case fbsd::FB_MADV_FREE:
		return pass(SYS_madvise, c.arg[0], c.arg[1], MADV_FREE);
	case fbsd::FB_MADV_NOSYNC:
	case fbsd::FB_MADV_AUTOSYNC:
	case fbsd::FB_MADV_NOCORE:
	case fbsd::FB_MADV_CORE:
		c.note = "advice only";
		return answer(0);
	default:
		return refuse("madvise advice " + std::to_string(c.arg[2]));
	}
}

verdict
h_fcntl(struct call &c, struct tracee &, struct kernel_state &)
{
	/* F_GETFD 1 and F_SETFD 2, with FD_CLOEXEC 1, are the same. */
	if (c.arg[1] == 1 || c.arg[1] == 2)
		return pass(SYS_fcntl, c.arg[0], c.arg[1], c.arg[2]);
	return refuse("fcntl command " + std::to_string(c.arg[1]));
}

/* The thread pointer: %fs's base, which ptrace sets and reads. */
verdict
h_sysarch(struct call &c, struct tracee &t, struct kernel_state &)
{
	uint64_t base;

	switch (static_cast<int>(c.arg[0])) {
	case fbsd::FB_AMD64_SET_FSBASE:
		if (!read_memory(t, c.arg[1], &base, sizeof(base)))
			return fail(fbsd::FB_EFAULT);
		t.regs.fs_base = base;
		c.note = "fs base " + hex(base);
		return answer(0);
	case fbsd::FB_AMD64_GET_FSBASE:
		base = t.regs.fs_base;
		if (!write_memory(t, c.arg[1], &base, sizeof(base)))
			return fail(fbsd::FB_EFAULT);
		return answer(0);
	default:
		return refuse("sysarch operation " + std::to_string(c.arg[0]));
	}
}

struct sysctl_request
request_of(const struct call &c)
{
	return {c.arg[2], c.arg[3], c.arg[4], c.arg[5]};
}

/* sysctl's answer: 0 or a FreeBSD errno. */
verdict
sysctl_verdict(int error)
{
	return error != 0 ? fail(error) : answer(0);
}

verdict
h_sysctl(struct call &c, struct tracee &t, struct kernel_state &k)
{
	uint64_t n = c.arg[1];

	if (n == 0 || n > 24)
		return fail(fbsd::FB_EINVAL);
	std::vector<int> mib(n);
	if (!read_memory(t, c.arg[0], mib.data(), n * sizeof(int)))
		return fail(fbsd::FB_EFAULT);
	return sysctl_verdict(sysctl_by_mib(t, k, mib, request_of(c), c.note));
}

verdict
h_sysctlbyname(struct call &c, struct tracee &t, struct kernel_state &k)
{
	if (c.arg[1] == 0 || c.arg[1] > 1024)
		return fail(fbsd::FB_EINVAL);
	std::string name(c.arg[1], '\0');
	if (!read_memory(t, c.arg[0], &name[0], name.size()))
		return fail(fbsd::FB_EFAULT);
	c.note = name;
	return sysctl_verdict(sysctl_by_name(t, k, name, request_of(c)));
}

/* FreeBSD's clocks, as far as Linux has them. */
verdict
h_clock_gettime(struct call &c, struct tracee &, struct kernel_state &)
{
	static const struct {
		uint64_t freebsd;
		long	linux_clock;
	} map[] = {
		{0, CLOCK_REALTIME},		/* CLOCK_REALTIME */
		{4, CLOCK_MONOTONIC},		/* CLOCK_MONOTONIC */
		{5, CLOCK_BOOTTIME},		/* CLOCK_UPTIME */
		{9, CLOCK_REALTIME},		/* CLOCK_REALTIME_PRECISE */
		{10, CLOCK_REALTIME_COARSE},	/* CLOCK_REALTIME_FAST */
		{11, CLOCK_MONOTONIC},		/* CLOCK_MONOTONIC_PRECISE */
		{12, CLOCK_MONOTONIC_COARSE},	/* CLOCK_MONOTONIC_FAST */
	};
	for (const auto &m : map)
		if (m.freebsd == c.arg[0])
			/* struct timespec is laid out alike. */
			return pass(SYS_clock_gettime,
			    static_cast<uint64_t>(m.linux_clock), c.arg[1]);
	return refuse("clock " + std::to_string(c.arg[0]));
}

/* No set-id program runs here. */
verdict
h_issetugid(struct call &, struct tracee &, struct kernel_state &)
{
	return answer(0);
}

/*
 * The mask is kept and handed back, not applied: no signal is sent to
 * the tool under the runner.
 */
verdict
h_sigprocmask(struct call &c, struct tracee &t, struct kernel_state &k)
{
	struct fbsd::sigset set;

	if (c.arg[2] != 0 && !write_memory(t, c.arg[2], &k.mask, sizeof(k.mask)))
		return fail(fbsd::FB_EFAULT);
	if (c.arg[1] == 0)
		return answer(0);
	if (!read_memory(t, c.arg[1], &set, sizeof(set)))
		return fail(fbsd::FB_EFAULT);
	for (int i = 0; i < 4; i++) {
		switch (c.arg[0]) {
		case 1: k.mask.bits[i] |= set.bits[i]; break;	/* SIG_BLOCK */
		case 2: k.mask.bits[i] &= ~set.bits[i]; break;	/* SIG_UNBLOCK */
		case 3: k.mask.bits[i] = set.bits[i]; break;	/* SIG_SETMASK */
		default: return fail(fbsd::FB_EINVAL);
		}
	}
	return answer(0);
}

/* The one thread's id: FreeBSD's thread ids start at 100000. */
verdict
h_thr_self(struct call &c, struct tracee &t, struct kernel_state &)
{
	int64_t id = 100000 + t.pid;

	if (!write_memory(t, c.arg[0], &id, sizeof(id)))
		return fail(fbsd::FB_EFAULT);
	return answer(0);
}

/* The process's mappings, from its own map, and its stack's start. */
struct address_map {
	std::vector<std::pair<uint64_t, uint64_t>> used;
	uint64_t stack = 0;
};

struct address_map
address_map_of(pid_t pid)
{
	std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
	std::string line;
	struct address_map m;

	while (std::getline(maps, line)) {
		uint64_t start, end;
		char dash;
		std::istringstream f(line);
		if (!(f >> std::hex >> start >> dash >> end))
			continue;
		m.used.emplace_back(start, end);
		if (line.find("[stack]") != std::string::npos)
			m.stack = start;
	}
	return m;
}

/* The stack's own room, as Linux keeps its mmap base away from it. */
const uint64_t stack_room = uint64_t(128) << 20;

/*
 * For MAP_ALIGNED: the highest address, at least 128 MiB below the
 * stack, where len bytes aligned to align are free, from the process's
 * own map; 0 if none.
 * The process is stopped, and has one thread, so the gap stays free
 * until the mmap that takes it.
 */
uint64_t
aligned_gap(pid_t pid, uint64_t len, uint64_t align)
{
	struct address_map m = address_map_of(pid);

	if (m.stack == 0)
		return 0;
	uint64_t limit = m.stack - stack_room, top = limit;
	for (size_t i = m.used.size(); i-- > 0;) {
		if (m.used[i].first >= limit) {
			continue;
		}
		uint64_t gap_start = m.used[i].second, gap_end = top < limit ? top : limit;
		if (gap_end > gap_start && gap_end - gap_start >= len) {
			uint64_t a = (gap_end - len) & ~(align - 1);
			if (a >= gap_start)
				return a;
		}
		top = m.used[i].first;
	}
	return 0;
}

/*
 * --map-collide: an aligned address whose range is in use, the start of
 * the highest mapping below the stack's room aligned down, so that the
 * MAP_FIXED | MAP_EXCL mapping there collides, as FreeBSD's finds no
 * room; 0 if there is none.
 */
uint64_t
aligned_taken(pid_t pid, uint64_t align)
{
	struct address_map m = address_map_of(pid);

	for (size_t i = m.used.size(); i-- > 0;)
		if (m.stack != 0 && m.used[i].first < m.stack - stack_room &&
		    m.used[i].first >= align)
			return m.used[i].first & ~(align - 1);
	return 0;
}

/* MAP_FIXED | MAP_EXCL found the range taken: ENOMEM on FreeBSD. */
void
after_mmap(struct call &c, int64_t ret)
{
	if (ret == -EEXIST)
		c.error = fbsd::FB_ENOMEM;
}

verdict
h_mmap(struct call &c, struct tracee &t, struct kernel_state &k)
{
	uint64_t addr = c.arg[0], len = c.arg[1], prot = c.arg[2];
	uint64_t flags = c.arg[3], fd = c.arg[4], off = c.arg[5];
	uint64_t left = flags;
	int lflags = 0;

	if (!known_prot(prot))
		return refuse("protection " + hex(prot));
	/*
	 * MAP_ALIGNED(n), 2^n-byte alignment, and MAP_ALIGNED_SUPER, which
	 * is n = 1 and means the superpage size: Linux has neither, so the
	 * runner finds an aligned free range and maps it there.
	 */
	uint64_t shift = (flags & fbsd::FB_MAP_ALIGNMENT_MASK) >> fbsd::FB_MAP_ALIGNMENT_SHIFT;
	left &= ~static_cast<uint64_t>(fbsd::FB_MAP_ALIGNMENT_MASK);
	if (shift != 0 && !(flags & fbsd::FB_MAP_FIXED)) {
		uint64_t align = shift == 1 ? uint64_t(2) << 20 : uint64_t(1) << shift;
		if (shift >= 48 || len == 0)
			return fail(fbsd::FB_EINVAL);
		bool collide = ++k.aligned_mmaps == k.map_collide;
		addr = collide ? aligned_taken(t.pid, align) : aligned_gap(t.pid, len, align);
		if (addr == 0)
			return fail(fbsd::FB_ENOMEM);
		c.note = "aligned to " + hex(align);
		if (collide)
			c.note += ", at a range in use (--map-collide)";
		flags |= fbsd::FB_MAP_FIXED | fbsd::FB_MAP_EXCL;
	}
	lflags |= static_cast<int>(flags & (fbsd::FB_MAP_SHARED | fbsd::FB_MAP_PRIVATE));
	left &= ~static_cast<uint64_t>(fbsd::FB_MAP_SHARED | fbsd::FB_MAP_PRIVATE);
	if (flags & fbsd::FB_MAP_GUARD) {
		/* Address space held, nothing in it: FreeBSD allows nothing
		 * else with it. */
		if (prot != 0 || static_cast<int>(fd) != -1 || off != 0 ||
		    (flags & ~static_cast<uint64_t>(fbsd::FB_MAP_GUARD |
		    fbsd::FB_MAP_FIXED | fbsd::FB_MAP_EXCL)) != 0)
			return fail(fbsd::FB_EINVAL);
		lflags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
		left &= ~static_cast<uint64_t>(fbsd::FB_MAP_GUARD);
	}
	if (flags & fbsd::FB_MAP_ANON) {
		lflags |= MAP_ANONYMOUS;
		left &= ~static_cast<uint64_t>(fbsd::FB_MAP_ANON);
	}
	if (flags & fbsd::FB_MAP_FIXED) {
		lflags |= (flags & fbsd::FB_MAP_EXCL) ? MAP_FIXED_NOREPLACE : MAP_FIXED;
		left &= ~static_cast<uint64_t>(fbsd::FB_MAP_FIXED | fbsd::FB_MAP_EXCL);
	}
	if (flags & fbsd::FB_MAP_32BIT) {
		lflags |= MAP_32BIT;
		left &= ~static_cast<uint64_t>(fbsd::FB_MAP_32BIT);
	}
	/* Hints that change nothing a run can see. */
	left &= ~static_cast<uint64_t>(fbsd::FB_MAP_STACK | fbsd::FB_MAP_NOSYNC |
	    fbsd::FB_MAP_NOCORE | fbsd::FB_MAP_PREFAULT_READ);
	if (left != 0)
		return refuse("mmap flags " + hex(left) + " of " + hex(flags));
	verdict v = pass(SYS_mmap, addr, len, prot, static_cast<uint64_t>(lflags), fd, off);
	v.after = after_mmap;
	return v;
}

/* Linux's struct stat written out as FreeBSD's at addr. */
verdict
put_stat(const struct tracee &t, const struct stat &st, uint64_t addr)
{
	struct fbsd::stat fs = {};

	fs.st_dev = st.st_dev;
	fs.st_ino = st.st_ino;
	fs.st_nlink = st.st_nlink;
	fs.st_mode = static_cast<uint16_t>(st.st_mode);	/* same S_IF* bits */
	fs.st_uid = st.st_uid;
	fs.st_gid = st.st_gid;
	fs.st_rdev = st.st_rdev;
	fs.st_atim = {st.st_atim.tv_sec, st.st_atim.tv_nsec};
	fs.st_mtim = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
	fs.st_ctim = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
	fs.st_birthtim = fs.st_ctim;
	fs.st_size = st.st_size;
	fs.st_blocks = st.st_blocks;
	fs.st_blksize = static_cast<int32_t>(st.st_blksize);
	if (!write_memory(t, addr, &fs, sizeof(fs)))
		return fail(fbsd::FB_EFAULT);
	return answer(0);
}

/*
 * The runner sees the process's files through /proc: its descriptors,
 * its root and its working directory.  The root holds no symbolic
 * links, so nothing resolves outside it.
 */
std::string
proc_path(const struct tracee &t, const std::string &what)
{
	return "/proc/" + std::to_string(t.pid) + "/" + what;
}

verdict
h_fstat(struct call &c, struct tracee &t, struct kernel_state &)
{
	struct stat st;

	if (stat(proc_path(t, "fd/" + std::to_string(static_cast<int>(c.arg[0]))).c_str(),
	    &st) == -1)
		return errno == ENOENT ? fail(fbsd::FB_EBADF) : fail_as_linux(errno);
	return put_stat(t, st, c.arg[1]);
}

verdict
h_fstatat(struct call &c, struct tracee &t, struct kernel_state &)
{
	const uint64_t symlink_nofollow = 0x0200, empty_path = 0x4000;
	int dirfd = static_cast<int>(c.arg[0]);
	std::string path, where;
	struct stat st;

	if (c.arg[3] & ~(symlink_nofollow | empty_path))
		return refuse("fstatat flags " + hex(c.arg[3]));
	if (!read_string(t, c.arg[1], 1024, path))
		return fail(fbsd::FB_EFAULT);
	if (path.empty() && !(c.arg[3] & empty_path))
		return fail(fbsd::FB_ENOENT);
	if (!path.empty() && path[0] == '/')
		where = proc_path(t, "root") + path;
	else if (dirfd == fbsd::FB_AT_FDCWD)
		where = proc_path(t, "cwd/") + path;
	else
		where = proc_path(t, "fd/" + std::to_string(dirfd)) +
		    (path.empty() ? "" : "/" + path);
	int r = (c.arg[3] & symlink_nofollow) ? lstat(where.c_str(), &st) :
	    stat(where.c_str(), &st);
	if (r == -1)
		return fail_as_linux(errno);
	return put_stat(t, st, c.arg[2]);
}

/*
 * The word FreeBSD's kernel would read before delivering a signal; no
 * signal is delivered here, so holding its address is all there is.
 */
verdict
h_sigfastblock(struct call &c, struct tracee &, struct kernel_state &k)
{
	switch (static_cast<int>(c.arg[0])) {
	case fbsd::FB_SIGFASTBLOCK_SETPTR:
		if (k.fastblock_word != 0)
			return fail(fbsd::FB_EBUSY);
		k.fastblock_word = c.arg[1];
		return answer(0);
	case fbsd::FB_SIGFASTBLOCK_UNSETPTR:
		k.fastblock_word = 0;
		return answer(0);
	case fbsd::FB_SIGFASTBLOCK_UNBLOCK:
		return answer(0);
	default:
		return fail(fbsd::FB_EINVAL);
	}
}

/*
 * One row a call.  Argument letters: i a signed int, d a descriptor, u
 * unsigned, x hex, p a pointer, s a string (a path), and the rest is
 * not shown.  A row whose handler is same<N> is one Linux runs as call
 * N, as it is.
 */
constexpr struct syscall_row table[] = {
	/* The whole process goes, as FreeBSD's exit ends its one thread's. */
	{fbsd::FB_SYS_exit, "exit", "i", same<SYS_exit_group>},
	{fbsd::FB_SYS_read, "read", "dpu", same<SYS_read>},
	{fbsd::FB_SYS_write, "write", "dpu", h_write},
	{fbsd::FB_SYS_open, "open", "sxx", h_open},
	{fbsd::FB_SYS_close, "close", "d", same<SYS_close>},
	{fbsd::FB_SYS_getpid, "getpid", "", same<SYS_getpid>},
	/* The ids are the user the runner dropped to, as on FreeBSD. */
	{fbsd::FB_SYS_getuid, "getuid", "", same<SYS_getuid>},
	{fbsd::FB_SYS_geteuid, "geteuid", "", same<SYS_geteuid>},
	{fbsd::FB_SYS_getgid, "getgid", "", same<SYS_getgid>},
	{fbsd::FB_SYS_getegid, "getegid", "", same<SYS_getegid>},
	{fbsd::FB_SYS_ioctl, "ioctl", "dxp", h_ioctl},
	/* Paths resolve in the private root, which holds no links. */
	{fbsd::FB_SYS_readlink, "readlink", "spu", same<SYS_readlink>},
	{fbsd::FB_SYS_munmap, "munmap", "pu", same<SYS_munmap>},
	{fbsd::FB_SYS_mprotect, "mprotect", "pux", h_mprotect},
	{fbsd::FB_SYS_madvise, "madvise", "pui", h_madvise},
	{fbsd::FB_SYS_fcntl, "fcntl", "dix", h_fcntl},
	{fbsd::FB_SYS_sysarch, "sysarch", "ip", h_sysarch},
	{fbsd::FB_SYS_sysctl, "__sysctl", "pupppu", h_sysctl},
	{fbsd::FB_SYS_clock_gettime, "clock_gettime", "ip", h_clock_gettime},
	{fbsd::FB_SYS_issetugid, "issetugid", "", h_issetugid},
	{fbsd::FB_SYS_sigprocmask, "sigprocmask", "ipp", h_sigprocmask},
	{fbsd::FB_SYS_thr_self, "thr_self", "p", h_thr_self},
	{fbsd::FB_SYS_pread, "pread", "dpuu", same<SYS_pread64>},
	{fbsd::FB_SYS_mmap, "mmap", "puxxdu", h_mmap},
	/* SEEK_SET, _CUR, _END, _DATA and _HOLE are the same. */
	{fbsd::FB_SYS_lseek, "lseek", "dii", same<SYS_lseek>},
	{fbsd::FB_SYS_openat, "openat", "dsxx", h_openat},
	{fbsd::FB_SYS_readlinkat, "readlinkat", "dspu", same<SYS_readlinkat>},
	{fbsd::FB_SYS_fstat, "fstat", "dp", h_fstat},
	{fbsd::FB_SYS_fstatat, "fstatat", "dspx", h_fstatat},
	{fbsd::FB_SYS_sysctlbyname, "__sysctlbyname", "pupppu", h_sysctlbyname},
	{fbsd::FB_SYS_sigfastblock, "sigfastblock", "ip", h_sigfastblock},
};

/* Every number freebsd_abi.h lists has its row. */
constexpr bool
has_row(long nr)
{
	for (const struct syscall_row &row : table)
		if (row.nr == nr)
			return true;
	return false;
}

#define ROW_FOR(ours, theirs, nr) \
	static_assert(has_row(fbsd::FB_SYS_##ours), "SYS_" #theirs " has no row");
FREEBSD_SYSCALLS(ROW_FOR)
#undef ROW_FOR

/* Linux's errnos by name, as FreeBSD numbers them. */
#define ERRNO_PAIR(name, nr) {name, fbsd::FB_##name},
const struct {
	int	linux_errno;
	int	freebsd_errno;
} errnos[] = { FREEBSD_ERRNOS(ERRNO_PAIR) };
#undef ERRNO_PAIR

}

const struct syscall_row *
find_syscall(long nr)
{
	for (const struct syscall_row &row : table)
		if (row.nr == nr)
			return &row;
	return nullptr;
}

bool
freebsd_errno(int linux_errno, int &out)
{
	for (const auto &e : errnos) {
		if (e.linux_errno == linux_errno) {
			out = e.freebsd_errno;
			return true;
		}
	}
	return false;
}

namespace {

/* The line a run ends with where the runner cannot answer faithfully. */
std::string
not_known(const struct syscall_row &row, const std::string &what)
{
	return std::string(row.name) + ": " + what + ", which the runner does not know";
}

}

bool
enter_call(const struct syscall_row &row, struct call &c,
    struct user_regs_struct &regs, std::string &fatal)
{
	switch (c.decided.kind) {
	case verdict_kind::none:
		fatal = std::string(row.name) + ": its handler gave no verdict";
		return false;
	case verdict_kind::refuse:
		fatal = not_known(row, c.decided.why);
		return false;
	case verdict_kind::pass:
		regs.orig_rax = static_cast<uint64_t>(c.decided.linux_nr);
		set_call_args(regs, c.decided.linux_arg);
		return true;
	case verdict_kind::answer:
	case verdict_kind::fail:
		regs.orig_rax = static_cast<uint64_t>(-1);	/* nothing runs */
		return true;
	}
	fatal = std::string(row.name) + ": a verdict of no kind";
	return false;
}

bool
leave_call(const struct syscall_row &row, struct call &c,
    struct user_regs_struct &regs, std::string &fatal)
{
	const uint64_t carry = 1;

	c.value = c.decided.value;
	c.error = c.decided.error;
	if (c.decided.kind == verdict_kind::pass) {
		int64_t ret = static_cast<int64_t>(regs.rax);
		c.value = ret;
		if (ret < 0 && ret > -4096) {
			verdict failed = fail_as_linux(static_cast<int>(-ret));
			if (failed.kind == verdict_kind::refuse) {
				fatal = not_known(row, failed.why);
				return false;
			}
			c.error = failed.error;
		}
		if (c.decided.after != nullptr)
			c.decided.after(c, ret);
	}
	if (c.error != 0) {
		regs.rax = static_cast<uint64_t>(c.error);
		regs.eflags |= carry;
	} else {
		regs.rax = static_cast<uint64_t>(c.value);
		regs.eflags &= ~carry;
	}
	set_call_args(regs, c.arg);
	return true;
}

std::string
show_call(const struct syscall_row &row, const struct call &c,
    const struct tracee &t)
{
	std::string s = row.name;
	s += "(";
	for (size_t i = 0; i < 6 && row.args[i] != '\0'; i++) {
		char buf[64];
		uint64_t a = c.arg[i];
		if (i > 0)
			s += ", ";
		switch (row.args[i]) {
		case 'i':
		case 'd':
			(void)snprintf(buf, sizeof(buf), "%d", static_cast<int>(a));
			s += buf;
			break;
		case 'u':
			s += std::to_string(a);
			break;
		case 's': {
			std::string str;
			if (a != 0 && read_string(t, a, 256, str))
				s += "\"" + str + "\"";
			else
				s += hex(a);
			break;
		}
		default:
			s += hex(a);
		}
	}
	s += ")";
	if (!c.note.empty())
		s += " [" + c.note + "]";
	if (c.error != 0)
		s += " = -1 errno " + std::to_string(c.error);
	else if (c.value < 0 || c.value > 0xffff)
		s += " = " + hex(static_cast<uint64_t>(c.value));
	else
		s += " = " + std::to_string(c.value);
	return s;
}
