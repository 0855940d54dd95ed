# shellcheck shell=dash
# SPDX-License-Identifier: BSD-2-Clause
# FreeBSD's own files, for what builds for FreeBSD, runs FreeBSD's
# programs or boots its kernel.  They are other projects' code, which no
# commit of ours carries: each comes from a variable named here, and
# nowhere else, with no default beside the project.  Where a variable is
# not set, or names nothing usable, what needs it says so in one line
# and counts as skipped.  tests/README.md says how to give them, from a
# release's distribution files.
#
#   FREEBSD_SYSROOT           FreeBSD base trees, colon-separated, each
#                             as a release's base.txz unpacks (usr/include,
#                             usr/lib, lib), or its headers alone: the
#                             cross-build's sysroots
#   FREEBSD_LIBS              directories holding another release's lib/
#                             (libc.so.7, libkvm.so.7), colon-separated:
#                             the runner's second run, against them
#   VMGAUGE_FREEBSD_BASE      the base tree whose loader and libraries the
#                             guest uses, and against which its programs
#                             and the tool it boots are built
#   VMGAUGE_FREEBSD_KERNEL    a FreeBSD amd64 kernel: the file, or a
#                             release's kernel.txz (boot/kernel/kernel in it)
#   VMGAUGE_FREEBSD_USERLAND  a FreeBSD root tree, or a .txz or .tar.xz of
#                             one, whose bin/sh, usr/sbin/periodic, etc/
#                             and utilities the scripts boot runs; the
#                             base by default
#   VMGAUGE_FREEBSD_PERIODIC  a folder holding periodic.sh and
#                             periodic.conf; by default the userland's
#                             usr/sbin/periodic and etc/defaults/periodic.conf
#
# The boot shim, ours, is ../shared/freebsd-boot-shim/mbfbsd.elf beside
# the project.
#
# Sourced by tests/run and by the scripts that need the files:
#
#   freebsd_skip WHO WHAT VARIABLE  the one line: WHO is skipped, since it
#                                   needs WHAT from VARIABLE, which
#                                   $freebsd_why says is unset or unusable;
#                                   on standard output, and added to the
#                                   file $VMGAUGE_SKIPS where tests/run set it
#   freebsd_sysroot WHO             FREEBSD_SYSROOT names base trees
#   freebsd_libs WHO                FREEBSD_LIBS names library sets
#   freebsd_base WHO                VMGAUGE_FREEBSD_BASE is a runnable
#                                   base with its headers; its absolute
#                                   path in $freebsd_base
#   freebsd_kernel WHO TOP          VMGAUGE_FREEBSD_KERNEL is there, and
#                                   the shim beside TOP (the project);
#                                   their paths in $freebsd_kernel and
#                                   $freebsd_shim
#   freebsd_kernel_unpack OUT       the kernel, as an ELF file OUT; false,
#                                   with $freebsd_why, when it is none
#   freebsd_userland WHO            the userland, or the base: its path in
#                                   $freebsd_userland
#   freebsd_userland_unpack WHO DIR the userland copied or unpacked into
#                                   DIR, less $freebsd_excluded; false,
#                                   with the line, where it has no bin/sh
#                                   or no usr/sbin/periodic
#   freebsd_periodic WHO DIR        periodic.sh and periodic.conf copied
#                                   into DIR
#   freebsd_sysroot_tree BASE DIR   DIR, a sysroot that reaches BASE's
#                                   headers, libraries and loader alone
#   freebsd_release BASE            the release a base's headers are,
#                                   such as 13.5, or nothing
#
# Every function that says a line returns 1 after it; the caller skips.

