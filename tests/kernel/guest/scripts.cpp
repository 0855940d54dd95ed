/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The shipped scripts on FreeBSD's own userland (vmgauge.guest=scripts):
 * FreeBSD's periodic daily with the daily section on, and each script
 * run as its consumer runs it, by FreeBSD's /bin/sh and utilities, on
 * the real tool and real swap.  /etc, /usr/local/etc, /var and /tmp are
 * tmpfs, since the root image is read-only.
 */
#include <cerrno>
#include <cstring>

#include <sys/param.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "cases.h"
#include "console.h"
#include "guest.h"

#define STEP(name, ...) \
	static const char *const name[] = {"sh", "/vmgauge-guest/steps.sh", __VA_ARGS__, nullptr}

STEP(setup, "setup");
STEP(page_steps, "page_steps");
STEP(periodic_daily, "periodic", "daily");
STEP(periodic_no_swap, "periodic", "local");
STEP(periodic_quiet, "periodic", "local", "daily_show_success=NO");
STEP(periodic_warning, "periodic", "local", "daily_status_vmgauge_warning=9",
    "daily_status_vmgauge_critical=100");
STEP(periodic_warning_hidden, "periodic", "local", "daily_status_vmgauge_warning=9",
    "daily_status_vmgauge_critical=100", "daily_show_info=NO");
STEP(periodic_critical, "periodic", "local", "daily_status_vmgauge_warning=1",
    "daily_status_vmgauge_critical=2", "daily_show_info=NO",
    "daily_show_success=NO");
STEP(netdata, "netdata");
STEP(collectd, "collectd");
STEP(textfile, "textfile");
STEP(syntax, "syntax");
STEP(cron, "cron");
STEP(textfile_dir, "textfile_dir");
STEP(cron_daemon, "cron_daemon");

static const char nagios[] = "/usr/local/libexec/nagios/check_vmgauge";
static const char *const nagios_ok[] = {nagios, nullptr};
static const char *const nagios_warning[] = {nagios, "-w", "5", "-c", "99", nullptr};
static const char *const nagios_critical[] = {nagios, "-w", "1", "-c", "5", nullptr};
static const char munin[] = "/usr/local/libexec/vmgauge/munin";
static const char *const munin_config[] = {munin, "config", nullptr};
static const char *const munin_fetch[] = {munin, nullptr};

#define SH(name, argv) {name, "/bin/sh", argv, stdout_to::pipe, nullptr, false, false, 0}
#define DIRECT(name, path, argv) {name, path, argv, stdout_to::pipe, nullptr, false, false, 0}

/* Where the userland has cron, crontab, paste, chown and daemon. */
static const struct tool_case admin_before_swap[] = {
	SH("textfile-dir", textfile_dir),
	DIRECT("nagios-unknown", nagios, nagios_ok),
};

static const struct tool_case admin_on_swap[] = {
	SH("cron-daemon", cron_daemon),
};

static const struct tool_case before_swap[] = {
	SH("setup", setup),
	SH("page-steps", page_steps),
	SH("periodic-no-swap", periodic_no_swap),
	SH("syntax", syntax),
};

static const struct tool_case on_swap[] = {
	SH("periodic-daily", periodic_daily),
	SH("periodic-quiet", periodic_quiet),
	SH("periodic-warning", periodic_warning),
	SH("periodic-warning-hidden", periodic_warning_hidden),
	SH("periodic-critical", periodic_critical),
	DIRECT("nagios-ok", nagios, nagios_ok),
	DIRECT("nagios-warning", nagios, nagios_warning),
	DIRECT("nagios-critical", nagios, nagios_critical),
	DIRECT("munin-config", munin, munin_config),
	DIRECT("munin-fetch", munin, munin_fetch),
	SH("netdata", netdata),
	SH("collectd", collectd),
	SH("textfile", textfile),
	/* As cron runs the installed line: as its user, nobody. */
	{"cron-line", "/bin/sh", cron, stdout_to::pipe, nullptr, true, false, 0},
};

/*
 * The node exporter's textfile directory, as its package leaves it:
 * nobody's, who runs the cron job.  Where the userland has no chown,
 * the init makes it, once setup has laid /var out; where it has, the
 * textfile-dir case makes it with FreeBSD's own tools.
 */
static bool
textfile_directory(struct grower *)
{
	static const char dir[] = "/var/tmp/node_exporter";

	if ((mkdir(dir, 0755) == -1 && errno != EEXIST) ||
	    chown(dir, 65534, 65534) == -1) {
		say("fatal: %s: %s", dir, strerror(errno));
		return false;
	}
	return true;
}

static const struct phase phases[] = {
	{"no swap configured", -1, 0, before_swap,
	    sizeof(before_swap) / sizeof(before_swap[0]), nullptr},
	{"one area under pressure", 0, 256, on_swap,
	    sizeof(on_swap) / sizeof(on_swap[0]), textfile_directory},
};

static const struct phase admin_phases[] = {
	{"no swap configured", -1, 0, before_swap,
	    sizeof(before_swap) / sizeof(before_swap[0]), nullptr},
	{"the admin's tools, no swap configured", -1, 0, admin_before_swap,
	    sizeof(admin_before_swap) / sizeof(admin_before_swap[0]), nullptr},
	{"one area under pressure", 0, 256, on_swap,
	    sizeof(on_swap) / sizeof(on_swap[0]), nullptr},
	{"the admin's tools, under pressure", -1, 0, admin_on_swap,
	    sizeof(admin_on_swap) / sizeof(admin_on_swap[0]), nullptr},
};

static bool
mount_tmpfs(const char *path)
{
	struct iovec iov[] = {
		{const_cast<char *>("fstype"), sizeof("fstype")},
		{const_cast<char *>("tmpfs"), sizeof("tmpfs")},
		{const_cast<char *>("fspath"), sizeof("fspath")},
		{const_cast<char *>(path), strlen(path) + 1},
	};

	if (nmount(iov, sizeof(iov) / sizeof(iov[0]), 0) == -1) {
		say("fatal: tmpfs on %s: %s", path, strerror(errno));
		return false;
	}
	return true;
}

void
run_scripts(void)
{
	static const char *const writable[] = {"/etc", "/usr/local/etc", "/var", "/tmp"};

	char tools[8];

	for (const char *path : writable)
		if (!mount_tmpfs(path))
			return;
	/* The host says whether the userland has the admin's tools. */
	if (strcmp(kernel_env("vmgauge.admin_tools", tools, sizeof(tools), "no"),
	    "yes") == 0)
		run_phases(admin_phases, sizeof(admin_phases) / sizeof(admin_phases[0]));
	else
		run_phases(phases, sizeof(phases) / sizeof(phases[0]));
}
