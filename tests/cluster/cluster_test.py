#!/usr/bin/env python3
"""Two quarzo-board instances behind nginx on one PostgreSQL, through faults.

All on loopback, in a temporary folder: a PostgreSQL set up with
docs/deploy/postgresql.sql, nginx running docs/deploy/quarzo-board.nginx.conf
(its ports and paths filled in) in front of two instances. 30 clients play
300 short games with quarzo-headless under tickets from the board and submit
them through nginx, retrying on network errors and 5xx as the page does.
Meanwhile one instance is killed (SIGKILL) and started again, a worker
process is caught and killed mid-playback, PostgreSQL is killed and started again, and
the other instance is stopped with SIGTERM (it drains) and started again. In
the end the table holds exactly one row a game, with the score the board
played back, and every answer a client was given is among them.

usage: cluster_test.py BUILD_DIR (the native build: build/native)
"""

import collections
import hashlib
import http.client
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "board"))
from server_test import PG_BIN, ROOT, Postgres, ReplayFile, free_port, wait_for  # noqa: E402

GAMES = 300
CLIENTS = 30
RUN_LIMIT = 600  # seconds the whole run may take before the test gives up
REQUEST_TIMEOUT = 90
DT = 0.1  # game seconds a frame: games of a few thousand frames in which shots still hit
FRAMES = 20000  # the most a game is played before its recording stops
DEPLOY = os.path.join(ROOT, "docs", "deploy")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


# --- the parts ---------------------------------------------------------------

