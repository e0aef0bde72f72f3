#!/usr/bin/env python3
"""Benchmarks of quarzo-board behind nginx on PostgreSQL (figures, not a test).

The deploy files as they stand, as in cluster_test.py, on loopback:

1. Submissions verified per second through the proxy, with one instance
   behind it and with two: whole recorded games sent again and again by
   several clients; each is read, checked and played back in full by a
   worker process before its claimed score (altered, so that no row is made
   and the same game can be sent again) is found wrong. The machine's CPU use
   over the measurement says what bounds it.
2. The table's read latency through the proxy: wrk asks GET /api/table at
   about 1,000 requests a second while games keep arriving for playback.

usage: proxy_bench.py BUILD_DIR [SECONDS]   (default 20 s for each measurement)
"""

import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "board"))
sys.path.insert(0, HERE)
from bench import IDLE_SCRIPT, recorded_games, sending, table_reads, throughput  # noqa: E402
from cluster_test import Nginx, process_stat, psql, request, two_instances  # noqa: E402
from server_test import ROOT, Postgres  # noqa: E402

RATE = 1000
CONNECTIONS = 40
CLIENTS_PER_INSTANCE = 6
TABLE_ROWS = 500
# A game that plays (the ship steers and shoots) and one where the ship waits
# for its end while the grid fills up: a frame step of the second costs more.
# Their lengths depend on the seed the ticket brings.
GAMES = (("played", None, 0.0333333), ("waiting", IDLE_SCRIPT, 0.045))


class Target:
    """A port answering requests, asked as the board bench asks one board."""

    def __init__(self, port):
        self.port = port

    def request(self, method, path, body=None):
        return request(self.port, method, path, body)

    def ticket(self):
        status, _, data = self.request("POST", "/api/tickets", b"")
        assert status == 201, (status, data)
        return json.loads(data)


class CpuUse:
    """Between start and stop: the share of the machine's CPU time spent busy (/proc/stat), and
    the CPU seconds the instances spent themselves and in their finished workers (/proc/PID/stat)."""

    def __init__(self, instances):
        self.pids = [instance.process.pid for instance in instances]

    def read(self):
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
        own = workers = 0
        for pid in self.pids:
            stat = [int(x) for x in process_stat(pid)[11:15]]
            own += stat[0] + stat[1]
            workers += stat[2] + stat[3]
        return sum(fields), fields[3] + fields[4], own, workers  # all, idle + iowait, in clock ticks

    def __enter__(self):
        self.start = self.read()
        return self

    def __exit__(self, *_):
        total, idle, own, workers = (b - a for a, b in zip(self.start, self.read()))
        tick = 1 / os.sysconf("SC_CLK_TCK")
        self.busy = 1 - idle / total if total else 0.0
        self.busy_seconds = (total - idle) * tick  # of all cores together
        self.board_seconds = own * tick
        self.worker_seconds = workers * tick


def measure_throughput(proxy, instances, games, seconds):
    """Submissions verified a second for each game, and where the CPU time went. A frame step's
    cost depends on the game (a full grid costs more), so the games of 2 and 10 minutes are
    reckoned from the slower game, start included, scaled up to their length and never below that
    game's whole cost: an upper bound."""
    playbacks, around = [], []
    clients = CLIENTS_PER_INSTANCE * len(instances)
    for name, (frames, body) in games.items():
        with CpuUse(instances) as cpu:
            rate, counts = throughput(proxy, body, seconds, clients=clients)
        submissions = rate * seconds
        total, playback = cpu.busy_seconds / submissions, cpu.worker_seconds / submissions
        playbacks.append((playback / frames, frames, playback))
        around.append(total - playback)
        print("%d instance(s), %s game of %d steps: %.1f submissions verified a second (answers: %s); CPU %.0f%% "
              "busy: playback workers %.0f%%, the boards' own threads %.0f%%, the rest (nginx, PostgreSQL, "
              "the clients) %.0f%%; a submission %.1f ms of a core, %.1f of them playing back (%.0f steps a "
              "second a core)" %
              (len(instances), name, frames, rate, sorted(set(map(str, counts))), 100 * cpu.busy,
               100 * cpu.worker_seconds / cpu.busy_seconds, 100 * cpu.board_seconds / cpu.busy_seconds,
               100 * (1 - (cpu.worker_seconds + cpu.board_seconds) / cpu.busy_seconds), 1000 * total,
               1000 * playback, frames / playback), flush=True)
    _, worst_frames, worst_playback = max(playbacks)
    for minutes in (2, 10):
        steps = minutes * 60 * 60
        cost = max(1, steps / worst_frames) * worst_playback + max(around)
        print("  a %d-minute game (%d steps): at most %.0f ms of a core; at least %.1f a second on this "
              "machine's %d cores" % (minutes, steps, 1000 * cost, os.cpu_count() / cost, os.cpu_count()),
              flush=True)


def fill_table(pg, rows):
    psql(pg, "quarzo_board", "-c",
         "INSERT INTO board.runs (ticket_id, sha256, name, score, level, date, version, replay)"
         " SELECT 'bench' || i, lpad(to_hex(i), 64, '0'), 'row' || i, i * 7 %% 1000, 1 + i %% 9, 1800000000 + i,"
         " '1.1', convert_to(repeat('x', 3000), 'UTF8') FROM generate_series(1, %d) AS i" % rows)


def read_latency(work, port, body, seconds, senders, where):
    """wrk's figures for GET /api/table at about RATE a second, while `senders` clients keep submitting."""
    with sending(Target(port), body, senders) as counts, CpuUse([]) as cpu:
        out = table_reads(work, port, seconds, CONNECTIONS, RATE)
    figures = dict(re.findall(r"^\s*(50%|99%|Requests/sec:)\s+(\S+)", out.stdout, re.MULTILINE))
    print("GET /api/table (100 rows of %d) %s, %d submissions played back meanwhile: %s requests a second, "
          "p50 %s, p99 %s, CPU %.0f%% busy" % (TABLE_ROWS, where, sum(1 for s in counts if s == "played"),
                                               figures.get("Requests/sec:"), figures.get("50%"), figures.get("99%"),
                                               100 * cpu.busy), flush=True)
    if not figures:
        print(out.stdout + out.stderr, flush=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native"))
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    work = tempfile.mkdtemp(prefix="quarzo-proxy-bench-")
    pg = None
    proxies, instances = [], []
    try:
        pg = Postgres(work)
        if os.geteuid() == 0:
            os.chmod(work, 0o711)  # nginx's workers pass through to their own folders
        _, instances = two_instances(build, work, pg, "--queue", "64")
        for instance in instances:
            instance.start()
        ports = [instance.port for instance in instances]
        fill_table(pg, TABLE_ROWS)

        # One instance: both of the proxy's upstream lines name it.
        proxies.append(Nginx(os.path.join(work, "one"), [ports[0], ports[0]]))
        games = recorded_games(build, work, Target(proxies[0].port).ticket, GAMES)
        measure_throughput(Target(proxies[0].port), instances[:1], games, seconds)
        proxies.append(Nginx(os.path.join(work, "two"), ports))
        measure_throughput(Target(proxies[1].port), instances, games, seconds)
        body = min(games.values())[1]
        read_latency(work, ports[0], body, seconds, 0, "from one instance directly")
        read_latency(work, proxies[1].port, body, seconds, 0, "through the proxy")
        read_latency(work, proxies[1].port, body, seconds, 2, "through the proxy")
    finally:
        for proxy in proxies:
            proxy.stop()
        for instance in instances:
            instance.end()
        if pg:
            pg.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
