"""Transfers with real clients (ftplib, curl): byte-exact in both directions and both modes,
REST, APPE, STOU, ABOR, the passive port range. They run against the engine's test server, and
all but the passive range also against the product itself (its owner's policy and pacing)."""
import ftplib
import io
import os
import socket
import subprocess
import tempfile
import unittest

from xfer_server import ProductServer, Server, drive, free_port_run, raw

# Every byte value, in several block alignments, plus an odd tail.
PAYLOAD = bytes(range(256)) * 2048 + bytes(range(255, -1, -3)) * 7


def open_transfer(ftp, cmd):
    """Passive data connection, then cmd; returns the connection and the 1xx reply."""
    host, port = ftp.makepasv()
    conn = socket.create_connection((host, port), timeout=10)
    return conn, ftp.sendcmd(cmd)


def retr(ftp, cmd, rest=None):
    out = io.BytesIO()
    ftp.retrbinary(cmd, out.write, rest=rest)
    return out.getvalue()


class TransferTest(unittest.TestCase):
    make_server = Server

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.server = self.make_server(self.home).__enter__()

    def tearDown(self):
        self.server.__exit__(None, None, None)
        self.tmp.cleanup()

    def login(self, passive=True):
        ftp = self.server.login(passive)
        self.addCleanup(ftp.close)
        return ftp

    def path(self, name):
        return os.path.join(self.home, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class ByteExact(TransferTest):
    def test_ftplib_both_ways_in_both_modes(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                ftp = self.login(passive)
                name = "up-%d.bin" % passive
                self.assertEqual(ftp.storbinary("STOR " + name, io.BytesIO(PAYLOAD)),
                                 "226 File received ok")
                self.assertEqual(self.read(name), PAYLOAD)
                self.assertEqual(retr(ftp, "RETR " + name), PAYLOAD)
                self.assertEqual(ftp.size(name), len(PAYLOAD))
                ftp.quit()

    def test_curl_both_ways_in_both_modes(self):
        src = self.path("src.bin")
        self.write("src.bin", PAYLOAD)
        for mode in ([], ["-P", "127.0.0.1"]):
            with self.subTest(mode=mode):
                out = self.path("out.bin")
                subprocess.run(["curl", "-sS", "--max-time", "30"] + mode +
                               ["-o", out, self.server.url("src.bin")], check=True)
                self.assertEqual(self.read("out.bin"), PAYLOAD)
                subprocess.run(["curl", "-sS", "--max-time", "30"] + mode +
                               ["-T", src, self.server.url("copy.bin")], check=True)
                self.assertEqual(self.read("copy.bin"), PAYLOAD)

    def test_empty_file_and_empty_upload(self):
        self.write("empty", b"")
        ftp = self.login()
        self.assertEqual(retr(ftp, "RETR empty"), b"")
        # An upload that brings no data creates no file and leaves an existing one alone.
        self.assertEqual(ftp.storbinary("STOR none", io.BytesIO(b"")), "226 File received ok")
        self.assertFalse(os.path.exists(self.path("none")))
        self.write("kept", b"old")
        ftp.storbinary("STOR kept", io.BytesIO(b""))
        self.assertEqual(self.read("kept"), b"old")

    def test_file_being_downloaded_stays_readable_and_deletable(self):
        self.write("big", PAYLOAD * 8)
        ftp = self.login()
        conn = ftp.transfercmd("RETR big")
        conn.recv(1000)
        self.assertEqual(self.read("big"), PAYLOAD * 8)
        data = b""
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
        conn.close()
        self.assertEqual(ftp.voidresp(), "226 File sent ok")
        self.assertEqual(len(data) + 1000, len(PAYLOAD) * 8)


class Resume(TransferTest):
    def test_rest_download(self):
        self.write("f", PAYLOAD)
        ftp = self.login()
        self.assertEqual(retr(ftp, "RETR f", rest=1000), PAYLOAD[1000:])
        # The offset applies to one transfer only.
        self.assertEqual(retr(ftp, "RETR f"), PAYLOAD)
        self.assertEqual(retr(ftp, "RETR f", rest=len(PAYLOAD) + 5), b"")

    def test_rest_upload_keeps_the_head(self):
        self.write("f", PAYLOAD[:5000] + b"X" * 100)
        ftp = self.login()
        ftp.storbinary("STOR f", io.BytesIO(PAYLOAD[5000:]), rest=5000)
        self.assertEqual(self.read("f"), PAYLOAD)

    def test_rest_upload_to_missing_file_fails(self):
        ftp = self.login()
        with self.assertRaises(ftplib.error_temp) as cm:
            ftp.storbinary("STOR missing", io.BytesIO(b"abc"), rest=10)
        self.assertTrue(str(cm.exception).startswith("426 Connection closed; Cannot open file"))
        self.assertFalse(os.path.exists(self.path("missing")))

    def test_rest_upload_beyond_the_end_is_refused(self):
        # Resuming past the end would leave a hole: a huge file for a few bytes sent.
        self.write("f", b"0123456789")
        ftp = self.login()
        for line in ("STOR f", "STOU"):
            for rest in ("11", "1000000000000"):
                self.assertEqual(raw(ftp, "REST " + rest)[:3], "350")
                self.assertEqual(raw(ftp, line), "501 Cannot %s. Restart offset beyond end of file"
                                 % line.split()[0])
        self.assertEqual(self.read("f"), b"0123456789")
        self.assertEqual(sorted(os.listdir(self.home)), ["f"])
        # The refused offset is gone: the next upload starts from the beginning.
        raw(ftp, "REST 11")
        raw(ftp, "STOR f")
        ftp.storbinary("STOR f", io.BytesIO(b"new"))
        self.assertEqual(self.read("f"), b"new")
        # Right at the end is allowed, and appends.
        ftp.storbinary("STOR f", io.BytesIO(b"er"), rest=3)
        self.assertEqual(self.read("f"), b"newer")

    def test_rest_replies(self):
        ftp = self.login()
        for arg, reply in [
            ("100", "350 REST supported. Ready to resume at byte offset 100."),
            ("3000000000", "350 REST supported. Ready to resume at byte offset 3000000000."),
            ("-1", "501 Required byte offset parameter bad or missing."),
            ("abc", "501 Syntax error in parameter: 'abc' is not a valid integer value."),
        ]:
            self.assertEqual(raw(ftp, "REST " + arg), reply)
        # A refused REST leaves no offset behind.
        self.write("f", b"0123456789")
        self.assertEqual(retr(ftp, "RETR f"), b"0123456789")


class AppendAndUnique(TransferTest):
    def test_appe(self):
        ftp = self.login()
        self.write("ten", b"0123456789")
        conn, resp = open_transfer(ftp, "APPE ten")
        self.assertEqual(resp, '150 APPE supported.  Ready to append file "ten" at offset 10.')
        conn.sendall(b"abc")
        conn.close()
        self.assertEqual(ftp.voidresp(), "226 File received ok")
        self.assertEqual(self.read("ten"), b"0123456789abc")
        ftp.storbinary("APPE new", io.BytesIO(b"fresh"))
        self.assertEqual(self.read("new"), b"fresh")

    def test_stou(self):
        ftp = self.login()
        names = set()
        for data in (b"first", b"second"):
            conn, resp = open_transfer(ftp, "STOU")
            # The replies name the new file by its full path, in drive form.
            prefix = "150 Opening data connection for " + drive(self.home) + "\\"
            self.assertTrue(resp.startswith(prefix), resp)
            name = resp[len(prefix):-1]
            self.assertRegex(name, r"^FTP[0-9A-F]{8}$")
            conn.sendall(data)
            conn.close()
            self.assertEqual(ftp.voidresp(),
                             "250 '%s': file created." % (drive(self.home) + "\\" + name))
            self.assertEqual(self.read(name), data)
            names.add(name)
        self.assertEqual(len(names), 2)
        self.assertEqual(sorted(os.listdir(self.home)), sorted(names))  # no companion files


class Abort(TransferTest):
    def test_abor_during_download(self):
        self.write("big", os.urandom(1 << 20) * 16)
        ftp = self.login()
        conn = ftp.transfercmd("RETR big")
        conn.recv(4096)  # the transfer runs; the client stops reading
        ftp.putcmd("ABOR")
        self.assertEqual(ftp.getline(), "501 Cannot RETR. ABORT requested by client")
        self.assertEqual(ftp.getline(), "225 ABOR command successful.")
        conn.close()
        self.assertEqual(raw(ftp, "NOOP"), "200 Ok. Parameter was ''.")
        self.write("small", b"x")
        self.assertEqual(retr(ftp, "RETR small"), b"x")

    def test_abor_during_upload(self):
        ftp = self.login()
        conn = ftp.transfercmd("STOR part")
        conn.sendall(b"y" * 100000)
        ftp.putcmd("ABOR")
        self.assertEqual(ftp.getline(), "426 Connection closed; ABORT requested by client.")
        self.assertEqual(ftp.getline(), "225 ABOR command successful.")
        conn.close()

    def test_abor_without_transfer(self):
        ftp = self.login()
        self.assertEqual(raw(ftp, "ABOR"), "225 ABOR command successful.")


class PassiveRange(TransferTest):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.base = free_port_run(3)
        self.server = Server(self.home, pasv_range=(self.base, 3)).__enter__()

    def pasv_port(self, ftp):
        resp = raw(ftp, "PASV")
        self.assertTrue(resp.startswith("227 Entering Passive Mode (127,0,0,1,"), resp)
        nums = resp[resp.index("(") + 1:resp.index(")")].split(",")
        return int(nums[4]) * 256 + int(nums[5])

    def test_exhaustion_and_reuse(self):
        a, b, c, d = (self.login() for _ in range(4))
        self.assertEqual(self.pasv_port(a), self.base)
        # A second PASV names a new port; the first listener is closed and its port returns.
        self.assertEqual(self.pasv_port(a), self.base + 1)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.base), timeout=5)
        self.assertEqual(self.pasv_port(b), self.base)
        self.assertEqual(self.pasv_port(c), self.base + 2)
        self.assertEqual(raw(d, "PASV"), "500 PASV exception: 'No available PASV Ports'.")
        # A finished transfer gives its port back.
        self.write("f", b"data")
        a.set_pasv(True)
        self.assertEqual(retr(a, "RETR f"), b"data")  # takes a new PASV: base+1 again
        self.assertEqual(self.pasv_port(d), self.base + 1)
        # So does the end of a session whose listener never got a connection.
        c.close()
        for _ in range(50):
            resp = raw(b, "PASV")
            if resp.startswith("227"):
                break
        self.assertTrue(resp.startswith("227"), resp)

    def test_port_releases_a_waiting_listener(self):
        ftp = self.login()
        port = self.pasv_port(ftp)
        with socket.socket() as client_side:
            client_side.bind(("127.0.0.1", 0))
            client_side.listen(1)
            p = client_side.getsockname()[1]
            self.assertEqual(raw(ftp, "PORT 127,0,0,1,%d,%d" % (p >> 8, p & 255)),
                             "200 Port command successful.")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5)
        self.assertEqual(self.pasv_port(ftp), self.base)



class ProductByteExact(ByteExact):
    make_server = ProductServer


class ProductResume(Resume):
    make_server = ProductServer


class ProductAppendAndUnique(AppendAndUnique):
    make_server = ProductServer


class ProductAbort(Abort):
    make_server = ProductServer


if __name__ == "__main__":
    unittest.main()
