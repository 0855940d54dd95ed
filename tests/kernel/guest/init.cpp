/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The kernel stage's init: process 1 of a FreeBSD guest booted only to
 * run vmgauge on FreeBSD's own kernel.  It opens the console, runs the
 * table of cases (or, with vmgauge.guest=bench in the kernel
 * environment, the benchmark; with vmgauge.guest=scripts, the shipped
 * scripts on FreeBSD's userland), says "done" and powers the machine off.
 * The host reads the console and judges every line.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <kenv.h>
#include <sys/param.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/reboot.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "console.h"
#include "guest.h"

const char *const swap_areas[2] = {"/dev/vtbd1", "/dev/vtbd2"};
const char tool_path[] = "/usr/local/bin/vmgauge";
const char no_dev_root[] = "/no-dev";

bool
attach_swap(int n)
{
	if (swapon(swap_areas[n]) == -1) {
		say("fatal: swapon %s: %s", swap_areas[n], strerror(errno));
		return false;
	}
	say("swapon %s", swap_areas[n]);
	return true;
}

const char *
kernel_env(const char *name, char *buf, int size, const char *def)
{
	if (kenv(KENV_GET, name, buf, size) == -1)
		(void)snprintf(buf, (size_t)size, "%s", def);
	return buf;
}

/*
 * As an init ends a system: every process left (what a step or the stock
 * periodic daily may leave behind) killed and reaped, then the tmpfs
 * mounts let go, so that the kernel's own swapoff at power-off has
 * nothing left in swap to bring back.
 */
static void
end_everything(void)
{
	static const char *const mounts[] = {"/tmp", "/var", "/usr/local/etc", "/etc"};
	int st;

	(void)kill(-1, SIGKILL);
	while (wait(&st) > 0 || errno == EINTR)
		;
	for (const char *m : mounts)
		(void)unmount(m, MNT_FORCE);
}

int
main()
{
	char mode[32], runs[32];
	struct utsname u;

	if (!console_open()) {
		sync();
		(void)reboot(RB_POWEROFF | RB_HALT);
		return 1;
	}
	if (uname(&u) == 0)
		say("init: pid %d on %s %s %s", (int)getpid(), u.sysname,
		    u.release, u.machine);
	(void)kernel_env("vmgauge.guest", mode, sizeof(mode), "cases");
	if (strcmp(mode, "bench") == 0)
		run_bench((unsigned)strtoul(kernel_env("vmgauge.bench_runs",
		    runs, sizeof(runs), "200"), nullptr, 10));
	else if (strcmp(mode, "scripts") == 0)
		run_scripts();
	else
		run_cases();
	say("done");
	end_everything();
	console_drain();
	sync();
	(void)reboot(RB_POWEROFF | RB_HALT);
	say("fatal: reboot: %s", strerror(errno));
	return 1;
}
