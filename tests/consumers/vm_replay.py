#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
"""The rules' promtool cases, replayed on VictoriaMetrics by vmalert.

    vm_replay.py VM_URL WORK RULES TESTFILE...

For each case of each promtool test file: its input series written to
VictoriaMetrics (VM_URL) by Prometheus remote write, at the sample times
promtool gives them, promtool's "stale" as a real staleness marker, each
case in a time of its own; the shipped rules replayed over the case by
vmalert, every group at the file's evaluation interval, as promtool
evaluates them, with its alerts' states and its records written back;
then, at each eval time of the case, the firing alerts (ALERTS, as the
last evaluation at or before that time left them) held to promtool's
expected alerts, and each expression to promtool's expected samples.  Prints a line a check, and exits 1 if one differs.
"""
import json
import re
import struct
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import yaml

# Prometheus' staleness marker, a NaN of its own bits.
STALE = object()
STALE_BITS = struct.pack('<Q', 0x7ff0000000000002)
# The first case's time zero: a whole day, so that every interval a case
# uses starts its steps on it.
BASE = (int(time.time()) // 86400 - 400) * 86400

# The series whose values are moments, which the rules compare with
# time(): the textfile's modification time.
TIME_VALUED = {'node_textfile_mtime_seconds'}

UNITS = {'ms': 0.001, 's': 1, 'm': 60, 'h': 3600, 'd': 86400, 'w': 604800, 'y': 31536000}


def seconds(duration):
    """A Prometheus duration ("1d2h", "5m") in seconds."""
    total, pos = 0.0, 0
    for m in re.finditer(r'(\d+)(ms|s|m|h|d|w|y)', duration):
        if m.start() != pos:
            raise ValueError('bad duration ' + duration)
        total += int(m.group(1)) * UNITS[m.group(2)]
        pos = m.end()
    if pos != len(duration) or pos == 0:
        raise ValueError('bad duration ' + duration)
    return total


def expand(values):
    """promtool's series notation as a list: a number, None for a
    missing sample, or STALE."""
    out = []
    for tok in values.split():
        if tok == 'stale':
            out.append(STALE)
        elif tok == '_':
            out.append(None)
        elif re.fullmatch(r'_x\d+', tok):
            out.extend([None] * int(tok[2:]))
        else:
            m = re.fullmatch(r'([-+]?[\d.]+(?:e[-+]?\d+)?)(?:([-+])([\d.]+))?x(\d+)', tok)
            if m:
                a, sign, b, n = float(m.group(1)), m.group(2), m.group(3), int(m.group(4))
                step = 0.0 if b is None else float(b) * (-1 if sign == '-' else 1)
                out.extend(a + i * step for i in range(n + 1))
            else:
                out.append(float(tok))
    return out


def parse_series(text):
    """'name{a="b", ...}' as a dict of labels, __name__ among them."""
    m = re.fullmatch(r'\s*([a-zA-Z_:][a-zA-Z0-9_:]*)?\s*(?:\{(.*)\})?\s*', text)
    labels = {}
    if m.group(1):
        labels['__name__'] = m.group(1)
    for lm in re.finditer(r'([a-zA-Z_][a-zA-Z0-9_]*)\s*=\s*"((?:[^"\\]|\\.)*)"', m.group(2) or ''):
        labels[lm.group(1)] = lm.group(2)
    return labels


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7f
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def field(number, wire, payload):
    if wire == 2:
        payload = varint(len(payload)) + payload
    return varint(number << 3 | wire) + payload


def write_request(series):
    """Prometheus remote write's WriteRequest, as protobuf, for a list
    of (labels, [(seconds, value)])."""
    out = b''
    for labels, samples in series:
        ts = b''
        for name in sorted(labels):
            ts += field(1, 2, field(1, 2, name.encode()) + field(2, 2, labels[name].encode()))
        for t, v in samples:
            value = STALE_BITS if v is STALE else struct.pack('<d', v)
            ts += field(2, 2, field(1, 1, value) + field(2, 0, varint(int(t * 1000))))
        out += field(1, 2, ts)
    return out


def snappy_block(data):
    """Snappy's block format with the data as one literal: valid, and no
    compression needed."""
    n = len(data) - 1
    return varint(len(data)) + bytes([63 << 2]) + struct.pack('<I', n) + data


def post(url, body, headers):
    req = urllib.request.Request(url, data=body, headers=headers, method='POST')
    with urllib.request.urlopen(req, timeout=60) as r:
        return r.read()


def query(vm, expr, at):
    url = vm + '/api/v1/query?' + urllib.parse.urlencode({'query': expr, 'time': at, 'nocache': 1})
    with urllib.request.urlopen(url, timeout=60) as r:
        answer = json.load(r)
    if answer.get('status') != 'success':
        raise RuntimeError('query %s: %s' % (expr, answer))
    return answer['data']['result']


def rules_at(rules, interval, out, kind):
    """The shipped rules of one KIND ('record' or 'alert') with every
    group at INTERVAL, as promtool runs them; a group left with none of
    them is left out."""
    doc = yaml.safe_load(open(rules))
    groups = []
    for group in doc['groups']:
        group['interval'] = interval
        group['rules'] = [r for r in group['rules'] if kind in r]
        if group['rules']:
            groups.append(group)
    doc['groups'] = groups
    with open(out, 'w') as f:
        yaml.safe_dump(doc, f, sort_keys=False)


def record_names(rules):
    """The names of the series the rules record."""
    doc = yaml.safe_load(open(rules))
    return [r['record'] for g in doc['groups'] for r in g['rules'] if 'record' in r]


def eval_times(test):
    """The eval times of a promtool case's checks, in seconds."""
    return [seconds(t['eval_time'])
            for t in test.get('alert_rule_test', []) + test.get('promql_expr_test', [])]


def without(labels, *names):
    return {k: v for k, v in labels.items() if k not in names}


def flush(vm):
    urllib.request.urlopen(vm + '/internal/force_flush', timeout=60).read()


def readable(vm, selector, start, end):
    """How many samples of SELECTOR from START to END, both included,
    a query reads back."""
    result = query(vm, 'sum(count_over_time(%s[%ds]))' % (selector, end - start + 1), end)
    return int(float(result[0]['value'][1])) if result else 0


def wait_readable(vm, selector, start, end, want, what):
    """Poll until every one of the WANT samples of SELECTOR from START
    to END is read back, and still is a moment later: a sample
    VictoriaMetrics has taken is searchable only once its in-memory part
    is flushed, later on a busy machine.  The bound is only how long a
    failure takes to say."""
    deadline = time.monotonic() + 120
    flush(vm)
    while True:
        got = readable(vm, selector, start, end)
        if got == want:
            time.sleep(0.5)
            got = readable(vm, selector, start, end)
            if got == want:
                return
        if got > want:
            raise RuntimeError('%s: %d samples read back, more than the %d written' % (what, got, want))
        if time.monotonic() > deadline:
            raise RuntimeError('%s: %d samples of %d read back after 120 s' % (what, got, want))
        time.sleep(0.2)
        flush(vm)


def replay(vm, rules, start, end):
    """vmalert's replay of RULES from START to END, every rule's results
    and every alert's state written back to VM; the number of samples it
    says it wrote."""
    iso = lambda t: time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t))
    run = subprocess.run(
        ['vmalert', '-rule=' + rules, '-datasource.url=' + vm, '-remoteWrite.url=' + vm,
         '-replay.timeFrom=' + iso(start), '-replay.timeTo=' + iso(end),
         '-datasource.queryStep=0', '-replay.maxDatapointsPerQuery=1000000',
         '-replay.disableProgressBar', '-replay.rulesDelay=0s', '-loggerLevel=INFO'],
        capture_output=True, text=True, timeout=1200)
    if run.returncode != 0:
        raise RuntimeError('vmalert replay: ' + run.stderr[-2000:])
    m = re.search(r'replay finished! Imported (\d+) samples', run.stderr)
    if not m:
        raise RuntimeError('vmalert replay did not say what it wrote: ' + run.stderr[-2000:])
    return int(m.group(1))


