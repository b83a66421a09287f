"""Accounts made with the command line and held to their permission strings by the running
server, driven by lftp and curl: every file operation inside the home directory, the same refused
outside it, a read-only account refused every writing operation; the activity log and stats.dat
record what happened."""
import configparser
import os
import subprocess
import tempfile
import time
import unittest

import tarnby
from xfer_server import drive

PAYLOAD = bytes(range(256)) * 300 + bytes(range(255, -1, -1))  # every byte value, odd length

ACCOUNTS = [("writer", "wpw", "RWDAMLSK"), ("reader", "rpw", "R----LS-")]


class PolicySession(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = os.path.realpath(tmp.name)
        self.data = self.path("data")
        self.local = self.path("local")  # the clients' side; also their HOME
        self.home = self.path("home")
        self.other = self.path("other")
        self.sibling = self.path("homeold")  # shares the home directory's name as a prefix
        for d in (self.data, self.local, self.path("home/pub/old"), self.path("other/keep"),
                  self.path("homeold/keep")):
            os.makedirs(d)
        for name, data in [("home/hello.txt", b"hello\n"), ("home/pub/note.txt", b"note\n"),
                           ("home/pub/junk.txt", b"junk\n"), ("other/victim.txt", b"v\n"),
                           ("homeold/victim.txt", b"v\n"), ("local/payload.bin", PAYLOAD)]:
            with open(self.path(name), "wb") as f:
                f.write(data)
        self.payload = self.path("local/payload.bin")
        for name, password, perm in ACCOUNTS:
            made = tarnby.run("--home", self.data, "user", "add", name, "--password", password,
                              "--dir", self.home, "--perm", perm)
            self.assertEqual(made.returncode, 0, made.stderr)
        self.server = tarnby.Server(self.data, ["--bind", "127.0.0.1"]).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        # Neither client may read or write the real user's configuration or history.
        self.env = dict(os.environ, HOME=self.local, XDG_CONFIG_HOME=self.local,
                        XDG_DATA_HOME=self.local, XDG_CACHE_HOME=self.local)

    def path(self, rel):
        return os.path.join(self.root, rel)

    def lftp(self, account, commands, fail_exit=True):
        name, password, _ = account
        script = ("set net:max-retries 1; set net:timeout 10; set ftp:passive-mode on; "
                  "set ftp:ssl-allow no; set cmd:fail-exit %s; open -u %s,%s ftp://127.0.0.1:%d; "
                  % ("yes" if fail_exit else "no", name, password, self.server.port))
        return subprocess.run(["lftp", "-c", script + "; ".join(commands)], capture_output=True,
                              text=True, timeout=120, env=self.env, cwd=self.local)

    def curl(self, account, *args):
        name, password, _ = account
        # -q first: no .curlrc; -v puts the server's replies on standard error.
        return subprocess.run(["curl", "-q", "-sS", "-v", "--max-time", "20", "--user",
                               "%s:%s" % (name, password)] + list(args),
                              capture_output=True, timeout=60, env=self.env, cwd=self.local)

    def url(self, rel):
        """A path relative to the login directory, or an absolute one (%2F keeps it absolute)."""
        if rel.startswith("/"):
            rel = "%2F" + rel[1:]
        return "ftp://127.0.0.1:%d/%s" % (self.server.port, rel)

    def activity(self):
        with open(os.path.join(self.data, "logs", "Tarnby.log"), encoding="latin-1") as f:
            return f.read()

    def assertActivity(self, user, *texts):
        log = self.activity()
        for text in texts:
            self.assertIn(") %s (127.0.0.1) %s\n" % (user, text), log)


class InsideHome(PolicySession):
    """Every operation that the full permission string grants, in a subdirectory of home."""

    def assert_session_done(self, user):
        pub = self.path("home/pub")
        self.assertEqual(sorted(os.listdir(pub)), ["kept.bin", "made", "note.txt"])
        with open(os.path.join(pub, "kept.bin"), "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        with open(self.path("local/back.bin"), "rb") as f:
            self.assertEqual(f.read(), PAYLOAD)
        p = drive(pub) + "\\"
        self.assertActivity(user, "has uploaded: " + p + "up.bin",
                            "has downloaded: " + p + "up.bin",
                            "has made a directory: " + p + "made",
                            "has deleted the directory: " + p + "old",
                            "has deleted: " + p + "junk.txt")

    def test_lftp(self):
        # Paths rather than cd: lftp changes directory one component at a time from the "/C:"
        # of the PWD reply, and the server takes "CWD /C:" as "stay in the current directory".
        done = self.lftp(ACCOUNTS[0], [
            "ls", "put %s -o pub/up.bin" % self.payload, "get pub/up.bin -o back.bin",
            "mv pub/up.bin pub/kept.bin", "mkdir pub/made", "rmdir pub/old", "rm pub/junk.txt"])
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(" hello.txt\n", done.stdout)
        self.assert_session_done("writer")

    def test_curl(self):
        listing = self.curl(ACCOUNTS[0], self.url("pub/"))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn(b" note.txt\n", listing.stdout.replace(b"\r\n", b"\n"))
        for args in (["-T", self.payload, self.url("pub/up.bin")],
                     ["-o", "back.bin", self.url("pub/up.bin")],
                     ["-Q", "RNFR pub/up.bin", "-Q", "RNTO pub/kept.bin", "-Q", "MKD pub/made",
                      "-Q", "RMD pub/old", "-Q", "DELE pub/junk.txt", "-o", "/dev/null",
                      self.url("")]):
            done = self.curl(ACCOUNTS[0], *args)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_session_done("writer")
        self.assertActivity("writer", "has changed directory to: %s\\" % drive(self.path("home/pub")))


DENIED = " (permission denied)"


class Refused(PolicySession):
    """Operations the account has no right for: the engine's refusal reply, an activity line
    where the log has one, and nothing changed on disk."""

    def writing_ops(self, d):
        """(lftp command, curl arguments, reply, activity text) for each writing operation in
        directory d."""
        return [
            ("put %s -o %s/new.bin" % (self.payload, d),
             ["--ftp-method", "nocwd", "-T", self.payload, self.url(d + "/new.bin")],
             "501 Permission Denied", "tried to upload: " + drive(d + "/new.bin") + DENIED),
            ("rm %s/victim.txt" % d, ["-Q", "DELE %s/victim.txt" % d, self.url("")],
             "550 Cannot delete.", "tried to delete: " + drive(d + "/victim.txt") + DENIED),
            ("mv %s/victim.txt %s/renamed.txt" % (d, d),
             ["-Q", "RNFR %s/victim.txt" % d, "-Q", "RNTO %s/renamed.txt" % d, self.url("")],
             "500 Cannot RNFR.", None),
            ("mkdir %s/made" % d, ["-Q", "MKD %s/made" % d, self.url("")],
             "550 '%s': can't create directory." % drive(d + "/made"),
             "tried to make a directory: " + drive(d + "/made") + DENIED),
            ("rmdir %s/keep" % d, ["-Q", "RMD %s/keep" % d, self.url("")],
             "500 Cannot remove directory.", "tried to delete the directory: " + drive(d + "/keep") + DENIED),
        ]

    def outside_ops(self, d):
        return self.writing_ops(d) + [
            # lftp changes directory one component at a time: the first one is refused already.
            ("cd %s" % d, ["--ftp-method", "singlecwd", self.url(d + "/")],
             "501 CWD failed. No permission", "was denied permission to: %s\\" % drive(d)),
            ("get %s/victim.txt -o got.txt" % d,
             ["--ftp-method", "nocwd", self.url(d + "/victim.txt")],
             "500 Cannot RETR.", "tried to download: " + drive(d + "/victim.txt") + DENIED),
            # A file of home may not be moved out of it: the target needs the upload right.
            ("mv %s/hello.txt %s/hello.txt" % (self.home, d),
             ["-Q", "RNFR %s/hello.txt" % self.home, "-Q", "RNTO %s/hello.txt" % d,
              self.url("")], "500 Cannot RNTO.", None),
        ]

    def served(self):
        return {d: tarnby.snapshot(self.path(d)) for d in ("home", "other", "homeold")}

    def check(self, account, ops):
        before = self.served()
        with self.subTest(client="lftp"):
            done = self.lftp(account, [op[0] for op in ops], fail_exit=False)
            for _, _, reply, _ in ops:
                self.assertIn(": " + reply, done.stderr)
            self.assertEqual(len(done.stderr.splitlines()), len(ops), done.stderr)
        for command, args, reply, activity in ops:
            with self.subTest(client="curl", command=command):
                done = self.curl(account, "-o", "/dev/null", *args)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(b"\n< " + reply.encode("latin-1") + b"\r\n", done.stderr)
                if activity:
                    self.assertActivity(account[0], activity)
        self.assertEqual(self.served(), before)

    def test_outside_home(self):
        self.check(ACCOUNTS[0], self.outside_ops(self.other))

    def test_directory_that_only_shares_the_home_prefix(self):
        self.check(ACCOUNTS[0], self.outside_ops(self.sibling))

    def test_read_only_account_inside_home(self):
        reader = ACCOUNTS[1]
        self.check(reader, self.writing_ops(self.path("home/pub")))
        # What its rights grant still works.
        done = self.lftp(reader, ["ls", "get pub/note.txt -o note.txt"])
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(" hello.txt\n", done.stdout)
        listing = self.curl(reader, self.url("pub/"))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn(b" junk.txt\n", listing.stdout.replace(b"\r\n", b"\n"))
        with open(self.path("local/note.txt"), "rb") as f:
            self.assertEqual(f.read(), b"note\n")


class Statistics(PolicySession):
    def test_logins_and_connections_are_counted(self):
        self.assertEqual(self.lftp(ACCOUNTS[0], ["ls"]).returncode, 0)
        self.assertEqual(self.curl(ACCOUNTS[1], "-o", "/dev/null", self.url("")).returncode, 0)
        wrong = self.curl(("reader", "nope", ""), "-o", "/dev/null", self.url(""))
        self.assertNotEqual(wrong.returncode, 0)
        self.assertIn(b"\n< 530 Login incorrect.\r\n", wrong.stderr)

        stats = configparser.RawConfigParser()
        deadline = time.monotonic() + 10
        while True:  # the server writes the file after the reply has gone out
            stats.read(os.path.join(self.data, "stats.dat"))
            main = dict(stats["main"]) if stats.has_section("main") else {}
            if main.get("connects") == "3" or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual((main.get("connects"), main.get("logins")), ("3", "2"))
        self.assertEqual(stats.get("writer", "lastip"), "127.0.0.1")
        self.assertActivity("writer", "has connected")
        self.assertActivity("reader", "has connected")


if __name__ == "__main__":
    unittest.main()
