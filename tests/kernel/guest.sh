# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# A FreeBSD guest of the test's own: FreeBSD's real kernel booted under
# QEMU with a root that holds the tool, FreeBSD's loader and the
# libraries the tool needs, and the test's own init, which runs its
# cases and powers the machine off.  Sourced by tests/kernel/real_kernel
# and bench/kernel:
#
#   . tests/kernel/guest.sh
#   guest_needs                    fail unless the kernel, the base and
#                                  QEMU are there
#   guest_build                    the init and the empty program,
#                                  cross-built into $guest_build
#   guest_tool                     the FreeBSD build of vmgauge, made
#                                  first where it is missing; its path
#                                  in $guest_tool_path
#   guest_image ISO                the root as a cd9660 image
#   guest_kernel DIR               the kernel unpacked as DIR/kernel,
#                                  before the boots that read it
#   guest_boot WORK ISO LOG [KENV...]
#                                  one boot of DIR/kernel, where DIR is
#                                  WORK's parent, bounded by guest_bound
#                                  seconds, console in LOG; its outcome
#                                  in $guest_outcome: "done", "panic",
#                                  "no-init", "hung", "init-ended",
#                                  and in WORK/outcome, its seconds in
#                                  WORK/seconds; two sparse swap
#                                  disks made in WORK meanwhile
#   guest_outcome_text OUTCOME LOG what the outcome means, in words
#   guest_last_lines LOG           the console's last lines, indented
#
# Every QEMU started here is killed when the script ends, by exit or
# by HUP, INT or TERM (guest_stop, from the caller's on_exit), and gets
# SIGKILL itself should the script be killed outright.  A caller that
# boots in the background adds each job's pid to guest_pids, so that
# guest_stop ends it, and its QEMU with it.
#
# Only FreeBSD's kernel, its loader and libraries, the tool and the
# test's own programs ever run in the guest.

# shellcheck source=tests/steps.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/steps.sh"

guest_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
guest_kernel_dir=${VMGAUGE_FREEBSD_KERNEL:-$guest_root/../shared/freebsd-kernel-13.2}
guest_base=${VMGAUGE_FREEBSD_BASE:-$guest_root/../shared/freebsd-base-13.5}
# Absolute, since the steps below run from more than one directory.
[ ! -d "$guest_kernel_dir" ] || guest_kernel_dir=$(cd "$guest_kernel_dir" && pwd)
[ ! -d "$guest_base" ] || guest_base=$(cd "$guest_base" && pwd)
guest_build=$guest_root/build-kernel/guest
guest_tool_path=$guest_root/build-freebsd/$(basename "$guest_base")/dynamic/vmgauge
# The whole boot, from QEMU's start to its end; one takes 30-40 s.
guest_bound=${guest_bound:-240}
guest_pids=()

guest_needs() {

	command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is not installed"
	command -v xorriso >/dev/null || fail "xorriso is not installed"
}

guest_build() {
	(cd "$guest_root" &&
	    FREEBSD_SYSROOT=$guest_base cmake -S tests/kernel/guest -B "$guest_build" \
		-DCMAKE_TOOLCHAIN_FILE="$guest_root/cmake/freebsd-amd64.cmake" \
		-DCMAKE_BUILD_TYPE=Release >"$guest_root/build-kernel/configure.log" 2>&1) || {
		cat "$guest_root/build-kernel/configure.log" >&2
		fail "configuring the guest's programs failed"
	}
	cmake --build "$guest_build" -j "$(nproc)" >/dev/null ||
	    fail "building the guest's programs failed"
}

guest_tool() {
	[ -x "$guest_tool_path" ] && return
	echo "kernel: making the FreeBSD build first (tests/freebsd/cross_build)"
	(cd "$guest_root" && FREEBSD_SYSROOT=$guest_base FREEBSD_LIBS='' \
	    tests/freebsd/cross_build) >"$guest_root/build-kernel/cross_build.log" 2>&1 || {
		tail -n 30 "$guest_root/build-kernel/cross_build.log" >&2
		fail "the FreeBSD build failed"
	}
}

