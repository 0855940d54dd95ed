/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A scripted kernel for vmgauge-fake.  VMGAUGE_FAKE holds a
 * space-separated list of key=value:
 *
 *   used=N total=N        ksw_used, ksw_total (32-bit, default 0)
 *   ceiling=N             vm.swap_maxpages (64-bit, default the largest)
 *   open=fail             kvm_open fails as libkvm does when /dev/null is
 *                         missing: "<prefix>: /dev/null: No such file or
 *                         directory"
 *   sysctl_errno=N        sysctlbyname fails with errno N
 *   sysctl_len=N          sysctlbyname delivers only N bytes (0 to 8)
 *   swapinfo=N            kvm_getswapinfo returns N (default 1) and, when
 *                         N >= 0, fills the record unless fill=no; when
 *                         N < 0, first says why as libkvm does when
 *                         vm.dmmax cannot be read, under kvm_open's prefix
 *
 * An unknown key or a bad value ends the run with status 99, so that a
 * mistyped scenario cannot pass as a real one.
 *
 * The calls themselves are held to what the platform needs of them:
 *
 *   kvm_open(NULL, "/dev/null", NULL, O_RDONLY, "kvm_open"), once
 *   sysctlbyname("vm.swap_maxpages", buf, &len, NULL, 0), len 8 on entry
 *   kvm_getswapinfo(kd, rec, 1, 0), kd the handle kvm_open returned
 *
 * On FreeBSD a null memory file would make libkvm open /dev/mem, which
 * only root may read, and a wrong sysctl name or record count reads the
 * wrong figures.  A call made any other way ends the run with
 * "vmgauge-fake: CALL called wrongly: ..." and status 98, an outcome no
 * scenario has.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostic_line.h"
#include "kernel_access.h"
#include "sysctl_reply.h"

/* Laid out as the stand-in's handle; no file stands behind this one. */
struct kvm_handle {
	int	fd;
	const char *errstr;	/* libkvm reports later failures under it too */
};

struct scenario {
	uint32_t used;
	uint32_t total;
	uint64_t ceiling;
	bool	open_fails;
	int	sysctl_errno;	/* 0: no failure */
	int	sysctl_len;	/* -1: the whole value */
	int	swapinfo;
	bool	fill;
};

[[noreturn]] static void
bad_scenario(const char *item, size_t len, const char *why)
{
	(void)fprintf(stderr, "vmgauge-fake: VMGAUGE_FAKE: %s: %.*s\n", why,
	    (int)len, item);
	exit(99);
}

/* Decimal digits only, optionally signed; the magnitude at most max. */
static bool
parse_number(const char *s, size_t len, bool sign, uint64_t max,
    uint64_t *magnitude, bool *negative)
{
	uint64_t v = 0;
	size_t i = 0;

	*negative = false;
	if (sign && len > 0 && (s[0] == '-' || s[0] == '+')) {
		*negative = s[0] == '-';
		i = 1;
	}
	if (i == len)
		return false;
	for (; i < len; i++) {
		uint64_t digit;

		if (s[i] < '0' || s[i] > '9')
			return false;
		digit = (uint64_t)(s[i] - '0');
		if (v > max / 10 || (v == max / 10 && digit > max % 10))
			return false;
		v = v * 10 + digit;
	}
	*magnitude = v;
	return true;
}

static uint64_t
unsigned_value(const char *item, size_t len, const char *value,
    size_t value_len, uint64_t max)
{
	uint64_t v;
	bool negative;

	if (!parse_number(value, value_len, false, max, &v, &negative))
		bad_scenario(item, len, "bad value");
	return v;
}

static int
int_value(const char *item, size_t len, const char *value, size_t value_len)
{
	uint64_t v;
	bool negative;

	if (!parse_number(value, value_len, true, (uint64_t)INT_MAX + 1, &v,
	    &negative) || (!negative && v > INT_MAX))
		bad_scenario(item, len, "bad value");
	return negative ? (int)(-(int64_t)v) : (int)v;
}

static bool
is(const char *s, size_t len, const char *word)
{
	return strlen(word) == len && memcmp(s, word, len) == 0;
}

static void
apply(struct scenario *sc, const char *item, size_t len)
{
	const char *eq, *value;
	size_t key_len, value_len;

	eq = static_cast<const char *>(memchr(item, '=', len));
	if (eq == nullptr)
		bad_scenario(item, len, "not key=value");
	key_len = (size_t)(eq - item);
	value = eq + 1;
	value_len = len - key_len - 1;

	if (is(item, key_len, "used"))
		sc->used = (uint32_t)unsigned_value(item, len, value, value_len,
		    UINT32_MAX);
	else if (is(item, key_len, "total"))
		sc->total = (uint32_t)unsigned_value(item, len, value, value_len,
		    UINT32_MAX);
	else if (is(item, key_len, "ceiling"))
		sc->ceiling = unsigned_value(item, len, value, value_len,
		    UINT64_MAX);
	else if (is(item, key_len, "open")) {
		if (!is(value, value_len, "fail"))
			bad_scenario(item, len, "bad value");
		sc->open_fails = true;
	} else if (is(item, key_len, "sysctl_errno")) {
		sc->sysctl_errno = (int)unsigned_value(item, len, value,
		    value_len, INT_MAX);
		if (sc->sysctl_errno == 0)
			bad_scenario(item, len, "bad value");
	} else if (is(item, key_len, "sysctl_len"))
		sc->sysctl_len = (int)unsigned_value(item, len, value, value_len,
		    sizeof(uint64_t));
	else if (is(item, key_len, "swapinfo"))
		sc->swapinfo = int_value(item, len, value, value_len);
	else if (is(item, key_len, "fill")) {
		if (!is(value, value_len, "no"))
			bad_scenario(item, len, "bad value");
		sc->fill = false;
	} else
		bad_scenario(item, len, "unknown key");
}

