"""The headless executable: arguments, greeting, refused login, clean end on signals."""
import ftplib
import signal
import subprocess
import tempfile
import unittest

from tarnby import EXE, Server


class CommandLineTest(unittest.TestCase):
    def test_help_prints_usage(self):
        out = subprocess.run([EXE, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(out.returncode, 0)
        self.assertIn("--headless", out.stdout)

    def test_bad_arguments_exit_2(self):
        for args in (["--port", "x"], ["--port", "70000"], ["--home"], ["--bogus"]):
            with self.subTest(args=args):
                out = subprocess.run([EXE] + args, capture_output=True, text=True, timeout=10)
                self.assertEqual(out.returncode, 2)
                self.assertTrue(out.stderr.strip())


class HeadlessServerTest(unittest.TestCase):
    def test_session_with_ftplib_and_clean_stop(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig), tempfile.TemporaryDirectory() as home, \
                    Server(home) as server:
                ftp = ftplib.FTP()
                welcome = ftp.connect("127.0.0.1", server.port, timeout=10)
                self.assertTrue(welcome.startswith("220"))
                self.assertEqual(ftp.sendcmd("NOOP hello"), "200 Ok. Parameter was 'hello'.")
                with self.assertRaises(ftplib.error_perm) as refused:
                    ftp.login("nobody", "secret")
                self.assertEqual(str(refused.exception), "530 Login incorrect.")
                with self.assertRaises(ftplib.error_perm) as pwd:
                    ftp.sendcmd("PWD")
                self.assertEqual(str(pwd.exception), "530 Please login with USER and PASS.")
                self.assertEqual(ftp.quit(), "221 Goodbye.")
                self.assertEqual(server.stop(sig), 0)


if __name__ == "__main__":
    unittest.main()