# needed ELF: its NEEDED libraries, one a line.
needed() {
	llvm-readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# libraries ROOT PROGRAM: PROGRAM's libraries, and theirs, from the base
# into ROOT/lib, as FreeBSD's loader will look for them.
libraries() {
	local root=$1 lib
	for lib in $(needed "$2"); do
		[ -f "$root/lib/$lib" ] && continue
		[ -f "$guest_base/lib/$lib" ] || fail "the base has no lib/$lib"
		install -m 444 "$guest_base/lib/$lib" "$root/lib/$lib"
		libraries "$root" "$root/lib/$lib"
	done
}

# runnable_tree ROOT: the loader and the tool's libraries under ROOT,
# and the tool in /usr/local/bin.
runnable_tree() {
	local root=$1
	install -d "$root/libexec" "$root/lib" "$root/usr/local/bin"
	install -m 555 "$guest_base/libexec/ld-elf.so.1" "$root/libexec/ld-elf.so.1"
	install -m 555 "$guest_tool_path" "$root/usr/local/bin/vmgauge"
	libraries "$root" "$guest_tool_path"
}

# guest_image ISO: /sbin/init and /sbin/empty, the runnable tree, an
# empty /dev for the kernel's devfs, and /no-dev, the same tree without
# /dev, for the run whose kernel handle cannot be opened.
guest_image() {
	local iso=$1 tree
	tree=$(dirname "$iso")/root
	rm -rf "$tree"
	runnable_tree "$tree"
	install -d "$tree/sbin" "$tree/dev"
	install -m 555 "$guest_build/guest_init" "$tree/sbin/init"
	install -m 555 "$guest_build/empty" "$tree/sbin/empty"
	libraries "$tree" "$guest_build/guest_init"
	runnable_tree "$tree/no-dev"
	xorriso -as mkisofs -quiet -r -o "$iso" "$tree" 2>"$iso.log" || {
		cat "$iso.log" >&2
		fail "xorriso could not make the root image"
	}
}

# guest_kernel DIR: the kernel unpacked as DIR/kernel, once, before any
# boot reads it: boots side by side share it, and one that found it
# half written would start half a kernel.
guest_kernel() {
	local dir=$1
	[ ! -f "$dir/kernel" ] || return 0
	xz -dc "$guest_kernel_dir/kernel.xz" >"$dir/kernel.part" ||
	    fail "could not unpack $guest_kernel_dir/kernel.xz"
	mv "$dir/kernel.part" "$dir/kernel"
}

guest_boot() {
	local work=$1 iso=$2 log=$3 status=0 pid start=$SECONDS
	shift 3
	[ -f "$(dirname "$work")/kernel" ] ||
	    fail "guest_boot: no $(dirname "$work")/kernel (guest_kernel first)"
	mkdir -p "$work"
	truncate -s 256M "$work/swap1.img" "$work/swap2.img"
	: >"$log"
	# A panic ends the machine at once rather than wait in the debugger.
	setpriv --pdeathsig KILL -- timeout -k 5 "$guest_bound" \
	    setpriv --pdeathsig KILL -- qemu-system-x86_64 -accel tcg -cpu qemu64 -m 256M -smp 2 \
	    -display none -monitor none -serial "file:$log" -no-reboot \
	    -kernel "$guest_kernel_dir/mbfbsd.elf" -initrd "$(dirname "$work")/kernel" \
	    -append "howto=0x1000 vfs.root.mountfrom=cd9660:/dev/vtbd0 hw.uart.console=io:0x3f8,br:115200 debug.debugger_on_panic=0 kern.panic_reboot_wait_time=0 $*" \
	    -drive "file=$iso,format=raw,if=virtio,readonly=on" \
	    -drive "file=$work/swap1.img,format=raw,if=virtio" \
	    -drive "file=$work/swap2.img,format=raw,if=virtio" \
	    </dev/null >"$work/qemu.log" 2>&1 &
	pid=$!
	guest_pids+=("$pid")
	wait "$pid" || status=$?
	rm -f "$work/swap1.img" "$work/swap2.img"
	guest_outcome=$(outcome "$log" "$status")
	echo "$guest_outcome" >"$work/outcome"
	echo "$((SECONDS - start))" >"$work/seconds"
}

# outcome LOG STATUS: what the boot came to, from its console and
# QEMU's status (124: the bound ran out).
outcome() {
	local log=$1 status=$2
	if grep -q 'vmgauge-guest: done' "$log" && [ "$status" -eq 0 ]; then
		echo 'done'
	elif grep -q 'panic:' "$log"; then
		echo panic
	elif ! grep -q 'vmgauge-guest: init:' "$log"; then
		[ "$status" -eq 124 ] && echo hung-before-init || echo no-init
	elif [ "$status" -eq 124 ]; then
		echo hung
	else
		echo init-ended
	fi
}

# What each outcome means, for a failure's line.
guest_outcome_text() {
	case $1 in
	done) echo "ran to its end and powered off" ;;
	panic) echo "the kernel panicked: $(grep -m 1 'panic:' "$2" | tr -d '\r')" ;;
	no-init) echo "the machine went off before init started (no init line on the console)" ;;
	hung-before-init) echo "the boot hung before init: no init line after ${guest_bound}s" ;;
	hung) echo "the guest hung in init: no power-off after ${guest_bound}s" ;;
	init-ended) echo "init started but the machine went off before its done line" ;;
	esac
}

guest_last_lines() {
	tail -n "${2:-25}" "$1" | tr -d '\r' | awk '{ print "  console: " $0 }'
}

# guest_stop: every QEMU of this script ended and waited for.
guest_stop() {
	local pid
	for pid in "${guest_pids[@]}"; do
		kill -TERM "$pid" 2>/dev/null || true
	done
	for pid in "${guest_pids[@]}"; do
		wait "$pid" 2>/dev/null || true
	done
	guest_pids=()
}