class Instance:
    """One quarzo-board, in a process group of its own with its workers."""

    def __init__(self, build, work, name, port, database, key_file, page, *options):
        self.name, self.port, self.process = name, port, None
        self.command = [os.path.join(build, "board", "quarzo-board"), "--listen", "127.0.0.1:%d" % port,
                        "--database", database, "--key-file", key_file, "--page", page,
                        "--pictures", os.path.join(build, "dist"), "--trust-proxy", "--no-time-check",
                        "--rate-limits", "100000,100000,100000", *options]
        self.log_path = os.path.join(work, name + ".log")

    def start(self):
        with open(self.log_path, "a") as log:
            log.write("--- started by the test\n")
            log.flush()
            self.process = subprocess.Popen(self.command, stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        starts = self.text().count("--- started by the test")
        wait_for(lambda: self.process.poll() is not None or
                 self.text().split("--- started by the test")[starts].count("listening on") == 1,
                 self.name + " to listen")
        if self.process.poll() is not None:
            raise RuntimeError(self.name + " did not start:\n" + self.text())

    def text(self):
        with open(self.log_path) as f:
            return f.read()

    def workers(self):
        """The pids of the worker processes playing back now."""
        # Each thread's children are listed apart: the playbacks are forked by the verifier's threads.
        children = []
        try:
            threads = os.listdir("/proc/%d/task" % self.process.pid)
        except OSError:
            threads = []
        for thread in threads:
            try:
                with open("/proc/%d/task/%s/children" % (self.process.pid, thread)) as f:
                    children += f.read().split()
            except OSError:  # the thread ended: the others' children still count
                pass
        found = []
        for child in children:
            try:
                with open("/proc/%s/cmdline" % child, "rb") as f:
                    if b"\0worker\0" in f.read():
                        found.append(int(child))
            except OSError:
                pass
        return found

    def group_gone(self):
        try:
            os.killpg(self.process.pid, 0)
            return False
        except ProcessLookupError:
            return True

    def end(self):
        """Stops the instance and any worker it left behind, by its group."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process and not self.group_gone():
            os.killpg(self.process.pid, signal.SIGKILL)


class Nginx:
    """nginx running the deploy file as it stands, its ports and paths filled in."""

    def __init__(self, work, instance_ports):
        self.dir = os.path.join(work, "nginx")
        for sub in ("cache", "temp"):
            os.makedirs(os.path.join(self.dir, sub))
        self.port = free_port()
        with open(os.path.join(DEPLOY, "quarzo-board.nginx.conf")) as f:
            site = f.read()
        filled = {"listen 80;": "listen 127.0.0.1:%d;" % self.port,
                  "server 127.0.0.1:8641 ": "server 127.0.0.1:%d " % instance_ports[0],
                  "server 127.0.0.1:8642 ": "server 127.0.0.1:%d " % instance_ports[1],
                  "/var/cache/nginx/quarzo-board": os.path.join(self.dir, "cache")}
        for old, new in filled.items():
            if site.count(old) != 1:
                raise RuntimeError("the deploy file no longer has one %r to fill in" % old)
            site = site.replace(old, new)
        with open(os.path.join(self.dir, "quarzo-board.conf"), "w") as f:
            f.write(site)
        user = ""
        if os.geteuid() == 0:
            # nginx's workers run as nobody: they pass through the folder to their own.
            os.chmod(work, 0o711)
            user = "user nobody nogroup;"
            for sub in ("cache", "temp"):
                shutil.chown(os.path.join(self.dir, sub), "nobody", "nogroup")
        temp = os.path.join(self.dir, "temp")
        main = """%s
daemon off;
worker_processes 2;
pid %s/nginx.pid;
error_log %s/error.log warn;
events { worker_connections 1024; }
http {
    access_log %s/access.log;
    client_body_temp_path %s/body;
    proxy_temp_path %s/proxy;
    fastcgi_temp_path %s/fastcgi;
    uwsgi_temp_path %s/uwsgi;
    scgi_temp_path %s/scgi;
    include %s/quarzo-board.conf;
}
""" % (user, self.dir, self.dir, self.dir, temp, temp, temp, temp, temp, self.dir)
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(main)
        self.log = open(os.path.join(self.dir, "stderr.log"), "w")
        self.process = subprocess.Popen(["nginx", "-e", os.path.join(self.dir, "error.log"), "-c", conf,
                                         "-p", self.dir], stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.process.poll() is not None or self.answers(), "nginx to answer")
        if self.process.poll() is not None:
            raise RuntimeError("nginx did not start: " + open(os.path.join(self.dir, "error.log")).read())

    def answers(self):
        try:
            request(self.port, "GET", "/index.html", timeout=2)
            return True
        except OSError:
            return False

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def request(port, method, path, body=None, timeout=REQUEST_TIMEOUT):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers={"Content-Type": "application/octet-stream"})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def psql(pg, database, *arguments, script=None):
    """psql as the server's user, run in its folder: the checkout may be closed to that user, so a
    script from it comes on standard input."""
    out = subprocess.run(pg.as_user + [os.path.join(PG_BIN, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h",
                                       pg.dir, "-p", str(pg.port), "-U", "postgres", "-d", database, *arguments],
                         input=script, cwd=pg.dir, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError("psql: " + out.stderr)
    return out.stdout


# --- the clients -------------------------------------------------------------

class Run:
    """What the clients share: the next game to play, and what they were told."""

    def __init__(self, build, work, proxy_port):
        self.build, self.work, self.port = build, work, proxy_port
        self.lock = threading.Lock()
        self.next_game = 0
        self.confirmed = {}  # game -> the row the board answered with
        self.files = {}  # game -> the replay file's bytes
        self.retries = collections.Counter()  # why a request was sent again: its path and status
        self.refusals = []
        self.deadline = time.monotonic() + RUN_LIMIT

    def take(self):
        with self.lock:
            if self.next_game == GAMES or self.refusals:
                return None
            self.next_game += 1
            return self.next_game - 1

    def count(self):
        with self.lock:
            return len(self.confirmed)

    def send(self, method, path, body):
        """Sends until an answer that is not a network failure or a 5xx, as the page does:
        after Retry-After (the test waits at most a second of it)."""
        while time.monotonic() < self.deadline:
            try:
                status, headers, data = request(self.port, method, path, body)
                if status < 500:
                    return status, json.loads(data)
                wait, why = min(float(headers.get("Retry-After", 1)), 1.0), status
            except (OSError, http.client.HTTPException) as error:
                wait, why = 0.2, type(error).__name__
            with self.lock:
                self.retries["%s %s" % (path, why)] += 1
            time.sleep(wait)
        raise TimeoutError("no answer to %s %s in time" % (method, path))

    def script(self, game):
        """A short game: firing from where the ship starts (a game without points makes no row),
        then down to the floor, sweeping it from side to side until the landed blocks take every
        life, in a rhythm that varies with the game; a name typed whenever the high-score table
        asks for one."""
        start, sweep, down = 5 + game % 7, 8 + game % 5, int((60 + game % 20) / DT)
        lines = ["1 down space", "2 up space", "%d down shift" % start, "%d down down" % down]
        frame, right = down, True
        while frame < FRAMES:
            key = "right" if right else "left"
            lines += ["%d down %s" % (frame, key), "%d up %s" % (frame + sweep, key)]
            frame += sweep
            right = not right
        for at in range(down, FRAMES, 4):
            lines += ["%d press a" % at, "%d press enter" % (at + 2)]
        return "\n".join(lines) + "\n"

    def play(self, game, ticket, attempt=0):
        folder = os.path.join(self.work, "games", "%d.%d" % (game, attempt))
        os.makedirs(folder)
        os.symlink(os.path.join(self.build, "dist", "gfx"), os.path.join(folder, "gfx"))
        with open(os.path.join(folder, "input.txt"), "w") as f:
            f.write(self.script(game))
        path = os.path.join(folder, "game.qzrp")
        # quarzo-headless writes the replay when the game ends and then plays
        # on to --frames: a whole file is all the test waits for.
        process = subprocess.Popen(
            [os.path.join(self.build, "tools", "headless", "quarzo-headless"), "--dir", folder, "--input",
             os.path.join(folder, "input.txt"), "--dt", str(DT), "--frames", str(FRAMES), "--record", path,
             "--ticket", ticket["ticket"], "--seed", str(ticket["seed"])], stdout=subprocess.DEVNULL)
        try:
            while time.monotonic() < self.deadline:
                data = whole_replay(path)
                if data or process.poll() is not None:
                    break
                time.sleep(0.02)
        finally:
            process.kill()
            process.wait()
        data = whole_replay(path)
        if not data:
            raise RuntimeError("quarzo-headless recorded no whole game %d" % game)
        return data

    def scoring_game(self, game):
        """The game recorded under a ticket of its own; played again under a fresh one while it
        scores nothing, as the clients never send a game without points. None when no ticket came."""
        for attempt in range(5):
            status, ticket = self.send("POST", "/api/tickets", b"")
            if status != 201:
                with self.lock:
                    self.refusals.append("ticket for game %d: %s %s" % (game, status, ticket))
                return None
            data = self.play(game, ticket, attempt)
            if ReplayFile(data).score > 0 or attempt == 4:
                return data
        return data

    def client(self):
        while (game := self.take()) is not None:
            data = self.scoring_game(game)
            if data is None:
                return
            status, row = self.send("POST", "/api/runs", data)
            with self.lock:
                self.files[game] = data
                if status in (200, 201):
                    self.confirmed[game] = without_standing(row)
                else:
                    self.refusals.append("game %d: %s %s" % (game, status, row))
                    return
            # Now and then the answer is taken for lost and the file sent again.
            if game % 10 == 0:
                status, again = self.send("POST", "/api/runs", data)
                check(status == 200 and without_standing(again) == without_standing(row),
                      "game %d sent again answers with its row: %s %s" % (game, status, again))

    def guarded_client(self):
        try:
            self.client()
        except Exception as error:  # noqa: BLE001 - a client's failure is the test's
            with self.lock:
                self.refusals.append("a client stopped: %r" % error)


def without_standing(row):
    """A submission's answer as the table lists the row: where it stood moves on as others come."""
    return {k: v for k, v in row.items() if k not in ("place", "of")} if isinstance(row, dict) else row


def whole_replay(path):
    """The file's bytes once it is a whole replay (its tape unpacks), else None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        ReplayFile(data)
        return data
    except (OSError, AssertionError, zlib.error, struct.error, IndexError):
        return None


# --- the faults --------------------------------------------------------------

def faults(run, first, second, pg):
    """At states of the run, not at times: each step waits for a number of rows confirmed."""
    def after(rows):
        wait_until(lambda: run.count() >= rows or run.refusals, "%d rows confirmed" % rows, run)

    after(40)
    print("killing %s (SIGKILL)" % first.name, flush=True)
    first.process.kill()
    first.process.wait()
    after(70)
    first.start()
    print("%s started again" % first.name, flush=True)

    kill_a_playback(run, first, second)

    after(120)
    print("PostgreSQL killed and started again", flush=True)
    pg.kill()
    pg.start()

    after(200)
    print("stopping %s (SIGTERM)" % second.name, flush=True)
    second.process.send_signal(signal.SIGTERM)
    wait_until(lambda: second.process.poll() is not None, second.name + " to drain and stop", run)
    check(second.process.returncode == 0, "%s stops cleanly on SIGTERM (%s)" % (second.name,
                                                                                second.process.returncode))
    check("stopping: requests in flight finish" in second.text(), second.name + " says it drains")
    second.start()
    print("%s started again" % second.name, flush=True)


def kill_a_playback(run, *instances):
    """Kills (SIGKILL) a worker caught mid-playback: the board must play that submission again.
    A playback lasts a few hundredths of a second, so the worker is first stopped where it is,
    and killed only if it had not ended by then."""
    while True:
        instance, pid = wait_until(lambda: next(((i, p) for i in instances for p in i.workers()), None),
                                   "a playback in progress", run, interval=0.005)
        try:
            os.kill(pid, signal.SIGSTOP)
        except ProcessLookupError:
            continue
        wait_until(lambda: process_state(pid) in ("T", "Z", "X", "gone"), "the worker to stop", run, interval=0.001)
        if process_state(pid) == "T":
            break
    print("killing a worker of %s mid-playback (SIGKILL)" % instance.name, flush=True)
    os.kill(pid, signal.SIGKILL)
    wait_until(lambda: "a playback was killed from outside; playing it again" in instance.text(),
               instance.name + " to say it plays the killed playback again", run)


def process_stat(pid):
    """The fields of /proc/PID/stat after the command's name, from the state on."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def process_state(pid):
    try:
        return process_stat(pid)[0]
    except OSError:
        return "gone"


def wait_until(condition, what, run, interval=0.05):
    while time.monotonic() < run.deadline:
        found = condition()
        if found:
            return found
        time.sleep(interval)
    raise TimeoutError("gave up waiting for " + what)


# --- the checks at the end -----------------------------------------------------

def final_table(port):
    rows = []
    for offset in range(0, GAMES + 100, 100):
        status, _, data = request(port, "GET", "/api/table?limit=100&offset=%d" % offset)
        assert status == 200, (status, data)
        rows += json.loads(data)["rows"]
    return rows


def check_table(run, pg, build, database):
    check(not run.refusals, "every game was accepted: %s" % run.refusals[:5])
    # Each instance reads the database's count of changes at most once a second.
    end = time.monotonic() + 10
    while len(rows := final_table(run.port)) < GAMES and time.monotonic() < end:
        time.sleep(0.2)
    by_sha = {}
    for row in rows:
        by_sha.setdefault(row["sha256"], []).append(row)
    check(len(rows) == GAMES, "the table holds %d rows, expected %d" % (len(rows), GAMES))
    counts = psql(pg, "quarzo_board", "-tA", "-c",
                  "SELECT count(*), count(DISTINCT sha256), count(DISTINCT ticket_id) FROM board.runs")
    check(counts.strip() == "%d|%d|%d" % (GAMES, GAMES, GAMES), "the database holds one row a game: " + counts)
    for game, data in sorted(run.files.items()):
        sha = hashlib.sha256(data).hexdigest()
        found = by_sha.get(sha, [])
        replay = ReplayFile(data)
        check(len(found) == 1 and found[0]["score"] == replay.score,
              "game %d has one row with its score %d: %s" % (game, replay.score, found))
        if game in run.confirmed:
            check(found == [run.confirmed[game]], "game %d's confirmed row is on the table as answered: %s / %s" %
                  (game, run.confirmed[game], found))
    check(len(run.confirmed) == GAMES, "%d of %d games confirmed" % (len(run.confirmed), GAMES))
    levels = {row["level"] for row in rows}
    check(len(levels) > 1, "the games differ: levels %s" % sorted(levels))
    # Every stored replay played again gives its row's score and level.
    out = subprocess.run([os.path.join(build, "board", "quarzo-board"), "verify", "--database", database,
                          "--pictures", os.path.join(build, "dist")], capture_output=True, text=True)
    check(out.returncode == 0 and ("%d replays played again, 0 no longer match" % GAMES) in out.stdout,
          "verify: " + out.stdout[-300:] + out.stderr[-300:])


def check_proxy(port, instances):
    """The proxy's own part: the body cap, the page cached and served while no instance answers."""
    status, headers, data = request(port, "POST", "/api/runs", b"\0" * (1024 * 1024 + 1))
    check(status == 413 and json.loads(data) == {"error": "request body too large"},
          "an oversized body gets the API's 413 from the proxy: %s %s" % (status, data[:80]))
    request(port, "GET", "/index.html")
    status, headers, _ = request(port, "GET", "/index.html")
    check(status == 200 and headers.get("X-Cache") in ("HIT", "UPDATING", "STALE"),
          "the page comes from the cache: %s %s" % (status, headers))
    for instance in instances:
        instance.end()
    status, _, data = request(port, "GET", "/index.html")
    check(status == 200 and b"quarzo" in data, "the page is served with every instance down (%s)" % status)
    status, _, _ = request(port, "GET", "/api/table")
    check(status >= 500, "the API is not served from the cache (%s)" % status)


def two_instances(build, work, pg, *options):
    """The database made as docs/deploy says, a key, a page, and two instances on them (not started)."""
    with open(os.path.join(DEPLOY, "postgresql.sql")) as f:
        psql(pg, "postgres", script=f.read())
    database = "postgresql://quarzo_board@127.0.0.1:%d/quarzo_board?connect_timeout=3" % pg.port
    key_file = os.path.join(work, "board.key")
    with open(key_file, "w") as f:
        f.write(os.urandom(32).hex())
    os.chmod(key_file, 0o600)
    page = os.path.join(work, "page")
    os.makedirs(page)
    with open(os.path.join(page, "index.html"), "w") as f:
        f.write("<!doctype html><title>quarzo</title>")
    return database, [Instance(build, work, name, free_port(), database, key_file, page, *options)
                      for name in ("board-a", "board-b")]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native"))
    work = tempfile.mkdtemp(prefix="quarzo-cluster-test-")
    pg = proxy = None
    instances = []
    try:
        pg = Postgres(work)
        database, instances = two_instances(build, work, pg)
        for instance in instances:
            instance.start()
        proxy = Nginx(work, [instance.port for instance in instances])

        run = Run(build, work, proxy.port)
        started = time.monotonic()
        clients = [threading.Thread(target=run.guarded_client, daemon=True) for _ in range(CLIENTS)]
        for thread in clients:
            thread.start()
        try:
            faults(run, instances[0], instances[1], pg)
        except Exception as error:  # noqa: BLE001
            check(False, "the faults: %r" % error)
        for thread in clients:
            thread.join(max(1, run.deadline - time.monotonic()))
        check(not any(thread.is_alive() for thread in clients), "the clients finished in time")
        print("%d games confirmed in %.0f s; requests sent again: %s" %
              (len(run.confirmed), time.monotonic() - started, dict(run.retries)), flush=True)
        check_table(run, pg, build, database)
        check_proxy(proxy.port, instances)
    finally:
        for instance in instances:
            instance.end()
        if proxy:
            proxy.stop()
        if pg:
            pg.stop()
        if failures:
            print("logs kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
