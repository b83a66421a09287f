"""Per-account limits and SITE commands against the running server, driven by Python's ftplib:
the disk quota at its exact boundary, the overall byte ratio, SITE WHO / KICK / PSWD with and
without the rights, and the idle time-out (stalled transfers included)."""
import configparser
import ftplib
import io
import os
import select
import socket
import tempfile
import time
import unittest

import tarnby

TIMEOUT = 10  # seconds for every client call; nothing here should come near it


def ini():
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str  # keys keep their case
    return parser


class Limits(unittest.TestCase):
    """Accounts made with the command line, then given their limit keys in users.dat before the
    server starts."""

    ACCOUNTS = {}  # name -> (password, extra keys)

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = os.path.realpath(tmp.name)
        self.data = os.path.join(self.root, "data")
        self.files = os.path.join(self.root, "files")
        os.makedirs(self.files)
        for name, (password, _) in self.ACCOUNTS.items():
            made = tarnby.run("--home", self.data, "user", "add", name, "--password", password,
                              "--dir", self.files, "--perm", "RWDAMLSK")
            self.assertEqual(made.returncode, 0, made.stderr)
        users = self.users()
        for name, (_, keys) in self.ACCOUNTS.items():
            for key, value in keys.items():
                users[name][key] = str(value)
        with open(self.users_path(), "w", newline="\r\n") as f:
            users.write(f, space_around_delimiters=False)
        self.server = tarnby.Server(self.data, ["--bind", "127.0.0.1"]).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def users_path(self):
        return os.path.join(self.data, "users.dat")

    def users(self):
        parser = ini()
        with open(self.users_path(), encoding="latin-1") as f:
            parser.read_file(f)
        return parser

    def key(self, account, key):
        return self.users()[account].get(key)

    def login(self, name, password=None):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=TIMEOUT)
        self.addCleanup(ftp.close)
        ftp.login(name, self.ACCOUNTS[name][0] if password is None else password)
        return ftp


class QuotaTest(Limits):
    ACCOUNTS = {"q": ("qpw", {"Quota": 1, "Quota_max": 1000, "Quota_current": 990})}

    def upload(self, ftp, name, data):
        return ftp.storbinary("STOR " + name, io.BytesIO(data))

    def test_upload_cut_at_the_exact_boundary(self):
        ftp = self.login("q")
        # 20 bytes would reach 1010: cut, nothing counted.
        with self.assertRaises(ftplib.error_temp) as cut:
            self.upload(ftp, "over.bin", b"x" * 20)
        self.assertEqual(str(cut.exception), "426-Maxium quota exceeded. Transfer aborted\n"
                         "426 Connection closed; Maxium quota exceeded. Transfer aborted.")
        self.assertEqual(self.key("q", "Quota_current"), "990")
        over = os.path.join(self.files, "over.bin")
        self.assertEqual(os.path.getsize(over) if os.path.exists(over) else 0, 0)
        # Exactly the 10 bytes left are accepted and fill the quota.
        self.assertTrue(self.upload(ftp, "fits.bin", b"y" * 10).startswith("226"))
        self.assertEqual(self.key("q", "Quota_current"), "1000")
        with open(os.path.join(self.files, "fits.bin"), "rb") as f:
            self.assertEqual(f.read(), b"y" * 10)
        # A full quota refuses even one more byte; the session is still usable afterwards.
        with self.assertRaises(ftplib.error_temp) as full:
            self.upload(ftp, "one.bin", b"z")
        self.assertIn("Maxium quota exceeded. Transfer aborted", str(full.exception))
        self.assertEqual(self.key("q", "Quota_current"), "1000")
        self.assertTrue(ftp.voidcmd("NOOP").startswith("200"))


class RatioTest(Limits):
    ACCOUNTS = {"r": ("rpw", {"Ratio": 1, "ratio_type": 2, "ratio_bytesallowed": 1000})}

    def test_overall_byte_credit_runs_out(self):
        for name in ("a.bin", "b.bin"):
            with open(os.path.join(self.files, name), "wb") as f:
                f.write(b"d" * 600)
        ftp = self.login("r")
        got = io.BytesIO()
        ftp.retrbinary("RETR a.bin", got.write)
        self.assertEqual(got.getvalue(), b"d" * 600)
        self.assertEqual(self.key("r", "ratio_bytesallowed"), "400")
        with self.assertRaises(ftplib.Error) as refused:
            ftp.retrbinary("RETR b.bin", got.write)
        self.assertEqual(str(refused.exception),
                         "500-Not enough credits, please upload more. Transfer aborted\n"
                         "500 Cannot RETR.")
        self.assertEqual(self.key("r", "ratio_bytesallowed"), "400")
        self.assertTrue(ftp.voidcmd("NOOP").startswith("200"))