def alerts_at(expr):
    """A bare ALERTS selector, as its samples at the eval time itself:
    replay writes ALERTS at each evaluation of a pending or firing alert
    and no staleness marker when it ends, so an instant query would
    still find an ended alert by its last sample for minutes."""
    if re.fullmatch(r'ALERTS\{[^}]*\}', expr):
        return 'last_over_time(%s[1s])' % expr
    return expr


def main():
    vm, work, rules, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    failed = checks = 0
    case = 0
    start = BASE
    for path in files:
        doc = yaml.safe_load(open(path))
        interval = doc.get('evaluation_interval', '1m')
        records = '%s/records.%d.yml' % (work, case)
        alerts = '%s/alerts.%d.yml' % (work, case)
        case += 1
        rules_at(rules, interval, records, 'record')
        rules_at(rules, interval, alerts, 'alert')
        every = seconds(interval)
        cases = []
        written = []
        # Each case a span of its own: its longest eval time and two days
        # more, so that no window of a case reaches into the one before.
        longest = max(max(eval_times(test)) for test in doc['tests'])
        span = (int(longest) // 86400 + 3) * 86400
        for n, test in enumerate(doc['tests']):
            zero = start
            start += span
            step = seconds(test.get('interval', interval))
            series = []
            for s in test.get('input_series', []):
                labels = parse_series(s['series'])
                # A series whose values are times, in promtool's time,
                # moves with the case.
                moved = zero if labels.get('__name__') in TIME_VALUED else 0
                samples = [(zero + i * step, v if v is STALE else v + moved)
                           for i, v in enumerate(expand(s['values'])) if v is not None]
                series.append((labels, samples))
            written.extend(t for _, samples in series for t, v in samples if v is not STALE)
            post(vm + '/api/v1/write', snappy_block(write_request(series)),
                 {'Content-Encoding': 'snappy', 'Content-Type': 'application/x-protobuf',
                  'X-Prometheus-Remote-Write-Version': '0.1.0'})
            cases.append((n, test, zero, zero + max(eval_times(test)) + seconds(interval)))
        # The file's span: every case's input, and every record and alert
        # state the replay writes, falls in it, and nothing else.
        first, last = cases[0][2], cases[-1][3]
        wait_readable(vm, '{__name__=~".+"}', first, last, sum(1 for t in written if t <= last),
                      path + "'s input series")
        # The records first, then the alerts over them, each replay only
        # once what the one before wrote is read back: a group's alert
        # that reads the record beside it would otherwise read it before
        # vmalert's remote write has flushed it or VictoriaMetrics made
        # it searchable, and find no trend.
        wrote = replay(vm, records, first, last)
        wait_readable(vm, '{__name__=~"%s"}' % '|'.join(re.escape(n) for n in record_names(rules)),
                      first, last, wrote, path + "'s records")
        wrote = replay(vm, alerts, first, last)
        wait_readable(vm, '{__name__=~"ALERTS|ALERTS_FOR_STATE"}', first, last, wrote,
                      path + "'s alert states")
        for n, test, zero, _ in cases:
            name = '%s case %d' % (path.split('/')[-1], n + 1)
            for t in test.get('alert_rule_test', []):
                # Between evaluations, an alert is as its last one left
                # it, as promtool takes it: ALERTS is read there.
                at = zero + seconds(t['eval_time']) // every * every
                got = sorted(json.dumps(without(r['metric'], '__name__', 'alertstate', 'alertgroup'), sort_keys=True)
                             for r in query(vm, alerts_at('ALERTS{alertname="%s", alertstate="firing"}' % t['alertname']), at))
                want = sorted(json.dumps(dict(e.get('exp_labels', {}), alertname=t['alertname']), sort_keys=True)
                              for e in t.get('exp_alerts') or [])
                checks += 1
                if got != want:
                    failed += 1
                    print('FAIL: %s, %s at %s: firing %s, promtool expects %s' % (name, t['alertname'], t['eval_time'], got, want))
                else:
                    print('ok: %s, %s at %s: %d firing' % (name, t['alertname'], t['eval_time'], len(want)))
            for t in test.get('promql_expr_test', []):
                at = zero + seconds(t['eval_time'])
                got = sorted((json.dumps(without(r['metric'], '__name__', 'alertgroup'), sort_keys=True), float(r['value'][1]))
                             for r in query(vm, alerts_at(t['expr']), at))
                want = sorted((json.dumps(without(parse_series(e['labels']), '__name__'), sort_keys=True), float(e['value']))
                              for e in t.get('exp_samples') or [])
                checks += 1
                same = len(got) == len(want) and all(
                    g[0] == w[0] and abs(g[1] - w[1]) <= 1e-6 * max(1.0, abs(w[1])) for g, w in zip(got, want))
                if not same:
                    failed += 1
                    print('FAIL: %s, %s at %s: %s, promtool expects %s' % (name, t['expr'], t['eval_time'], got, want))
                else:
                    print('ok: %s, %s at %s: %d samples' % (name, t['expr'], t['eval_time'], len(want)))
    print('%d checks, %d failed' % (checks, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
