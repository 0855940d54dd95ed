/*
 * A scripted kernel for vmgauge-fake.  VMGAUGE_FAKE holds a
 * space-separated list of key=value:
 *
 *   used=N total=N        ksw_used, ksw_total (32-bit, default 0)
 *   ceiling=N             vm.swap_maxpages (64-bit, default the largest)
 *   open=fail             kvm_open reports "<prefix>: cannot open"
 *   sysctl_errno=N        sysctlbyname fails with errno N
 *   sysctl_len=N          sysctlbyname delivers only N bytes (0 to 8)
 *   swapinfo=N            kvm_getswapinfo returns N (default 1) and, when
 *                         N >= 0, fills the record unless fill=no
 *
 * An unknown key or a bad value ends the run with status 99, so that a
 * mistyped scenario cannot pass as a real one.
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

kvm_t *
kvm_open(const char *execfile, const char *corefile, const char *swapfile,
    int flags, const char *errstr)
{
	static struct kvm_handle handle = {-1};

	(void)execfile;
	(void)corefile;
	(void)swapfile;
	(void)flags;
	if (current()->open_fails) {
		if (errstr != nullptr)
			write_diagnostic_line(errstr, nullptr, "cannot open");
		return nullptr;
	}
	return &handle;
}

int
sysctlbyname(const char *name, void *oldp, size_t *oldlenp, const void *newp,
    size_t newlen)
{
	const struct scenario *sc = current();

	if (name == nullptr || strcmp(name, "vm.swap_maxpages") != 0) {
		errno = ENOENT;
		return -1;
	}
	if (sc->sysctl_errno != 0) {
		errno = sc->sysctl_errno;
		return -1;
	}
	if (sc->sysctl_len >= 0 && oldp != nullptr && oldlenp != nullptr &&
	    *oldlenp >= (size_t)sc->sysctl_len) {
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

	(void)kd;
	(void)flags;
	if (sc->swapinfo >= 0 && sc->fill && swap_max >= 1) {
		swap_ary->ksw_used = sc->used;
		swap_ary->ksw_total = sc->total;
	}
	return sc->swapinfo;
}
