"""What the simple log says happened, through the real server and its owner: a success line once
the operation has succeeded and only then, a "tried to ..." line with the reason when it failed,
and a line naming the address for every refused login or connection."""
import ftplib
import io
import os
import tempfile
import time
import unittest

import tarnby
from xfer_server import drive

BIG = 64 * 1024 * 1024  # more than the sockets can hold: a download cut short stays short


class ActivityLog(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = os.path.realpath(tmp.name)
        self.data = os.path.join(root, "data")
        self.home = os.path.join(root, "home")
        os.makedirs(os.path.join(self.home, "full"))
        for name, content in (("a.txt", b"a"), ("full/x", b"x")):
            with open(os.path.join(self.home, name), "wb") as f:
                f.write(content)
        with open(os.path.join(self.home, "big.bin"), "wb") as f:
            f.truncate(BIG)
        for name, perm in (("bob", "RWDAMLSK"), ("reader", "R----LS-")):
            made = tarnby.run("--home", self.data, "user", "add", name, "--password", "pw",
                              "--dir", self.home, "--perm", perm)
            self.assertEqual(made.returncode, 0, made.stderr)
        self.server = tarnby.Server(self.data, ["--bind", "127.0.0.1"]).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def log(self):
        path = os.path.join(self.data, "logs", "Tarnby.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8").replace("\r\n", "\n")

    def wait_for(self, text):
        """The log once it holds text (the server writes after the reply has gone)."""
        deadline = time.monotonic() + 10
        while text not in self.log() and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.log()

    def login(self, name="bob"):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.server.port, timeout=10)
        ftp.login(name, "pw")
        self.addCleanup(ftp.close)
        return ftp

    def test_each_outcome_gets_its_line(self):
        ftp = self.login()
        reader = self.login("reader")
        d = drive(self.home) + "\\"
        src = os.path.join(self.data, "up-source")
        with open(src, "wb") as f:
            f.write(b"abc")

        def fails(call):
            def run():
                with self.assertRaises(ftplib.Error):
                    call()
            return run

        def store(name, rest=None):
            with open(src, "rb") as f:
                ftp.storbinary("STOR " + name, f, rest=rest)

        def cut_download():
            conn = ftp.transfercmd("RETR big.bin")
            conn.recv(65536)
            conn.close()
            with self.assertRaises(ftplib.Error):
                ftp.voidresp()

        def download(name):
            ftp.retrbinary("RETR " + name, lambda block: None)

        # (what is done, the line it must give)
        cases = [
            (lambda: ftp.delete("a.txt"), "has deleted: %sa.txt" % d),
            (fails(lambda: ftp.delete("a.txt")), "tried to delete: %sa.txt (no such file)" % d),
            (fails(lambda: reader.delete("big.bin")),
             "tried to delete: %sbig.bin (permission denied)" % d),
            (lambda: ftp.mkd("new"), "has made a directory: %snew" % d),
            (fails(lambda: ftp.mkd("new")), "tried to make a directory: %snew (File exists)" % d),
            (fails(lambda: ftp.rmd("full")),
             "tried to delete the directory: %sfull (Directory not empty)" % d),
            (lambda: ftp.rmd("new"), "has deleted the directory: %snew" % d),
            (lambda: store("up.bin"), "has uploaded: %sup.bin" % d),
            (fails(lambda: store("up.bin", rest=100)),
             "tried to upload: %sup.bin (Restart offset beyond end of file)" % d),
            (fails(lambda: store("nodir/up.bin")), "tried to upload: %snodir\\up.bin (" % d),
            (lambda: download("up.bin"), "has downloaded: %sup.bin" % d),
            (cut_download, "tried to download: %sbig.bin (" % d),
            (fails(lambda: download("missing.bin")), "tried to download: %smissing.bin (" % d),
            (fails(lambda: reader.storbinary("STOR r.bin", io.BytesIO(b"r"))),
             "tried to upload: %sr.bin (permission denied)" % d),
        ]
        for action, line in cases:
            with self.subTest(line=line):
                action()
                self.assertIn(line, self.wait_for(line))
        ftp.quit()
        reader.quit()
        log = self.wait_for("bob (127.0.0.1) has disconnected")
        # Each success once, and none for what failed.
        for line, count in (("has deleted: %sa.txt" % d, 1), ("has uploaded: %sup.bin" % d, 1),
                            ("has downloaded: %sup.bin" % d, 1), ("has downloaded: %sbig" % d, 0),
                            ("has uploaded: %snodir" % d, 0), ("has uploaded: %sr.bin" % d, 0),
                            ("has downloaded: %smissing" % d, 0), ("has deleted: %sbig" % d, 0)):
            self.assertEqual(log.count(line), count, line)
        self.assertTrue(os.path.exists(os.path.join(self.home, "big.bin")))

    def test_refused_logins_and_connections_name_the_address(self):
        cases = [("bob", "wrong", "bob (127.0.0.1) failed to log in: wrong password"),
                 ("mallory", "pw", "mallory (127.0.0.1) failed to log in: unknown user")]
        for name, password, line in cases:
            with self.subTest(line=line):
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.server.port, timeout=10)
                with self.assertRaises(ftplib.error_perm):
                    ftp.login(name, password)
                ftp.close()
                self.assertIn(line, self.wait_for(line))
        banned = tarnby.run("--home", self.data, "ban", "add", "127.0.0.1")
        self.assertEqual(banned.returncode, 0, banned.stderr)
        line = "127.0.0.1 (127.0.0.1) was refused: banned"
        deadline = time.monotonic() + 10
        while line not in self.log() and time.monotonic() < deadline:
            probe = ftplib.FTP()
            try:  # the server reads the ban list within a second
                probe.connect("127.0.0.1", self.server.port, timeout=10)
            except (EOFError, OSError):
                pass
            probe.close()
            time.sleep(0.1)
        self.assertIn(line, self.log())
        # No line without a name: "(date - time)  (127.0.0.1) ..."
        self.assertNotIn(")  (", self.log())


if __name__ == "__main__":
    unittest.main()
