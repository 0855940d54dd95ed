/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * fleet: a synthetic fleet's history as OpenMetrics text, for
 * promtool tsdb create-blocks-from openmetrics: the three series the
 * alerting rules read, for HOSTS hosts, at a 15 s scrape, from FROM up
 * to TO (Unix seconds, TO excluded), as the fleet stands at END.  A
 * slice of the history a run, so that each run makes one block, and the
 * slices can be made side by side.
 *
 *   fleet HOSTS END FROM TO
 *
 * Every hundredth host of each class below (by its number modulo 100);
 * the rest are healthy.  The classes, and what the rules make of them
 * at END:
 *
 *   0 removed 30 min ago    job and file gone: missing
 *   1 removed 3 h ago       missing
 *   2 removed 23 h ago      missing
 *   3 removed 25 h 30 min ago   past the day: nothing
 *   4 cron stopped 20 min ago   the file stays, unchanged: stale
 *   5 exporter down 30 min ago  no series at all: nothing
 *   6 never ran vmgauge     the collector's own series only: nothing
 *   7 a scrape error for the last 30 min: unreadable
 *   8 held at 98 for the last hour: exhausted and running out
 *   9 held at 92 for the last hour: running out
 *  10 rising from 50 to 85 over the last 6 hours: filling up
 *
 * The removed hosts are removed more than an hour from the day's
 * horizon, where an hourly recorded series and the raw one may differ.
 */
#include <cstdio>
#include <cstdlib>

namespace {

constexpr long step = 15;	/* the scrape interval, in seconds */

enum host_class {
	removed_30m, removed_3h, removed_23h, removed_25h30m, cron_stopped,
	exporter_down, never_ran, scrape_error, held_98, held_92, rising,
	healthy
};

host_class
class_of(long host)
{
	long c = host % 100;
	return c <= rising ? static_cast<host_class>(c) : healthy;
}

/* The last time the host's exporter was scraped at all, or its figure
 * and file were there. */
long
figure_ends(host_class c, long end)
{
	switch (c) {
	case removed_30m: return end - 30 * 60;
	case removed_3h: return end - 3 * 3600;
	case removed_23h: return end - 23 * 3600;
	case removed_25h30m: return end - 25 * 3600 - 30 * 60;
	case exporter_down: return end - 30 * 60;
	case never_ran: return -1;
	default: return end;
	}
}

long
scrapes_end(host_class c, long end)
{
	return c == exporter_down ? end - 30 * 60 : end;
}

/* A slow, different wander for each healthy host, 5 to 64. */
long
figure(long host, host_class c, long t, long end)
{
	if ((c == held_98 || c == held_92) && t > end - 3600)
		return c == held_98 ? 98 : 92;
	if (c == rising && t > end - 6 * 3600)
		return 50 + 35 * (t - (end - 6 * 3600)) / (6 * 3600);
	return 5 + (host * 7 + t / 1800) % 60;
}

/* The cron job writes the file each minute; a stopped one stopped. */
long
mtime(host_class c, long t, long end)
{
	long last = c == cron_stopped && t > end - 20 * 60 ? end - 20 * 60 : t;
	return last / 60 * 60;
}

enum family { swap_figure, file_mtime, file_error };

/* One family's series, host by host, each in time order. */
void
series(family f, long hosts, long end, long from, long to)
{
	static const char *const names[] = {
		"freebsd_swap_usage_percent", "node_textfile_mtime_seconds",
		"node_textfile_scrape_error",
	};
	const char *name = names[f];

	(void)printf("# TYPE %s gauge\n", name);
	for (long h = 0; h < hosts; h++) {
		host_class c = class_of(h);
		long last = f == file_error ? scrapes_end(c, end) : figure_ends(c, end);
		for (long t = (from + step - 1) / step * step; t < to && t <= last; t += step) {
			switch (f) {
			case swap_figure:
				(void)printf("%s{instance=\"h%05ld:9100\",job=\"node\"} %ld %ld\n",
				    name, h, figure(h, c, t, end), t);
				break;
			case file_mtime:
				(void)printf("%s{file=\"/var/tmp/node_exporter/vmgauge.prom\","
				    "instance=\"h%05ld:9100\",job=\"node\"} %ld %ld\n",
				    name, h, mtime(c, t, end), t);
				break;
			case file_error:
				(void)printf("%s{instance=\"h%05ld:9100\",job=\"node\"} %d %ld\n",
				    name, h, c == scrape_error && t > end - 30 * 60 ? 1 : 0, t);
				break;
			}
		}
	}
}

}

int
main(int argc, char *argv[])
{
	if (argc != 5) {
		(void)fputs("usage: fleet HOSTS END FROM TO\n", stderr);
		return 2;
	}
	long hosts = strtol(argv[1], nullptr, 10);
	long end = strtol(argv[2], nullptr, 10) / step * step;
	long from = strtol(argv[3], nullptr, 10);
	long to = strtol(argv[4], nullptr, 10);

	series(swap_figure, hosts, end, from, to);
	series(file_mtime, hosts, end, from, to);
	series(file_error, hosts, end, from, to);
	(void)printf("# EOF\n");
	return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