class SiteTest(Limits):
    ACCOUNTS = {"boss": ("bpw", {"WHO": 1, "KICK": 1, "PSWD": 1}),
                "plain": ("ppw", {"WHO": 0, "KICK": 0, "PSWD": 0})}

    UNKNOWN = "500 'SITE': command not understood."

    def assertUnknown(self, ftp, command):
        with self.assertRaises(ftplib.error_perm) as refused:
            ftp.sendcmd(command)
        self.assertEqual(str(refused.exception), self.UNKNOWN, command)

    def test_who_and_kick(self):
        plain = self.login("plain")  # session 1
        boss = self.login("boss")  # session 2
        who = ("200-SITE WHO Result: 2 Clients\n200-ID: [1] Name: [plain]\n"
               "200-ID: [2] Name: [boss]\n200 End of SITE WHO")
        self.assertEqual(boss.sendcmd("SITE WHO"), who)
        self.assertEqual(boss.sendcmd("site WHO"), who)  # the keyword in any case, not the verb
        for command in ("SITE who", "SITE", "SITE KICK", "SITE KICK 999", "SITE KICK 02",
                        "SITE KICKS 1"):
            with self.subTest(command=command):
                self.assertUnknown(boss, command)
        for command in ("SITE WHO", "SITE KICK 2"):  # no right
            with self.subTest(command=command):
                self.assertUnknown(plain, command)
        self.assertEqual(boss.sendcmd("SITE KICK 2"), "200 You can't kick yourself")

        # Not logged in yet: not even the account's rights count.
        early = ftplib.FTP()
        early.connect("127.0.0.1", self.server.port, timeout=TIMEOUT)
        self.addCleanup(early.close)
        early.sendcmd("USER boss")
        self.assertUnknown(early, "SITE WHO")

        self.assertEqual(boss.sendcmd("SITE KICK 1"), "230 User has been kicked")
        with self.assertRaises(EOFError):  # closed with nothing more sent
            plain.getline()
        # A kicked session is gone from the list at once, even before its end is handled.
        self.assertEqual(boss.sendcmd("SITE WHO"), "200-SITE WHO Result: 1 Clients\n"
                                                   "200-ID: [2] Name: [boss]\n"
                                                   "200 End of SITE WHO")
        self.assertUnknown(boss, "SITE KICK 1")  # no longer online

    def test_pswd(self):
        plain = self.login("plain")
        self.assertEqual(plain.sendcmd("SITE PSWD other"), "200 Password change not allowed")
        self.assertEqual(self.key("plain", "password"), "ppw")

        boss = self.login("boss")
        # A control character cannot be stored faithfully: refused, password kept.
        self.assertEqual(boss.sendcmd("SITE PSWD a\tb"), "200 Password change not allowed")
        self.assertEqual(self.key("boss", "password"), "bpw")
        # An empty password would let anyone in: refused, password kept.
        for line in ("SITE PSWD", "SITE PSWD    "):
            with self.assertRaises(ftplib.error_perm) as refused:
                boss.sendcmd(line)
            self.assertEqual(str(refused.exception), "501 Password cannot be empty")
        self.assertEqual(self.key("boss", "password"), "bpw")
        # Trimmed like PASS; inner blanks and "=" are kept.
        self.assertEqual(boss.sendcmd("SITE PSWD  new pw=x "), "230 Password changed")
        self.assertEqual(self.key("boss", "password"), "new pw=x")
        boss.quit()

        with self.assertRaises(ftplib.error_perm):
            self.login("boss")
        self.assertTrue(self.login("boss", "new pw=x").getwelcome().startswith("220"))

class IdleTest(Limits):
    ACCOUNTS = {"idle": ("ipw", {"Timeout": 1, "Timeoutsecs": 2}),
                "awake": ("apw", {"Timeout": 0})}

    def assertTimedOut(self, ftp):
        self.assertEqual(ftp.getline(), "220 Session timed out")
        with self.assertRaises(EOFError):
            ftp.getline()

    def test_idle_sessions_are_closed(self):
        quiet = self.login("idle")
        busy = self.login("idle")
        awake = self.login("awake")
        # One command a second keeps a session open while the quiet one times out.
        deadline = time.monotonic() + TIMEOUT
        while not select.select([quiet.sock], [], [], 0.7)[0]:
            self.assertLess(time.monotonic(), deadline)
            self.assertTrue(busy.voidcmd("NOOP").startswith("200"))
        self.assertTimedOut(quiet)
        # Left alone, the busy one goes too; an account without the time-out stays.
        self.assertTimedOut(busy)
        self.assertTrue(awake.voidcmd("NOOP").startswith("200"))


class StalledTransferTest(Limits):
    """A transfer that moves nothing no longer keeps its session: it ends after the account's
    idle limit, and the session's place and its file are free again."""
    ACCOUNTS = {"one": ("opw", {"Timeout": 1, "Timeoutsecs": 2, "maxusers": 1,
                                "maxuservalue": 1})}

    def assertEnds(self, ftp):
        # The data time-out and the idle time-out are due together; whichever comes first,
        # the transfer's reply comes before the session's end.
        lines = []
        with self.assertRaises(EOFError):
            while True:
                lines.append(ftp.getline())
        self.assertEqual(lines, ["426 Connection closed; Data connection timed out.",
                                 "220 Session timed out"])

    def test_stalled_upload_lets_its_place_and_file_go(self):
        ftp = self.login("one")
        data = ftp.transfercmd("STOR held.bin")
        self.addCleanup(data.close)
        data.sendall(b"0123456789")
        with self.assertRaises(ftplib.error_temp):  # the account's one place is taken
            self.login("one")
        self.assertEnds(ftp)
        again = self.login("one")
        self.assertTrue(again.storbinary("STOR held.bin", io.BytesIO(b"replaced"))
                        .startswith("226"))
        with open(os.path.join(self.files, "held.bin"), "rb") as f:
            self.assertEqual(f.read(), b"replaced")

    def test_download_never_read_lets_its_place_go(self):
        with open(os.path.join(self.files, "big.bin"), "wb") as f:
            f.truncate(64 << 20)
        ftp = self.login("one")
        host, port = ftplib.parse227(ftp.sendcmd("PASV"))
        data = socket.socket()
        self.addCleanup(data.close)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # fills at once
        data.connect((host, port))
        self.assertTrue(ftp.sendcmd("RETR big.bin").startswith("150"))
        self.assertEnds(ftp)
        self.assertTrue(self.login("one").voidcmd("NOOP").startswith("200"))


if __name__ == "__main__":
    unittest.main()
