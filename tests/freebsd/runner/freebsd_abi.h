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

/* System call numbers (sys/syscall.h), without the underscores that
 * lead two of FreeBSD's names. */
enum sysno : long {
	FB_SYS_syscall = 0,
	FB_SYS_exit = 1,
	FB_SYS_read = 3,
	FB_SYS_write = 4,
	FB_SYS_open = 5,
	FB_SYS_close = 6,
	FB_SYS_getpid = 20,
	FB_SYS_getuid = 24,
	FB_SYS_geteuid = 25,
	FB_SYS_getegid = 43,
	FB_SYS_getgid = 47,
	FB_SYS_ioctl = 54,
	FB_SYS_readlink = 58,
	FB_SYS_munmap = 73,
	FB_SYS_mprotect = 74,
	FB_SYS_madvise = 75,
	FB_SYS_fcntl = 92,
	FB_SYS_sysarch = 165,
	FB_SYS_sysctl = 202,		/* __sysctl */
	FB_SYS_clock_gettime = 232,
	FB_SYS_issetugid = 253,
	FB_SYS_sigprocmask = 340,
	FB_SYS_sigaction = 416,
	FB_SYS_thr_self = 432,
	FB_SYS_pread = 475,
	FB_SYS_mmap = 477,
	FB_SYS_lseek = 478,
	FB_SYS_openat = 499,
	FB_SYS_readlinkat = 500,
	FB_SYS_fstat = 551,
	FB_SYS_fstatat = 552,
	FB_SYS_sysctlbyname = 570,	/* __sysctlbyname */
	FB_SYS_sigfastblock = 573,
};

/* errno values (sys/errno.h) that differ from Linux's or are named. */
enum errnum : int {
	FB_EPERM = 1,
	FB_ENOENT = 2,
	FB_EINTR = 4,
	FB_EIO = 5,
	FB_EBADF = 9,
	FB_EDEADLK = 11,
	FB_ENOMEM = 12,
	FB_EACCES = 13,
	FB_EFAULT = 14,
	FB_EBUSY = 16,
	FB_EEXIST = 17,
	FB_ENOTDIR = 20,
	FB_EISDIR = 21,
	FB_EINVAL = 22,
	FB_ENOTTY = 25,
	FB_ENOSPC = 28,
	FB_ESPIPE = 29,
	FB_EPIPE = 32,
	FB_ERANGE = 34,
	FB_EAGAIN = 35,
	FB_EOPNOTSUPP = 45,
	FB_ELOOP = 62,
	FB_ENAMETOOLONG = 63,
	FB_ENOTEMPTY = 66,
	FB_ENOSYS = 78,
	FB_EOVERFLOW = 84,
};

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
	FB_AT_TIMEKEEP = 22,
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
