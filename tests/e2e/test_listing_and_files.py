"""Listings and the file commands against the engine's test server: the LIST line format with
a fixture whose modes and times are set, NLST, and the replies of the file commands."""
import datetime
import io
import os
import time
import unittest

from test_transfers import TransferTest
from xfer_server import drive, raw


def local_time(*fields):
    return time.mktime(datetime.datetime(*fields).timetuple())


class Listing(TransferTest):
    def setUp(self):
        super().setUp()
        year = datetime.date.today().year
        self.year = year
        fixture = [
            ("a.exe", 1234, 0o444, (year, 3, 7, 14, 5, 0)),
            ("old.txt", 10, 0o644, (2019, 6, 1, 8, 30, 0)),
            ("run.BAT", 0, 0o644, (year, 1, 2, 3, 4, 0)),
            (".hidden", 1, 0o644, (year, 1, 2, 3, 4, 0)),
            ("sp ace.txt", 2, 0o644, (year, 1, 2, 3, 4, 0)),
        ]
        for name, size, mode, when in fixture:
            self.write(name, b"x" * size)
            os.chmod(self.path(name), mode)
            os.utime(self.path(name), (local_time(*when), local_time(*when)))
        os.mkdir(self.path("sub"))
        os.utime(self.path("sub"), (local_time(2020, 12, 31, 23, 59), local_time(2020, 12, 31, 23, 59)))
        # Bytes that are not UTF-8, and a backslash: listed as the file system has them.
        open(os.path.join(os.fsencode(self.home), b"caf\xe9"), "wb").close()
        open(self.path("back\\slash"), "wb").close()

    def lines(self, ftp, cmd):
        out = []
        ftp.retrlines(cmd, out.append)
        return out

    def test_list_lines(self):
        ftp = self.login()
        lines = self.lines(ftp, "LIST")
        by_name = {line[54:]: line for line in lines}
        y = self.year
        self.assertEqual(by_name["a.exe"],
                         "-r-xr-xr-x   1 ftp      ftp         1234 Mar 07 14:05 a.exe")
        self.assertEqual(by_name["old.txt"],
                         "-rw-rw-rw-   1 ftp      ftp           10 Jun 01  2019 old.txt")
        self.assertEqual(by_name["run.BAT"],
                         "-rwxrwxrwx   1 ftp      ftp            0 Jan 02 03:04 run.BAT")
        self.assertTrue(by_name["sub"].startswith("drw-rw-rw-   1 ftp      ftp  "))
        self.assertTrue(by_name["sub"].endswith(" Dec 31  2020 sub"))
        self.assertEqual(by_name["sp ace.txt"][:10], "-rw-rw-rw-")
        self.assertIn("caf\xe9", by_name)
        self.assertIn("back\\slash", by_name)
        self.assertIn(".", by_name)
        self.assertIn("..", by_name)
        self.assertNotIn(".hidden", by_name)
        self.assertEqual(len(lines), 9)
        self.assertGreater(y, 2020)

    def test_nlst_lists_everything_and_arguments_are_ignored(self):
        ftp = self.login()
        names = self.lines(ftp, "NLST")
        self.assertEqual(sorted(names), sorted([".", "..", "a.exe", "old.txt", "run.BAT",
                                                ".hidden", "sp ace.txt", "sub", "caf\xe9",
                                                "back\\slash"]))
        self.assertEqual(sorted(self.lines(ftp, "NLST sub")), sorted(names))
        self.assertEqual(len(self.lines(ftp, "LIST -la /elsewhere")), 9)

    def test_empty_directory_and_unreadable_directory(self):
        ftp = self.login()
        os.mkdir(self.path("empty"))
        ftp.cwd("empty")
        # "." and ".." are there, so NLST of an empty directory is not empty; a LIST of it
        # leaves only those.
        self.assertEqual(sorted(self.lines(ftp, "NLST")), [".", ".."])
        os.rmdir(self.path("empty"))
        self.assertEqual(raw(ftp, "PASV")[:3], "227")
        resp = raw(ftp, "LIST")
        self.assertTrue(resp.startswith("451 Failed: Cannot open directory " +
                                        drive(self.path("empty"))), resp)

    def test_names_with_special_bytes_can_be_fetched(self):
        ftp = self.login()
        self.write("sp ace.txt", b"spaced")
        os.chmod(self.path("sp ace.txt"), 0o644)
        out = io.BytesIO()
        ftp.retrbinary("RETR sp ace.txt", out.write)
        self.assertEqual(out.getvalue(), b"spaced")
        with open(os.path.join(os.fsencode(self.home), b"caf\xe9"), "wb") as f:
            f.write(b"accent")
        out = io.BytesIO()
        ftp.retrbinary("RETR caf\xe9", out.write)
        self.assertEqual(out.getvalue(), b"accent")
        # A backslash is the path separator of the protocol's paths: that name is out of reach.
        resp = raw(ftp, "SIZE back\\slash")
        self.assertEqual(resp, "550 Command failed: File not found.")


