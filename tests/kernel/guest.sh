# shellcheck shell=bash
# SPDX-License-Identifier: BSD-2-Clause
# A FreeBSD guest of the test's own: FreeBSD's real kernel booted under
# QEMU with a root that holds the tool, FreeBSD's loader and the
# libraries the tool needs, and the test's own init, which runs its
# cases and powers the machine off.  Sourced by tests/kernel/real_kernel
# and bench/kernel:
#
#   . tests/kernel/guest.sh
#   guest_needs WHO                FreeBSD's kernel, the shim and the
#                                  base given, and QEMU here; false,
#                                  after the line that says what is not
#                                  given (tests/freebsd_files.sh)
#   guest_build                    the init and the empty programs,
#                                  cross-built into $guest_build
#   guest_tool                     the FreeBSD build of vmgauge, made or
#                                  brought up to date; its path in
#                                  $guest_tool_path, and the static
#                                  one's, where the base links it, in
#                                  $guest_static_path
#   guest_image ISO TOOL           the root as a cd9660 image, TOOL its
#                                  vmgauge
#   guest_userland_image ISO STEPS WHO
#                                  FreeBSD's userland with vmgauge
#                                  installed, as a cd9660 image; false,
#                                  after WHO's line, where none is given
#   guest_kernel DIR WHO           the kernel unpacked as DIR/kernel,
#                                  before the boots that read it; false,
#                                  after WHO's line, where it is none
#   guest_release KERNEL           the release a kernel file is
#   guest_start WORK ISO LOG [KENV...], then guest_finish WORK LOG
#                                  a boot in the background, and its
#                                  end: boots side by side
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
#
# The console, LOG, has the kernel's messages and the init's lines
# among them, for a reader; the init's lines alone, whole, are in
# LOG's results file (build-kernel/plain.log: build-kernel/plain.results),
# from the guest's second serial port, for the judge.
#   guest_last_lines LOG           the console's last lines, indented
#
# Every QEMU started here is killed when the script ends, by exit or
# by HUP, INT or TERM (guest_stop, from the caller's on_exit), and gets
# SIGKILL itself should the script be killed outright: QEMU's chain of
# parents (timeout, then the script's own shell) each carry SIGKILL as
# their parent-death signal, so boots side by side are started from the
# script's shell itself (guest_start), never from a subshell.  The
# functions here keep their own WORK in a local of that name: a caller's
# clean-up names its directory otherwise, since a trap that runs inside
# one of them sees the local.
#
# Only FreeBSD's kernel, its loader and libraries, the tool and the
# test's own programs ever run in the guest; on the userland, FreeBSD's
# sh and utilities too, never a program that reports swap or memory
# (freebsd_excluded).

# shellcheck source=tests/steps.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/steps.sh"
# shellcheck source=tests/freebsd_files.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/freebsd_files.sh"

guest_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
guest_build=$guest_root/build-kernel/guest
# The whole boot, from QEMU's start to its end: 30-40 s for the tool's
# cases and about 2 minutes for the scripts' on 15 cores, four boots
# side by side; a machine of 2 cores takes some times that.
guest_bound=${guest_bound:-600}
guest_pids=()

guest_needs() {
	freebsd_kernel "$1" "$guest_root" || return 1
	freebsd_base "$1" || return 1
	guest_base=$freebsd_base
	guest_tool_dir=$guest_root/build-freebsd/$(basename "$guest_base")
	guest_tool_path=$guest_tool_dir/dynamic/vmgauge
	guest_static_path=$guest_tool_dir/static/vmgauge
	command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is not installed"
	command -v xorriso >/dev/null || fail "xorriso is not installed"
}

# logged LOG WHAT COMMAND...: COMMAND with its output in LOG; where it
# fails, LOG's last lines and "WHAT failed".
logged() {
	local log=$1 what=$2
	shift 2
	"$@" >"$log" 2>&1 || {
		tail -n 40 "$log" >&2
		fail "$what failed (all of it in $log)"
	}
}

# make_image TREE ISO: TREE as a read-only cd9660 image with Rock Ridge.
make_image() {
	logged "$2.log" "xorriso's image of $1" xorriso -as mkisofs -quiet -r -o "$2" "$1"
}

guest_build() {
	# The base through links to its headers, libraries and loader alone.
	freebsd_sysroot_tree "$guest_base" "$guest_root/build-kernel/sysroot"
	logged "$guest_root/build-kernel/configure.log" "configuring the guest's programs" \
	    env FREEBSD_SYSROOT="$guest_root/build-kernel/sysroot" cmake -S "$guest_root/tests/kernel/guest" \
	    -B "$guest_build" -DCMAKE_TOOLCHAIN_FILE="$guest_root/cmake/freebsd-amd64.cmake" \
	    -DCMAKE_BUILD_TYPE=Release
	logged "$guest_root/build-kernel/build.log" "building the guest's programs" \
	    cmake --build "$guest_build" -j "$(nproc)"
}