# What no guest and no sysroot ever holds, each path relative to a
# root: the programs of a base whose manuals say they report swap or
# memory use, or the state of processes and of the system.
#   swapon, swapoff, swapctl  specify devices for paging and swapping (and
#                             list them)
#   pstat, swapinfo           display system data structures
#   top                       display and update information about the
#                             top cpu processes
#   vmstat                    report virtual memory statistics
#   systat                    display system statistics
#   ps                        process status
#   procstat                  get detailed process information
#   crashinfo                 analyze a core dump of the operating system
# and the folders that hold copies of them or their tests: rescue (every
# base program in one binary) and usr/tests.
freebsd_excluded='sbin/swapon sbin/swapoff sbin/swapctl usr/sbin/pstat usr/sbin/swapinfo
usr/bin/top usr/bin/vmstat usr/bin/systat bin/ps usr/bin/procstat usr/sbin/crashinfo
rescue usr/tests'

freebsd_why=

freebsd_skip() {
	freebsd_line="$1: skipped: needs $2, from $3, $freebsd_why"
	echo "$freebsd_line"
	[ -z "${VMGAUGE_SKIPS:-}" ] || echo "$freebsd_line" >>"$VMGAUGE_SKIPS"
	return 1
}

# freebsd_unset VARIABLE VALUE: true, with the reason, where VALUE is
# empty.
freebsd_unset() {
	[ -z "$2" ] || return 1
	freebsd_why="which is not set"
}

# freebsd_unusable VARIABLE VALUE REASON
freebsd_unusable() {
	freebsd_why="but $1=$2 $3"
	return 1
}

# freebsd_has_headers DIR, freebsd_runnable DIR: the parts of a base.
freebsd_has_headers() {
	[ -f "$1/usr/include/sys/param.h" ]
}

freebsd_has_libs() {
	[ -f "$1/lib/libc.so.7" ] && [ -f "$1/lib/libkvm.so.7" ]
}

freebsd_runnable() {
	[ -f "$1/libexec/ld-elf.so.1" ] && freebsd_has_libs "$1"
}

# freebsd_list WHO VARIABLE WHAT CHECK LACK: VARIABLE names a list,
# colon-separated, each entry of which CHECK passes; else WHO's line,
# its reason the first entry, which has no LACK.
freebsd_list() {
	local who=$1 var=$2 what=$3 check=$4 lack=$5 value rest e
	eval "value=\${$var:-}"
	freebsd_unset "$var" "$value" && { freebsd_skip "$who" "$what" "$var"; return; }
	rest=$value:
	while [ -n "$rest" ]; do
		e=${rest%%:*}
		rest=${rest#*:}
		"$check" "$e" || {
			freebsd_unusable "$var" "$value" "names $e, which holds no $lack"
			freebsd_skip "$who" "$what" "$var"
			return
		}
	done
}

freebsd_sysroot() {
	freebsd_list "$1" FREEBSD_SYSROOT \
	    "FreeBSD base trees (usr/include, usr/lib and lib, as a release's base.txz unpacks)" \
	    freebsd_has_headers usr/include/sys/param.h
}

freebsd_libs() {
	freebsd_list "$1" FREEBSD_LIBS \
	    "another release's libraries (a folder holding lib/libc.so.7 and lib/libkvm.so.7)" \
	    freebsd_has_libs "lib/libc.so.7 and lib/libkvm.so.7"
}

freebsd_base() {
	local what="a FreeBSD base tree with its headers, loader and libraries" b=${VMGAUGE_FREEBSD_BASE:-}
	freebsd_unset VMGAUGE_FREEBSD_BASE "$b" &&
	    { freebsd_skip "$1" "$what" VMGAUGE_FREEBSD_BASE; return; }
	if ! freebsd_has_headers "$b"; then
		freebsd_unusable VMGAUGE_FREEBSD_BASE "$b" "holds no usr/include/sys/param.h"
	elif ! freebsd_runnable "$b"; then
		freebsd_unusable VMGAUGE_FREEBSD_BASE "$b" "holds no libexec/ld-elf.so.1, lib/libc.so.7 and lib/libkvm.so.7"
	else
		# shellcheck disable=SC2034 # the caller's
		freebsd_base=$(cd "$b" && pwd)
		return 0
	fi
	freebsd_skip "$1" "$what" VMGAUGE_FREEBSD_BASE
}

freebsd_kernel() {
	local what="a FreeBSD amd64 kernel (the file, or a release's kernel.txz)" k=${VMGAUGE_FREEBSD_KERNEL:-}
	freebsd_unset VMGAUGE_FREEBSD_KERNEL "$k" &&
	    { freebsd_skip "$1" "$what" VMGAUGE_FREEBSD_KERNEL; return; }
	if [ ! -f "$k" ]; then
		freebsd_unusable VMGAUGE_FREEBSD_KERNEL "$k" "is no file"
		freebsd_skip "$1" "$what" VMGAUGE_FREEBSD_KERNEL
		return
	fi
	freebsd_kernel=$(cd "$(dirname "$k")" && pwd)/$(basename "$k")
	freebsd_shim=$(cd "$2/.." && pwd)/shared/freebsd-boot-shim/mbfbsd.elf
	[ -f "$freebsd_shim" ] || {
		freebsd_why="which is ours, but there is no $freebsd_shim"
		freebsd_skip "$1" "the boot shim" "../shared/freebsd-boot-shim beside the project"
	}
}

# freebsd_elf FILE: FILE begins as an ELF file does.
freebsd_elf() {
	[ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]
}

freebsd_kernel_unpack() {
	local out=$1 k=$freebsd_kernel
	case $k in
	*.txz | *.tar.xz)
		tar -xJOf "$k" --wildcards '*boot/kernel/kernel' >"$out.part" 2>/dev/null ;;
	*.xz) xz -dc "$k" >"$out.part" 2>/dev/null ;;
	*) cp "$k" "$out.part" ;;
	esac
	if [ -s "$out.part" ] && freebsd_elf "$out.part"; then
		mv "$out.part" "$out"
		return 0
	fi
	rm -f "$out.part"
	freebsd_unusable VMGAUGE_FREEBSD_KERNEL "$k" "is no kernel: no ELF file in it, nor boot/kernel/kernel"
}

