/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * What the runner knows of FreeBSD amd64's kernel interface: the
 * numbers and layouts it answers with, written out from the manual
 * pages and the ABI, and checked against a real base's own headers by
 * abi_check.cpp, compiled for the FreeBSD target.  Only what the runner
 * uses is here.  Each constant is FreeBSD's name with FB_ before it,
 * since the names themselves are macros of both systems' headers.
 */
#ifndef RUNNER_FREEBSD_ABI_H
#define RUNNER_FREEBSD_ABI_H

#include <cstddef>
#include <cstdint>

namespace fbsd {

/*
 * The lists below each make three things: the runner's constants here,
 * the assertions that hold them to a real base's headers
 * (abi_check.cpp), and the runner's own tables (the errno map).  So a
 * number cannot be declared without being checked.
 *
 * System call numbers (sys/syscall.h): X(ours, the base's SYS_ name
 * without SYS_, number).  Two of FreeBSD's names lead with
 * underscores, which ours drop.  Each has its row in syscalls.cpp.
 */
#define FREEBSD_SYSCALLS(X) \
	X(exit, exit, 1) \
	X(read, read, 3) \
	X(write, write, 4) \
	X(open, open, 5) \
	X(close, close, 6) \
	X(getpid, getpid, 20) \
	X(getuid, getuid, 24) \
	X(geteuid, geteuid, 25) \
	X(getegid, getegid, 43) \
	X(getgid, getgid, 47) \
	X(ioctl, ioctl, 54) \
	X(readlink, readlink, 58) \
	X(munmap, munmap, 73) \
	X(mprotect, mprotect, 74) \
	X(madvise, madvise, 75) \
	X(fcntl, fcntl, 92) \
	X(sysarch, sysarch, 165) \
	X(sysctl, __sysctl, 202) \
	X(clock_gettime, clock_gettime, 232) \
	X(issetugid, issetugid, 253) \
	X(sigprocmask, sigprocmask, 340) \
	X(thr_self, thr_self, 432) \
	X(pread, pread, 475) \
	X(mmap, mmap, 477) \
	X(lseek, lseek, 478) \
	X(openat, openat, 499) \
	X(readlinkat, readlinkat, 500) \
	X(fstat, fstat, 551) \
	X(fstatat, fstatat, 552) \
	X(sysctlbyname, __sysctlbyname, 570) \
	X(sigfastblock, sigfastblock, 573)

#define FREEBSD_SYSNO(ours, theirs, nr) FB_SYS_##ours = (nr),
enum sysno : long { FREEBSD_SYSCALLS(FREEBSD_SYSNO) };
#undef FREEBSD_SYSNO

/*
 * errno values (sys/errno.h): X(name, FreeBSD's number).  These are
 * the errnos the runner can give: each is Linux's of the same name, as
 * freebsd_errno maps them; a Linux errno not here ends the run.
 */
#define FREEBSD_ERRNOS(X) \
	X(EPERM, 1) \
	X(ENOENT, 2) \
	X(ESRCH, 3) \
	X(EINTR, 4) \
	X(EIO, 5) \
	X(ENXIO, 6) \
	X(E2BIG, 7) \
	X(ENOEXEC, 8) \
	X(EBADF, 9) \
	X(ECHILD, 10) \
	X(EDEADLK, 11) \
	X(ENOMEM, 12) \
	X(EACCES, 13) \
	X(EFAULT, 14) \
	X(ENOTBLK, 15) \
	X(EBUSY, 16) \
	X(EEXIST, 17) \
	X(EXDEV, 18) \
	X(ENODEV, 19) \
	X(ENOTDIR, 20) \
	X(EISDIR, 21) \
	X(EINVAL, 22) \
	X(ENFILE, 23) \
	X(EMFILE, 24) \
	X(ENOTTY, 25) \
	X(ETXTBSY, 26) \
	X(EFBIG, 27) \
	X(ENOSPC, 28) \
	X(ESPIPE, 29) \
	X(EROFS, 30) \
	X(EMLINK, 31) \
	X(EPIPE, 32) \
	X(EDOM, 33) \
	X(ERANGE, 34) \
	X(EAGAIN, 35) \
	X(EOPNOTSUPP, 45) \
	X(ELOOP, 62) \
	X(ENAMETOOLONG, 63) \
	X(ENOTEMPTY, 66) \
	X(ENOSYS, 78) \
	X(EOVERFLOW, 84)

#define FREEBSD_ERRNUM(name, nr) FB_##name = (nr),
enum errnum : int { FREEBSD_ERRNOS(FREEBSD_ERRNUM) };
#undef FREEBSD_ERRNUM

/* open(2) flags (fcntl.h). */
enum : uint32_t {
	FB_O_ACCMODE = 0x0003,
	FB_O_NONBLOCK = 0x0004,
	FB_O_APPEND = 0x0008,
	FB_O_NOFOLLOW = 0x0100,
	FB_O_CREAT = 0x0200,
	FB_O_TRUNC = 0x0400,
	FB_O_EXCL = 0x0800,
	FB_O_NOCTTY = 0x8000,
	FB_O_DIRECTORY = 0x00020000,
	FB_O_CLOEXEC = 0x00100000,
	FB_O_VERIFY = 0x00200000,
};
constexpr int FB_AT_FDCWD = -100;

/* mmap(2) (sys/mman.h). */
enum : uint32_t {
	FB_PROT_READ = 0x01,
	FB_PROT_WRITE = 0x02,
	FB_PROT_EXEC = 0x04,
	FB_MAP_SHARED = 0x0001,
	FB_MAP_PRIVATE = 0x0002,
	FB_MAP_FIXED = 0x0010,
	FB_MAP_STACK = 0x0400,
	FB_MAP_NOSYNC = 0x0800,
	FB_MAP_ANON = 0x1000,
	FB_MAP_GUARD = 0x00002000,
	FB_MAP_EXCL = 0x00004000,
	FB_MAP_NOCORE = 0x00020000,
	FB_MAP_PREFAULT_READ = 0x00040000,
	FB_MAP_32BIT = 0x00080000,
	FB_MAP_ALIGNMENT_SHIFT = 24,
	FB_MAP_ALIGNMENT_MASK = 0xffU << 24,
	FB_MADV_NORMAL = 0,
	FB_MADV_RANDOM = 1,
	FB_MADV_SEQUENTIAL = 2,
	FB_MADV_WILLNEED = 3,
	FB_MADV_DONTNEED = 4,
	FB_MADV_FREE = 5,
	FB_MADV_NOSYNC = 6,
	FB_MADV_AUTOSYNC = 7,
	FB_MADV_NOCORE = 8,
	FB_MADV_CORE = 9,
};

/* The auxiliary vector's types (sys/elf_common.h). */
enum auxtype : uint64_t {
	FB_AT_NULL = 0,
	FB_AT_PHDR = 3,
	FB_AT_PHENT = 4,
	FB_AT_PHNUM = 5,
	FB_AT_PAGESZ = 6,
	FB_AT_BASE = 7,
	FB_AT_FLAGS = 8,
	FB_AT_ENTRY = 9,
	FB_AT_UID = 11,
	FB_AT_EUID = 12,
	FB_AT_GID = 13,
	FB_AT_EGID = 14,
	FB_AT_EXECPATH = 15,
	FB_AT_CANARY = 16,
	FB_AT_CANARYLEN = 17,
	FB_AT_OSRELDATE = 18,
	FB_AT_NCPUS = 19,
	FB_AT_PAGESIZES = 20,
	FB_AT_PAGESIZESLEN = 21,
	FB_AT_STACKPROT = 23,
	FB_AT_EHDRFLAGS = 24,
	FB_AT_BSDFLAGS = 27,
	FB_AT_ARGC = 28,
	FB_AT_ARGV = 29,
	FB_AT_ENVC = 30,
	FB_AT_ENVV = 31,
};
constexpr uint64_t FB_ELF_BSDF_SIGFASTBLK = 0x0001;

/* sigfastblock(2) commands (sys/signalvar.h). */
enum : int {
	FB_SIGFASTBLOCK_SETPTR = 1,
	FB_SIGFASTBLOCK_UNBLOCK = 2,
	FB_SIGFASTBLOCK_UNSETPTR = 3,
};

/* sysarch(2) on amd64 (machine/sysarch.h). */
enum : int {
	FB_AMD64_GET_FSBASE = 128,
	FB_AMD64_SET_FSBASE = 129,
};

/* sysctl(3) top levels and the meta-node (sys/sysctl.h). */
enum : int {
	FB_CTL_SYSCTL = 0,
	FB_CTL_KERN = 1,
	FB_CTL_VM = 2,
	FB_CTL_HW = 6,
	FB_CTL_SYSCTL_NAME2OID = 3,
	FB_KERN_OSRELDATE = 24,
	FB_KERN_BOOTFILE = 26,
	FB_KERN_ARND = 37,
	FB_HW_NCPU = 3,
	FB_HW_PAGESIZE = 7,
	FB_VM_OVERCOMMIT = 12,
	FB_CTL_AUTO_START = 0x100,
};

struct timespec {
	int64_t	tv_sec;
	int64_t	tv_nsec;
};

/* struct stat, the 64-bit-inode layout of FreeBSD 12 on (sys/stat.h). */
struct stat {
	uint64_t st_dev;
	uint64_t st_ino;
	uint64_t st_nlink;
	uint16_t st_mode;
	int16_t	st_padding0;
	uint32_t st_uid;
	uint32_t st_gid;
	int32_t	st_padding1;
	uint64_t st_rdev;
	struct timespec st_atim;
	struct timespec st_mtim;
	struct timespec st_ctim;
	struct timespec st_birthtim;
	int64_t	st_size;
	int64_t	st_blocks;
	int32_t	st_blksize;
	uint32_t st_flags;
	uint64_t st_gen;
	uint64_t st_spare[10];
};

/* One swap area, as vm.swap_info.N gives it (vm/vm_param.h). */
constexpr uint32_t FB_XSWDEV_VERSION = 2;
struct xswdev {
	uint32_t xsw_version;
	uint64_t xsw_dev;
	int32_t	xsw_flags;
	int32_t	xsw_nblks;
	int32_t	xsw_used;
};

/* A 128-bit signal set (sys/_sigset.h). */
struct sigset {
	uint32_t bits[4];
};

}

#endif
