/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The runner's own FreeBSD numbers and layouts (freebsd_abi.h), held to
 * a real base's headers: compiled for the FreeBSD target against the
 * base (tests/freebsd/cross_build does), never linked or run.  A number
 * or an offset that differs stops the compile, naming it.
 */
#include <sys/types.h>
#include <sys/elf_common.h>
#include <sys/errno.h>
#include <sys/mman.h>
#include <sys/signalvar.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysctl.h>
#include <sys/_sigset.h>
#include <vm/vm_param.h>
#include <machine/sysarch.h>

#include <fcntl.h>

#include "freebsd_abi.h"

// The name is pasted after FB_ unexpanded, while its plain use expands to the base's value:
// ABI_SAME(O_CREAT) compares fbsd::FB_O_CREAT with O_CREAT. Both sides are widened to long long,
// so that they compare by value whatever their integer types. A name the base lacks stops the
// compile too.
#define ABI_SAME(name) \
	static_assert(static_cast<long long>(fbsd::FB_##name) == \
	    static_cast<long long>(name), #name " is not the base's")

// Both offset and size are compared, since a field can start at the same place and still be wider
// or narrower. The base's type is passed with its struct keyword because stat is also a function's
// name. The null pointer is never followed: sizeof does not evaluate its operand.
#define LAYOUT_SAME(ours, theirs, field) \
	static_assert(offsetof(fbsd::ours, field) == offsetof(theirs, field) && \
	    sizeof(fbsd::ours::field) == sizeof(((theirs *)nullptr)->field), \
	    #theirs "." #field " is not laid out as the base's")

/* The lists of numbers, each held whole. */
#define SYSCALL_SAME(ours, theirs, nr) /* nr made ours */ \
	static_assert(fbsd::FB_SYS_##ours == SYS_##theirs, \
	    "SYS_" #theirs " is not the base's");
// The list applies the macro to each entry, and the macro brings its own semicolon, so none
// follows here. An entry carries two names, so the runner's spelling of a call may differ from the
// base's.
FREEBSD_SYSCALLS(SYSCALL_SAME)

#define ERRNO_SAME(name, nr) /* nr made ours */ \
	static_assert(fbsd::FB_##name == (name), \
	    #name " is not the base's");
FREEBSD_ERRNOS(ERRNO_SAME)

ABI_SAME(O_ACCMODE);
ABI_SAME(O_NONBLOCK);
ABI_SAME(O_APPEND);
ABI_SAME(O_NOFOLLOW);
ABI_SAME(O_CREAT);
ABI_SAME(O_TRUNC);
ABI_SAME(O_EXCL);
ABI_SAME(O_NOCTTY);
ABI_SAME(O_DIRECTORY);
ABI_SAME(O_CLOEXEC);
ABI_SAME(O_VERIFY);
ABI_SAME(AT_FDCWD);
ABI_SAME(PROT_READ);
ABI_SAME(PROT_WRITE);
ABI_SAME(PROT_EXEC);
ABI_SAME(MAP_SHARED);
ABI_SAME(MAP_PRIVATE);
ABI_SAME(MAP_FIXED);
ABI_SAME(MAP_STACK);
ABI_SAME(MAP_NOSYNC);
ABI_SAME(MAP_ANON);
ABI_SAME(MAP_GUARD);
ABI_SAME(MAP_EXCL);
ABI_SAME(MAP_NOCORE);
ABI_SAME(MAP_PREFAULT_READ);
ABI_SAME(MAP_32BIT);
ABI_SAME(MAP_ALIGNMENT_SHIFT);
ABI_SAME(MADV_NORMAL);
ABI_SAME(MADV_RANDOM);
ABI_SAME(MADV_SEQUENTIAL);
ABI_SAME(MADV_WILLNEED);
ABI_SAME(MADV_DONTNEED);
ABI_SAME(MADV_FREE);
ABI_SAME(MADV_NOSYNC);
ABI_SAME(MADV_AUTOSYNC);
ABI_SAME(MADV_NOCORE);
ABI_SAME(MADV_CORE);
// From here the AT_ names are tags of the ELF auxiliary vector that the kernel hands a new
// process, unlike AT_FDCWD, which is a directory argument to the *at calls.
ABI_SAME(AT_NULL);
ABI_SAME(AT_PHDR);
ABI_SAME(AT_PHENT);
ABI_SAME(AT_PHNUM);
ABI_SAME(AT_PAGESZ);
ABI_SAME(AT_BASE);
ABI_SAME(AT_FLAGS);
ABI_SAME(AT_ENTRY);
ABI_SAME(AT_UID);
ABI_SAME(AT_EUID);
ABI_SAME(AT_GID);
ABI_SAME(AT_EGID);
ABI_SAME(AT_EXECPATH);
ABI_SAME(AT_CANARY);
ABI_SAME(AT_CANARYLEN);
ABI_SAME(AT_OSRELDATE);
ABI_SAME(AT_NCPUS);
ABI_SAME(AT_PAGESIZES);
ABI_SAME(AT_PAGESIZESLEN);
ABI_SAME(AT_STACKPROT);
ABI_SAME(AT_EHDRFLAGS);
ABI_SAME(AT_BSDFLAGS);
ABI_SAME(AT_ARGC);
ABI_SAME(AT_ARGV);
ABI_SAME(AT_ENVC);
ABI_SAME(AT_ENVV);
ABI_SAME(ELF_BSDF_SIGFASTBLK);
ABI_SAME(SIGFASTBLOCK_SETPTR);
ABI_SAME(SIGFASTBLOCK_UNSETPTR);
ABI_SAME(SIGFASTBLOCK_UNBLOCK);
ABI_SAME(AMD64_GET_FSBASE);
ABI_SAME(AMD64_SET_FSBASE);
// A sysctl is addressed by a path of numbers, so a second-level number such as HW_NCPU means
// something only under its parent, here CTL_HW.
ABI_SAME(CTL_SYSCTL);
ABI_SAME(CTL_KERN);
ABI_SAME(CTL_VM);
ABI_SAME(CTL_HW);
ABI_SAME(CTL_SYSCTL_NAME2OID);
ABI_SAME(KERN_OSRELDATE);
ABI_SAME(KERN_BOOTFILE);
ABI_SAME(KERN_ARND);
ABI_SAME(HW_NCPU);
ABI_SAME(HW_PAGESIZE);
ABI_SAME(VM_OVERCOMMIT);
ABI_SAME(CTL_AUTO_START);
// Compared without the widening of ABI_SAME: an int and an unsigned int with the same 32 bits are
// equal here, but a negative int widened first would be sign-extended and differ.
static_assert(fbsd::FB_MAP_ALIGNMENT_MASK == MAP_ALIGNMENT_MASK,
    "MAP_ALIGNMENT_MASK is not the base's");
ABI_SAME(AT_FDCWD);
ABI_SAME(XSWDEV_VERSION);

LAYOUT_SAME(timespec, struct timespec, tv_sec);
LAYOUT_SAME(timespec, struct timespec, tv_nsec);
// The field checks cannot see a member added after the last one, or a change in tail padding; the
// total size does.
static_assert(sizeof(fbsd::timespec) == sizeof(struct timespec), "struct timespec");

LAYOUT_SAME(stat, struct stat, st_dev);
LAYOUT_SAME(stat, struct stat, st_ino);
LAYOUT_SAME(stat, struct stat, st_nlink);
LAYOUT_SAME(stat, struct stat, st_mode);
LAYOUT_SAME(stat, struct stat, st_padding0);
LAYOUT_SAME(stat, struct stat, st_uid);
LAYOUT_SAME(stat, struct stat, st_gid);
LAYOUT_SAME(stat, struct stat, st_rdev);
LAYOUT_SAME(stat, struct stat, st_atim);
LAYOUT_SAME(stat, struct stat, st_mtim);
LAYOUT_SAME(stat, struct stat, st_ctim);
LAYOUT_SAME(stat, struct stat, st_birthtim);
LAYOUT_SAME(stat, struct stat, st_size);
LAYOUT_SAME(stat, struct stat, st_blocks);
LAYOUT_SAME(stat, struct stat, st_blksize);
LAYOUT_SAME(stat, struct stat, st_flags);
LAYOUT_SAME(stat, struct stat, st_gen);
// Any member not listed above is held only through this total.
static_assert(sizeof(fbsd::stat) == sizeof(struct stat), "struct stat");

LAYOUT_SAME(xswdev, struct xswdev, xsw_version);
LAYOUT_SAME(xswdev, struct xswdev, xsw_dev);
LAYOUT_SAME(xswdev, struct xswdev, xsw_flags);
LAYOUT_SAME(xswdev, struct xswdev, xsw_nblks);
LAYOUT_SAME(xswdev, struct xswdev, xsw_used);
static_assert(sizeof(fbsd::xswdev) == sizeof(struct xswdev), "struct xswdev");

// Only the size is held here, not the members inside.
static_assert(sizeof(fbsd::sigset) == sizeof(sigset_t), "sigset_t");