freebsd_userland_what="a FreeBSD userland (bin/sh, usr/sbin/periodic, etc/)"

freebsd_userland() {
	freebsd_userland=${VMGAUGE_FREEBSD_USERLAND:-${VMGAUGE_FREEBSD_BASE:-}}
	freebsd_userland_var=VMGAUGE_FREEBSD_USERLAND
	[ -n "${VMGAUGE_FREEBSD_USERLAND:-}" ] ||
	    freebsd_userland_var="VMGAUGE_FREEBSD_USERLAND (by default the base, VMGAUGE_FREEBSD_BASE)"
	freebsd_unset "$freebsd_userland_var" "$freebsd_userland" &&
	    { freebsd_skip "$1" "$freebsd_userland_what" "$freebsd_userland_var"; return; }
	[ -e "$freebsd_userland" ] || {
		freebsd_unusable "$freebsd_userland_var" "$freebsd_userland" "is not there"
		freebsd_skip "$1" "$freebsd_userland_what" "$freebsd_userland_var"
	}
}

# The userland's own folders that no guest needs, besides the excluded.
freebsd_unneeded='boot usr/include usr/lib32 usr/lib/debug usr/share/doc usr/share/examples
usr/share/man usr/share/openssl usr/share/dict usr/src usr/obj var/db/etcupdate'

# freebsd_excludes: tar's options that leave out the excluded and the
# unneeded, with and without a leading ./.
freebsd_excludes() {
	local p
	printf -- '--anchored'
	for p in $freebsd_excluded $freebsd_unneeded; do
		printf -- ' --exclude=./%s --exclude=%s' "$p" "$p"
	done
}