# guest_tool: the FreeBSD build the freebsd stage made against this
# base, brought up to date, so that what boots is what the sources are
# now; made afresh where there is none, or it was made against another
# tree of the same name.
guest_tool() {
	local dir
	if [ "$(readlink "$guest_tool_dir/work/sysroot/usr/include" 2>/dev/null)" = "$guest_base/usr/include" ] &&
	    [ -f "$guest_tool_dir/dynamic/CMakeCache.txt" ]; then
		for dir in dynamic static; do
			# The static build is linked where the base has its libraries.
			[ "$dir" = dynamic ] || [ -e "$guest_tool_dir/static/vmgauge" ] || continue
			logged "$guest_root/build-kernel/tool-$dir.log" "the FreeBSD build ($dir)" \
			    cmake --build "$guest_tool_dir/$dir" --target vmgauge
		done
		return
	fi
	echo "kernel: making the FreeBSD build first (tests/freebsd/cross_build)"
	logged "$guest_root/build-kernel/cross_build.log" "the FreeBSD build" \
	    env VMGAUGE_SKIPS='' FREEBSD_SYSROOT="$guest_base" FREEBSD_LIBS='' \
	    "$guest_root/tests/freebsd/cross_build"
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

# runnable_tree ROOT TOOL: the loader and TOOL's libraries under ROOT,
# and TOOL as /usr/local/bin/vmgauge.
runnable_tree() {
	local root=$1 tool=$2
	install -d "$root/libexec" "$root/lib" "$root/usr/local/bin"
	install -m 555 "$guest_base/libexec/ld-elf.so.1" "$root/libexec/ld-elf.so.1"
	install -m 555 "$tool" "$root/usr/local/bin/vmgauge"
	libraries "$root" "$tool"
}

# guest_image ISO TOOL: /sbin/init, the empty programs of the benchmark
# in /sbin, the runnable tree, an empty /dev for the kernel's devfs,
# and /no-dev, the same tree without /dev, for the run whose kernel
# handle cannot be opened.  The tools of the benchmark, the dynamic and
# the static, are in /usr/local/bin as vmgauge-dynamic and
# vmgauge-static, where they are built.
guest_image() {
	local iso=$1 tool=$2 tree p
	tree=$(dirname "$iso")/${iso##*/}.root
	rm -rf "$tree"
	runnable_tree "$tree" "$tool"
	install -d "$tree/sbin" "$tree/dev"
	install -m 555 "$guest_build/guest_init" "$tree/sbin/init"
	for p in empty empty-kvm empty-static; do
		[ -x "$guest_build/$p" ] || continue
		install -m 555 "$guest_build/$p" "$tree/sbin/$p"
		libraries "$tree" "$guest_build/$p"
	done
	[ ! -x "$guest_tool_path" ] || install -m 555 "$guest_tool_path" "$tree/usr/local/bin/vmgauge-dynamic"
	[ ! -x "$guest_static_path" ] || install -m 555 "$guest_static_path" "$tree/usr/local/bin/vmgauge-static"
	libraries "$tree" "$guest_build/guest_init"
	runnable_tree "$tree/no-dev" "$tool"
	make_image "$tree" "$iso"
}

# guest_userland_image ISO STEPS WHO: FreeBSD's userland, less what no
# guest may hold (freebsd_excluded), with its /etc kept as /etc.stock
# and /usr/local/etc as /usr/local/etc.stock (the init puts tmpfs on
# them, /var and /tmp, since the image is read-only), vmgauge installed
# under /usr/local as `cmake --install` lays it out, every shipped
# script with FreeBSD's paths, the init, and in /vmgauge-guest the
# guest's steps, STEPS (the pages' steps as a script) and Monit's
# sample.  False, after WHO's line, where no userland is given.
guest_userland_image() {
	local iso=$1 steps=$2 who=$3 tree
	tree=$(dirname "$iso")/userland
	rm -rf "$tree"
	freebsd_userland "$who" || return 1
	freebsd_userland_unpack "$who" "$tree" || return 1
	mv "$tree/etc" "$tree/etc.stock"
	# The mount points, as a release's base has them: the kernel's
	# devfs, and the init's tmpfs.
	install -d "$tree/etc" "$tree/vmgauge-guest" "$tree/dev" "$tree/tmp" "$tree/var"
	logged "$(dirname "$iso")/install.log" "cmake --install of the FreeBSD build" \
	    env DESTDIR="$tree" cmake --install "$(dirname "$guest_tool_path")" --prefix /usr/local
	mv "$tree/usr/local/etc" "$tree/usr/local/etc.stock"
	install -d "$tree/usr/local/etc"
	install -m 555 "$guest_build/guest_init" "$tree/sbin/init"
	install -m 444 "$guest_root/tests/kernel/guest/steps.sh" "$steps" \
	    "$guest_root/tests/consumers/freebsd_host/samples/monitrc.sample" "$tree/vmgauge-guest/"
	make_image "$tree" "$iso"
}

# guest_kernel DIR WHO: the kernel unpacked as DIR/kernel, once, before
# any boot reads it: boots side by side share it, and one that found it
# half written would start half a kernel.
guest_kernel() {
	[ ! -f "$1/kernel" ] || return 0
	freebsd_kernel_unpack "$1/kernel" && return 0
	freebsd_skip "$2" "a FreeBSD amd64 kernel (the file, or a release's kernel.txz)" VMGAUGE_FREEBSD_KERNEL
}

# guest_release KERNEL: "FreeBSD 15.1-RELEASE-p1", say, as the kernel's
# own version string has it.
guest_release() {
	grep -a -o -m 1 '@(#)FreeBSD [^ ]*' "$1" | head -n 1 | sed 's/^@(#)//'
}

# guest_start WORK ISO LOG [KENV...]: QEMU started in the background,
# a child of the caller's own shell, so that it dies with that shell
# however the shell ends (SIGKILL too: its parent-death signal); back
# once QEMU holds its swap disks.
guest_start() {
	local work=$1 iso=$2 log=$3 pid
	shift 3
	[ -f "$(dirname "$work")/kernel" ] ||
	    fail "guest_start: no $(dirname "$work")/kernel (guest_kernel first)"
	mkdir -p "$work"
	work=$(cd "$work" && pwd)
	truncate -s 256M "$work/swap1.img" "$work/swap2.img"
	: >"$log"
	: >"$(results_of "$log")"
	echo "$SECONDS" >"$work/started"
	# The hints fix the serial ports' units: uart0 the console at COM1,
	# uart1 at COM2 the init's results port (ACPI lists COM2 first).
	# A panic ends the machine at once rather than wait in the debugger.
	setpriv --pdeathsig KILL -- timeout -k 5 "$guest_bound" \
	    setpriv --pdeathsig KILL -- qemu-system-x86_64 -accel tcg -cpu qemu64 -m 256M -smp 2 \
	    -display none -monitor none -nic none -serial "file:$log" \
	    -serial "file:$(results_of "$log")" -no-reboot \
	    -kernel "$freebsd_shim" -initrd "$(dirname "$work")/kernel" \
	    -append "howto=0x1000 vfs.root.mountfrom=cd9660:/dev/vtbd0 hw.uart.console=io:0x3f8,br:115200 hint.uart.0.at=isa hint.uart.0.port=0x3F8 hint.uart.1.at=isa hint.uart.1.port=0x2F8 debug.debugger_on_panic=0 kern.panic_reboot_wait_time=0 $*" \
	    -drive "file=$iso,format=raw,if=virtio,readonly=on" \
	    -drive "file=$work/swap1.img,format=raw,if=virtio" \
	    -drive "file=$work/swap2.img,format=raw,if=virtio" \
	    </dev/null >"$work/qemu.log" 2>&1 &
	pid=$!
	guest_pids+=("$pid")
	echo "$pid" >"$work/pid"
	forget_disks "$pid" "$work"
}

# guest_finish WORK LOG: the boot guest_start began in WORK, waited
# for, and judged from its console LOG and QEMU's status.
guest_finish() {
	local work=$1 log=$2 status=0 pid
	pid=$(cat "$work/pid")
	wait "$pid" || status=$?
	rm -f "$work/swap1.img" "$work/swap2.img"
	guest_outcome=$(outcome "$log" "$status")
	echo "$guest_outcome" >"$work/outcome"
	echo "$((SECONDS - $(cat "$work/started")))" >"$work/seconds"
}

guest_boot() {
	guest_start "$@"
	guest_finish "$1" "$3"
}

# holds PID FILE: PID has FILE open.
holds() {
	local fd
	for fd in "/proc/$1/fd/"*; do
		[ "$(readlink "$fd" 2>/dev/null)" != "$2" ] || return 0
	done
	return 1
}

# forget_disks PID WORK: the swap disks unlinked as soon as the QEMU
# under PID (timeout's child) holds them open, so that they go with it
# however the run ends, SIGKILL included.
forget_disks() {
	local pid=$1 work=$2 qemu start=$SECONDS
	while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt 60 ]; do
		qemu=$(pgrep -P "$pid" -x qemu-system-x86 || true)
		if [ -n "$qemu" ] && holds "$qemu" "$work/swap1.img" &&
		    holds "$qemu" "$work/swap2.img"; then
			rm -f "$work/swap1.img" "$work/swap2.img"
			return
		fi
		sleep 0.2
	done
}

# results_of LOG: where the init's lines go, beside the console LOG.
results_of() {
	echo "${1%.log}.results"
}

# outcome LOG STATUS: what the boot came to, from the init's lines, the
# console and QEMU's status (124: the bound ran out).
outcome() {
	local log=$1 status=$2 results
	results=$(results_of "$log")
	if grep -q '^vmgauge-guest: done' "$results" && [ "$status" -eq 0 ]; then
		echo 'done'
	elif grep -q 'panic:' "$log"; then
		echo panic
	elif ! grep -q '^vmgauge-guest: init:' "$results"; then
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