class FileCommands(TransferTest):
    def test_reply_table(self):
        ftp = self.login()
        self.write("a.txt", b"12345")
        self.write("taken.txt", b"t")
        os.mkdir(self.path("dir"))
        os.mkdir(self.path("full"))
        self.write("full/x", b"")
        when = 1709820301  # 2024-03-07 14:05:01 UTC
        os.utime(self.path("a.txt"), (when, when))
        with open(self.path("huge"), "wb") as f:
            f.truncate(3000000000)
        d = drive(self.home) + "\\"
        cases = [
            ("DELE", "501 Syntax error in parameter."),
            ("DELE missing", "550 '%smissing': no such file or directory." % d),
            ("DELE dir", "550 '%sdir': no such file or directory." % d),
            ("RNTO b.txt", "550 '': no such file or directory."),
            ("RNFR", "501 Syntax error is parameter."),
            ("RNFR missing", "550 '%smissing': no such file or directory." % d),
            ("RNFR a.txt", "350 File exists, ready for destination name."),
            ("NOOP", "200 Ok. Parameter was ''."),
            ("RNTO b.txt", "250 File '%sa.txt' renamed to '%sb.txt'." % (d, d)),
            ("RNTO c.txt", "550 '': no such file or directory."),
            ("RNFR b.txt", "350 File exists, ready for destination name."),
            ("RNTO taken.txt", "553 '%staken.txt': file already exists." % d),
            ("RNFR b.txt", "350 File exists, ready for destination name."),
            ("RNTO dir", "553 '%sdir': file already exists." % d),
            ("RNFR b.txt", "350 File exists, ready for destination name."),
            ("RNTO", "501 Syntax error in parameter."),
            # Directories rename like files, never onto an entry or into themselves.
            ("RNFR full", "350 File exists, ready for destination name."),
            ("RNTO dir", "553 '%sdir': file already exists." % d),
            ("RNFR full", "350 File exists, ready for destination name."),
            ("RNTO full/inside", "450 File '%sfull' can't be renamed." % d),
            ("RNFR full", "350 File exists, ready for destination name."),
            ("RNTO moved", "250 File '%sfull' renamed to '%smoved'." % (d, d)),
            ("RNFR moved", "350 File exists, ready for destination name."),
            ("RNTO full", "250 File '%smoved' renamed to '%sfull'." % (d, d)),
            ("MKD", "501 Syntax error in parameter."),
            ("MKD new", "257 '%snew': directory created." % d),
            ("XMKD new", "550 '%snew': can't create directory." % d),
            ("MKD taken.txt", "550 '%staken.txt': file or directory already exists." % d),
            ("MKD no/deeper", "550 '%sno\\deeper': can't create directory." % d),
            ("RMD", "501 Syntax error in parameter."),
            ("RMD full", "550 '%sfull': can't remove directory." % d),
            ("RMD taken.txt", "550 '%staken.txt': can't remove directory." % d),
            ("RMD nothing", "550 '%snothing': no such directory." % d),
            ("XRMD new", "250 '%snew': directory removed." % d),
            ("SIZE", "501 Syntax error in parameter."),
            ("SIZE b.txt", "213 5"),
            ("SIZE huge", "213 3000000000"),
            ("SIZE dir", "550 Command failed: File not found."),
            ("SIZE missing", "550 Command failed: File not found."),
            ("MDTM", "501 Syntax error in MDTM parameter."),
            ("MDTM b.txt", "213 20240307140500.000"),
            ("MDTM dir", "550 '%sdir': no such file or directory." % d),
            # The "." for reading a directory's time is not part of the path the reply names.
            ("MDTM dir/", "550 '%sdir\\': no such file or directory." % d),
            ("MDTM dir/..", "550 '%s': no such file or directory." % d),
            ("MDTM /C:%s/b.txt" % self.home, "213 20240307140500.000"),
            ("DELE b.txt", "250 File '%sb.txt' deleted." % d),
            ("TYPE I", "200 Type set to I."),
            ("TYPE a n", "200 Type set to a n."),
            ("TYPE L 8", "500 'TYPE L 8': command not understood."),
            ("MODE", "501 Missing argument for MODE"),
            ("MODE S", "200 MODE Ok"),
            ("MODE s", "200 MODE Ok"),
            ("MODE S ", "502 MODE other than S not supported"),
            ("MODE B", "502 MODE other than S not supported"),
            ("STRU F", "200 Ok. STRU parameter 'F' ignored."),
            ("SYST", "215 UNIX Type: L8 Internet Component Suite"),
            ("FEAT", "211-Extensions supported:\n  SIZE\n  MDTM\n211 END"),
            ("NOOP hello", "200 Ok. Parameter was 'hello'."),
        ]
        for line, reply in cases:
            self.assertEqual(raw(ftp, line), reply, line)
        self.assertFalse(os.path.exists(self.path("b.txt")))
        self.assertEqual(self.read("taken.txt"), b"t")

    def test_before_login(self):
        ftp = self.server.login()
        self.addCleanup(ftp.close)
        raw(ftp, "USER nobody")
        for line, reply in [
            ("FEAT", "530 Please login with USER and PASS."),
            ("MDTM x", "530 Please login with USER and PASS."),
            ("SIZE x", "530 Please login with USER and PASS."),
            ("LIST", "530 Please login with USER and PASS."),
            ("PASV", "530 Please login with USER and PASS."),
            ("STRU F", "200 Ok. STRU parameter 'F' ignored."),
            ("ABOR", "225 ABOR command successful."),
        ]:
            self.assertEqual(raw(ftp, line), reply, line)


if __name__ == "__main__":
    unittest.main()