freebsd_userland_unpack() {
	local dir=$2 p
	mkdir -p "$dir"
	if [ -d "$freebsd_userland" ]; then
		# shellcheck disable=SC2046 # the options, word by word
		(cd "$freebsd_userland" && tar -cf - $(freebsd_excludes) .) | tar -xf - -C "$dir"
	else
		# shellcheck disable=SC2046
		tar -xJf "$freebsd_userland" -C "$dir" $(freebsd_excludes) 2>/dev/null
	fi || {
		freebsd_unusable "$freebsd_userland_var" "$freebsd_userland" "could not be copied or unpacked"
		freebsd_skip "$1" "a FreeBSD userland" "$freebsd_userland_var"
		return
	}
	for p in $freebsd_excluded; do
		if [ -e "$dir/$p" ]; then
			echo "$1: $p of the userland was copied, which no guest may hold" >&2
			return 2
		fi
	done
	if [ -x "$dir/bin/sh" ] && [ -f "$dir/usr/sbin/periodic" ] && [ -d "$dir/etc" ]; then
		return 0
	fi
	freebsd_unusable "$freebsd_userland_var" "$freebsd_userland" "has no bin/sh, usr/sbin/periodic and etc/"
	freebsd_skip "$1" "$freebsd_userland_what" "$freebsd_userland_var"
}

freebsd_periodic() {
	local dir=$2 p=${VMGAUGE_FREEBSD_PERIODIC:-} what="FreeBSD's periodic.sh and periodic.conf" var
	var="VMGAUGE_FREEBSD_PERIODIC (or a userland's usr/sbin/periodic and etc/defaults/periodic.conf, VMGAUGE_FREEBSD_USERLAND or the base)"
	mkdir -p "$dir"
	if [ -n "$p" ]; then
		if [ -f "$p/periodic.sh" ] && [ -f "$p/periodic.conf" ]; then
			cp "$p/periodic.sh" "$p/periodic.conf" "$dir/"
			return 0
		fi
		freebsd_unusable VMGAUGE_FREEBSD_PERIODIC "$p" "holds no periodic.sh and periodic.conf"
		freebsd_skip "$1" "$what" VMGAUGE_FREEBSD_PERIODIC
		return
	fi
	p=${VMGAUGE_FREEBSD_USERLAND:-${VMGAUGE_FREEBSD_BASE:-}}
	freebsd_unset "$var" "$p" && { freebsd_skip "$1" "$what" "$var"; return; }
	if [ -d "$p" ]; then
		[ ! -f "$p/usr/sbin/periodic" ] || cp "$p/usr/sbin/periodic" "$dir/periodic.sh"
		[ ! -f "$p/etc/defaults/periodic.conf" ] || cp "$p/etc/defaults/periodic.conf" "$dir/periodic.conf"
	elif [ -f "$p" ]; then
		tar -xJOf "$p" --wildcards '*usr/sbin/periodic' >"$dir/periodic.sh" 2>/dev/null || rm -f "$dir/periodic.sh"
		tar -xJOf "$p" --wildcards '*etc/defaults/periodic.conf' >"$dir/periodic.conf" 2>/dev/null ||
		    rm -f "$dir/periodic.conf"
	fi
	[ -s "$dir/periodic.sh" ] && [ -s "$dir/periodic.conf" ] && return 0
	rm -f "$dir/periodic.sh" "$dir/periodic.conf"
	freebsd_why="but $p has no usr/sbin/periodic and etc/defaults/periodic.conf"
	freebsd_skip "$1" "$what" "$var"
}

freebsd_sysroot_tree() {
	local base=$1 dir=$2 d
	rm -rf "$dir"
	mkdir -p "$dir/usr"
	for d in usr/include usr/lib lib libexec; do
		[ ! -d "$base/$d" ] || ln -s "$base/$d" "$dir/$d"
	done
}

freebsd_release() {
	sed -n 's/^#define[ 	]*__FreeBSD_version[ 	]*\([0-9]*\).*/\1/p' "$1/usr/include/osreldate.h" 2>/dev/null |
	    awk 'NR == 1 { printf "%d.%d\n", $1 / 100000, int($1 / 1000) % 100 }'
}