static const struct scenario *
current(void)
{
	static struct scenario sc;
	static bool parsed;
	const char *p, *end;

	if (parsed)
		return &sc;
	sc = {0, 0, UINT64_MAX, false, 0, -1, 1, true};
	p = getenv("VMGAUGE_FAKE");
	if (p == nullptr)
		p = "";
	while (*p != '\0') {
		if (*p == ' ') {
			p++;
			continue;
		}
		end = strchr(p, ' ');
		if (end == nullptr)
			end = p + strlen(p);
		apply(&sc, p, (size_t)(end - p));
		p = end;
	}
	parsed = true;
	return &sc;
}

/* "vmgauge-fake: CALL called wrongly: WHAT", or WHAT N AFTER. */
[[noreturn]] static void
called_wrongly(const char *call, const char *what, long long n = 0,
    const char *after = nullptr)
{
	if (after != nullptr)
		(void)fprintf(stderr, "vmgauge-fake: %s called wrongly: %s %lld%s\n",
		    call, what, n, after);
	else
		(void)fprintf(stderr, "vmgauge-fake: %s called wrongly: %s\n",
		    call, what);
	exit(98);
}

static bool
is_string(const char *s, const char *want)
{
	return s != nullptr && strcmp(s, want) == 0;
}

static struct kvm_handle handle = {-1, nullptr};
static bool opened;

kvm_t *
kvm_open(const char *execfile, const char *corefile, const char *swapfile,
    int flags, const char *errstr)
{
	if (opened)
		called_wrongly("kvm_open", "a second time");
	if (execfile != nullptr)
		called_wrongly("kvm_open", "execfile is not NULL");
	if (!is_string(corefile, "/dev/null"))
		called_wrongly("kvm_open", "corefile is not \"/dev/null\"");
	if (swapfile != nullptr)
		called_wrongly("kvm_open", "swapfile is not NULL");
	if (flags != O_RDONLY)
		called_wrongly("kvm_open", "flags are", flags, ", not O_RDONLY");
	if (!is_string(errstr, "kvm_open"))
		called_wrongly("kvm_open", "errstr is not \"kvm_open\"");
	if (current()->open_fails) {
		write_diagnostic_line(errstr, corefile, strerror(ENOENT));
		return nullptr;
	}
	opened = true;
	handle.errstr = errstr;
	return &handle;
}

int
sysctlbyname(const char *name, void *oldp, size_t *oldlenp, const void *newp,
    size_t newlen)
{
	const struct scenario *sc = current();

	if (!is_string(name, "vm.swap_maxpages"))
		called_wrongly("sysctlbyname", "name is not \"vm.swap_maxpages\"");
	if (oldp == nullptr || oldlenp == nullptr)
		called_wrongly("sysctlbyname", "no buffer for the value");
	if (*oldlenp != sizeof(uint64_t))
		called_wrongly("sysctlbyname", "*oldlenp is",
		    (long long)*oldlenp, " on entry, not 8");
	if (newp != nullptr || newlen != 0)
		called_wrongly("sysctlbyname", "a new value is given");
	if (sc->sysctl_errno != 0) {
		errno = sc->sysctl_errno;
		return -1;
	}
	if (sc->sysctl_len >= 0) {
		(void)memcpy(oldp, &sc->ceiling, (size_t)sc->sysctl_len);
		*oldlenp = (size_t)sc->sysctl_len;
		return 0;
	}
	return sysctl_reply(&sc->ceiling, sizeof(sc->ceiling), oldp, oldlenp,
	    newp, newlen);
}

int
kvm_getswapinfo(kvm_t *kd, struct kvm_swap *swap_ary, int swap_max,
    int flags)
{
	const struct scenario *sc = current();

	if (!opened || kd != &handle)
		called_wrongly("kvm_getswapinfo", "kd is not the handle kvm_open returned");
	if (swap_ary == nullptr)
		called_wrongly("kvm_getswapinfo", "no record");
	if (swap_max != 1)
		called_wrongly("kvm_getswapinfo", "maxswap is", swap_max, ", not 1");
	if (flags != 0)
		called_wrongly("kvm_getswapinfo", "flags are", flags, ", not 0");
	if (sc->swapinfo >= 0 && sc->fill) {
		swap_ary->ksw_used = sc->used;
		swap_ary->ksw_total = sc->total;
	}
	/* Real libkvm's words, which it writes in three pieces; here one. */
	if (sc->swapinfo < 0) {
		char why[128];
		(void)snprintf(why, sizeof(why), "cannot read sysctl vm.dmmax:%s",
		    strerror(ENOENT));
		write_diagnostic_line(kd->errstr, nullptr, why);
	}
	return sc->swapinfo;
}
