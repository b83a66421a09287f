"""Several writers of users.dat at once: a running server whose clients download in a loop (each
download counts into the account's "totaldown"), and command-line administration in parallel
(adding, deleting and changing passwords of accounts). Afterwards every change is there: no
account lost or brought back, no password reverted, no kilobyte of the download counter lost."""
import configparser
import ftplib
import io
import os
import tempfile
import threading
import time
import unittest

import tarnby

FILLERS = 600  # a users.dat of some size, so that every write takes a while
FILE_KB = 64


def users(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    return parser


class ConcurrentWriters(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = os.path.realpath(tmp.name)
        self.data = os.path.join(root, "data")
        self.files = os.path.join(root, "files")
        os.makedirs(self.files)
        with open(os.path.join(self.files, "f.bin"), "wb") as f:
            f.write(b"d" * (FILE_KB * 1024))
        made = tarnby.run("--home", self.data, "user", "add", "dl", "--password", "pw", "--dir",
                          self.files, "--perm", "R----LS-")
        self.assertEqual(made.returncode, 0, made.stderr)
        drive = "C:" + self.files.replace("/", "\\") + "\\"
        with open(os.path.join(self.data, "users.dat"), "a", newline="") as f:
            for i in range(FILLERS):
                f.write("\r\n[filler%d]\r\npassword=old%d\r\nenable=Yes\r\nhomedir=%s\r\n"
                        "homedirperm=R----LS-\r\nicon=3\r\n" % (i, i, drive))

    def cli(self, *args):
        done = tarnby.run("--home", self.data, *args)
        return done.returncode, done.stderr

    def test_no_update_is_lost(self):
        failures = []
        downloads = [0, 0]
        stop = threading.Event()

        def download(slot):
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", server.port, timeout=20)
            ftp.login("dl", "pw")
            while not stop.is_set():
                got = io.BytesIO()
                ftp.retrbinary("RETR f.bin", got.write)
                if len(got.getvalue()) != FILE_KB * 1024:
                    failures.append("short download")
                downloads[slot] += 1
            ftp.quit()

        def loop(commands):
            for args in commands:
                code, err = self.cli(*args)
                if code != 0:
                    failures.append("%s: %s" % (" ".join(args), err.strip()))

        added = ["a%d" % i for i in range(40)] + ["b%d" % i for i in range(40)]
        deleted = ["filler%d" % i for i in range(0, 60, 2)]
        changed = ["filler%d" % i for i in range(1, 61, 2)]
        loops = [
            [("user", "add", n, "--password", "p" + n, "--dir", self.files) for n in added[:40]],
            [("user", "add", n, "--password", "p" + n, "--dir", self.files) for n in added[40:]],
            [("user", "delete", n) for n in deleted],
            [("user", "passwd", n, "new" + n) for n in changed],
        ]
        with tarnby.Server(self.data, ["--bind", "127.0.0.1"]) as server:
            downloaders = [threading.Thread(target=download, args=(i,)) for i in range(2)]
            for t in downloaders:
                t.start()
            time.sleep(0.3)
            writers = [threading.Thread(target=loop, args=(c,)) for c in loops]
            for t in writers:
                t.start()
            for t in writers:
                t.join()
            stop.set()
            for t in downloaders:
                t.join()
            self.assertEqual(failures, [])

            # The running server follows: a changed password logs in, the old one does not.
            time.sleep(1.5)
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", server.port, timeout=20)
            self.addCleanup(ftp.close)
            with self.assertRaises(ftplib.error_perm):
                ftp.login("filler1", "old1")
            ftp.connect("127.0.0.1", server.port, timeout=20)
            ftp.login("filler1", "newfiller1")
            self.assertEqual(server.stop(), 0)

        table = users(os.path.join(self.data, "users.dat"))
        names = set(table.sections())
        self.assertEqual([n for n in added if n not in names], [], "accounts lost")
        self.assertEqual([n for n in deleted if n in names], [], "deleted accounts back")
        reverted = [n for n in changed if table[n].get("password") != "new" + n]
        self.assertEqual(reverted, [], "passwords reverted")
        self.assertEqual(len(names), 1 + FILLERS + len(added) - len(deleted))
        self.assertGreater(sum(downloads), 0)
        self.assertEqual(table["dl"].get("totaldown"), str(FILE_KB * sum(downloads)),
                         "download counter")


if __name__ == "__main__":
    unittest.main()
