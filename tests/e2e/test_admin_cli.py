"""Command-line administration with the real executable, and logins with real FTP clients."""
import ftplib
import os
import subprocess
import tempfile
import time
import unittest

from tarnby import EXE, Server, run


def curl(*args, timeout=20):
    return subprocess.run(["curl", "--silent", "--show-error", "--max-time", "15"] + list(args),
                          capture_output=True, timeout=timeout)


class AdminCliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.tmp.name, "data")
        self.files = os.path.join(self.tmp.name, "files")
        os.makedirs(self.files)
        with open(os.path.join(self.files, "hello.txt"), "w") as f:
            f.write("hello\n")

    def tearDown(self):
        self.tmp.cleanup()

    def cli(self, *args):
        return run("--home", self.home, *args)

    def test_account_from_the_command_line_logs_in_with_curl(self):
        out = self.cli("user", "add", "demo", "--password", "pw", "--dir", self.files,
                       "--perm", "RW---LS-")
        self.assertEqual(out.returncode, 0, out.stderr)
        out = self.cli("user", "add", "reader", "--password", "rd", "--dir", self.files,
                       "--perm", "R----LS-")
        self.assertEqual(out.returncode, 0, out.stderr)
        refused = self.cli("user", "add", "DEMO", "--password", "x", "--dir", self.files)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("User already exists please choose a different account name",
                      refused.stderr)

        with Server(self.home) as server:
            url = "ftp://127.0.0.1:%d/" % server.port
            listing = curl("--user", "demo:pw", url)
            self.assertEqual(listing.returncode, 0, listing.stderr)
            self.assertIn(b"hello.txt", listing.stdout)
            got = curl("--user", "demo:pw", url + "hello.txt")
            self.assertEqual(got.stdout, b"hello\n")

            upload = os.path.join(self.tmp.name, "up.txt")
            with open(upload, "w") as f:
                f.write("up\n")
            sent = curl("--user", "demo:pw", "-T", upload, url)
            self.assertEqual(sent.returncode, 0, sent.stderr)
            self.assertTrue(os.path.exists(os.path.join(self.files, "up.txt")))

            # The account's rights hold: no W, no upload.
            os.remove(os.path.join(self.files, "up.txt"))
            denied = curl("--user", "reader:rd", "-T", upload, url)
            self.assertNotEqual(denied.returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(self.files, "up.txt")))

            wrong = curl("--user", "demo:nope", url)
            self.assertNotEqual(wrong.returncode, 0)
            self.assertEqual(server.stop(), 0)
        self.assertIn("demo (127.0.0.1) has connected", server.output())

    def test_changes_reach_a_running_server(self):
        with Server(self.home) as server:
            started = time.time()
            deadline = started + 10
            self.assertEqual(self.cli("user", "list").stdout, "")
            out = self.cli("user", "add", "late", "--password", "pw", "--dir", self.files)
            self.assertEqual(out.returncode, 0, out.stderr)
            while True:  # the server looks at changed files once a second
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                try:
                    self.assertTrue(ftp.login("late", "pw").startswith("230"))
                    ftp.quit()
                    break
                except ftplib.error_perm:
                    ftp.close()
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.2)

            self.assertEqual(self.cli("ban", "add", "late").returncode, 0)
            while True:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", server.port, timeout=10)
                try:
                    ftp.login("late", "pw")
                    ftp.quit()
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.2)
                except ftplib.error_perm as refused:
                    self.assertEqual(str(refused), "530 Login incorrect.")
                    ftp.close()
                    break
            # A start without any account says how to make one, a second after start.
            time.sleep(max(0.0, started + 1.5 - time.time()))
            self.assertEqual(server.stop(), 0)
            self.assertIn("No account exists yet", server.proc.stderr.read())

    def test_bad_arguments_exit_2(self):
        for args, message in (
                (["user", "add", "x"], "user add needs --password and --dir"),
                (["user", "add", "x", "--password", "p", "--dir", "/", "--perm", "Z"],
                 "invalid --perm Z"),
                (["ban"], "missing command after ban"),
                (["user", "list", "--password", "p"], "user list takes no option --password")):
            with self.subTest(args=args):
                out = self.cli(*args)
                self.assertEqual(out.returncode, 2)
                self.assertTrue(out.stderr.startswith("tarnby-ftp: " + message), out.stderr)
        self.assertFalse(os.path.exists(self.home))

    def test_help_names_the_administration(self):
        out = run("--help")
        self.assertEqual(out.returncode, 0)
        self.assertIn("user add NAME --password P --dir PATH", out.stdout)
        self.assertIn("--bind ADDR", out.stdout)


if __name__ == "__main__":
    unittest.main()
