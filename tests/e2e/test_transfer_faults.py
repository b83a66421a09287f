"""Bad input and faults during transfers: each ends in a clear reply, the session and the
server go on, and nothing leaks (file descriptors, passive ports)."""
import ftplib
import io
import os
import shutil
import socket
import tempfile
import time
import unittest

from test_transfers import TransferTest, open_transfer
from xfer_server import EXE, Server, drive, free_port_run, raw


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening_on(ports):
    """How many sockets listen on these ports (the server keeps a passive port listening
    between transfers, one descriptor each)."""
    count = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[3] == "0A" and int(fields[1].split(":")[1], 16) in ports:
                count += 1
    return count


def port_cmd(port):
    return "PORT 127,0,0,1,%d,%d" % (port >> 8, port & 255)


class Faults(TransferTest):
    def test_port_must_name_the_client(self):
        ftp = self.login()
        for arg in ("10,0,0,1,4,1", "127,0,0,2,4,1", "127,0,0,1,4,256", "127,0,0,1,4,1x", ""):
            self.assertEqual(raw(ftp, "PORT " + arg), "501 Invalid PORT command.", arg)

    def test_port_that_refuses(self):
        self.write("f", b"data")
        ftp = self.login()
        self.assertEqual(raw(ftp, port_cmd(closed_port())), "200 Port command successful.")
        self.assertEqual(raw(ftp, "RETR f"), "150 Opening data connection for f.")
        self.assertEqual(ftp.getline(), "501 Cannot RETR. Client data socket connection error: 10061")
        self.assertEqual(raw(ftp, port_cmd(closed_port())), "200 Port command successful.")
        self.assertEqual(raw(ftp, "STOR g"), "150 Opening data connection for g.")
        self.assertEqual(ftp.getline(),
                         "426 Connection closed; Client data socket connection error: 10061.")
        self.assertFalse(os.path.exists(self.path("g")))

    def test_retr_before_port_or_pasv_still_gets_its_end_reply(self):
        self.write("f", b"data")
        ftp = self.login()
        self.assertEqual(raw(ftp, "RETR f"), "150 Opening data connection for f.")
        self.assertEqual(ftp.getline(),
                         "501 Cannot RETR. No data connection: send PORT or PASV first")
        self.assertEqual(raw(ftp, "LIST"),
                         "451 Failed: No data connection: send PORT or PASV first.")

    def test_what_cannot_be_opened(self):
        os.mkdir(self.path("dir"))
        os.mkfifo(self.path("fifo"))
        ftp = self.login()
        d = drive(self.home) + "\\"
        for name, reason in [("missing", "No such file or directory"),
                             ("dir", "Is a directory"),
                             ("fifo", "Invalid argument")]:
            conn, resp = open_transfer(ftp, "RETR " + name)
            self.assertEqual(resp, "150 Opening data connection for %s." % name)
            self.assertEqual(conn.recv(10), b"")
            conn.close()
            self.assertEqual(ftp.getline(),
                             '501 Cannot RETR. Cannot open file "%s%s": %s' % (d, name, reason))
        conn, resp = open_transfer(ftp, "STOR dir")
        conn.sendall(b"x")
        conn.close()
        self.assertEqual(ftp.getline(),
                         '426 Connection closed; Cannot open file "%sdir": Is a directory.' % d)

    def test_file_deleted_between_150_and_the_connection(self):
        self.write("f", b"data")
        ftp = self.login()
        host, port = ftp.makepasv()
        self.assertEqual(raw(ftp, "RETR f"), "150 Opening data connection for f.")
        os.remove(self.path("f"))
        with socket.create_connection((host, port)) as conn:
            self.assertEqual(conn.recv(10), b"")
        self.assertTrue(ftp.getline().startswith("501 Cannot RETR. Cannot open file"))

    def test_data_connection_that_never_comes(self):
        self.write("f", b"data")
        ftp = self.login()
        host, port = ftp.makepasv()
        self.assertEqual(raw(ftp, "RETR f"), "150 Opening data connection for f.")
        # One transfer at a time; ABOR ends the pending one and keeps the listener.
        self.assertEqual(raw(ftp, "RETR f"), "501 Cannot RETR. Transfer in progress")
        ftp.putcmd("ABOR")
        self.assertEqual(ftp.getline(), "501 Cannot RETR. ABORT requested by client")
        self.assertEqual(ftp.getline(), "225 ABOR command successful.")
        with socket.create_connection((host, port)) as conn:
            self.assertEqual(raw(ftp, "RETR f"), "150 Opening data connection for f.")
            self.assertEqual(conn.recv(10), b"data")
            # Hanging up once every byte is in is a complete transfer.
        self.assertEqual(ftp.getline(), "226 File sent ok")

    def test_client_that_vanishes_mid_transfer(self):
        self.write("big", os.urandom(1 << 22))
        for drop_control in (True, False):
            ftp = self.login()
            conn = ftp.transfercmd("RETR big")
            conn.recv(1000)
            if drop_control:
                ftp.sock.close()
                conn.close()
            else:
                conn.close()
                self.assertEqual(ftp.getline()[:17], "501 Cannot RETR. ")
            up = self.login()
            conn = up.transfercmd("STOR part")
            conn.sendall(b"z" * 50000)
            if drop_control:
                up.sock.close()
            conn.close()
            time.sleep(0.1)
        self.assertTrue(self.server.alive())
        self.assertEqual(raw(self.login(), "NOOP"), "200 Ok. Parameter was ''.")

    def test_one_writer_per_file(self):
        first, second = self.login(), self.login()
        a, _ = open_transfer(first, "STOR shared")
        a.sendall(b"A" * 3000)
        time.sleep(0.1)  # the file is open for writing now
        b, _ = open_transfer(second, "STOR shared")
        b.sendall(b"B" * 10)
        b.close()
        self.assertEqual(second.getline(),
                         '426 Connection closed; File "%s" is being written by another '
                         'session.' % (drive(self.home) + "\\shared"))
        a.sendall(b"A" * 10)
        a.close()
        self.assertEqual(first.getline(), "226 File received ok")
        self.assertEqual(self.read("shared"), b"A" * 3010)
        # The file is free again afterwards.
        second.storbinary("STOR shared", io.BytesIO(b"C"))
        self.assertEqual(self.read("shared"), b"C")

    def test_transfer_command_during_an_upload(self):
        ftp = self.login()
        conn, _ = open_transfer(ftp, "STOR up")
        self.assertEqual(raw(ftp, "LIST"), "501 Cannot LIST. Transfer in progress")
        self.assertEqual(raw(ftp, "NOOP"), "200 Ok. Parameter was ''.")
        conn.sendall(b"done")
        conn.close()
        # Another command in between does not swallow the upload's end reply.
        self.assertEqual(ftp.getline(), "226 File received ok")
        self.assertEqual(self.read("up"), b"done")


class WithoutWritePermission(unittest.TestCase):
    """An upload into a directory the server may not write to (the server runs as an
    unprivileged user when the tests run as root, where permission bits do not apply)."""

    def test_upload_refused_by_the_file_system(self):
        home = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o777)
        os.mkdir(os.path.join(home, "ro"), 0o555)
        os.chmod(os.path.join(home, "ro"), 0o555)
        user, exe = None, None
        if os.geteuid() == 0:
            # The build folder may be out of the unprivileged user's reach: run a copy.
            bindir = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, bindir, True)
            os.chmod(bindir, 0o755)
            exe = shutil.copy(EXE, os.path.join(bindir, "server"))
            os.chmod(exe, 0o755)
            user = 65534
        with Server(home, user=user, exe=exe) as server:
            ftp = server.login()
            self.addCleanup(ftp.close)
            conn, _ = open_transfer(ftp, "STOR ro/x")
            conn.sendall(b"x")
            conn.close()
            self.assertEqual(ftp.getline(),
                             '426 Connection closed; Cannot open file "%s": Permission denied.'
                             % drive(os.path.join(home, "ro", "x")).replace("/", "\\"))
            self.assertEqual(raw(ftp, "MKD ro/sub"),
                             "550 '%s': can't create directory." % drive(home + "/ro/sub"))


class NoLeaks(unittest.TestCase):
    def test_aborted_transfers_leave_fds_and_ports_as_they_were(self):
        home = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, home, True)
        with open(os.path.join(home, "big"), "wb") as f:
            f.write(os.urandom(1 << 21))
        base = free_port_run(2)
        with Server(home, pasv_range=(base, 2)) as server:
            def session():
                ftp = server.login()
                ftp.encoding = "latin-1"
                return ftp

            warm = session()
            warm.quit()
            time.sleep(0.2)
            ports = (base, base + 1)
            # Kept passive listeners come and go with the transfers; everything else must
            # be as it was.
            def fds():
                return server.fd_count() - listening_on(ports)

            before = fds()
            for i in range(300):
                ftp = session()
                kind = i % 6
                if kind == 0:  # ABOR during a download
                    conn = ftp.transfercmd("RETR big")
                    conn.recv(100)
                    ftp.putcmd("ABOR")
                    ftp.getline()
                    ftp.getline()
                    conn.close()
                elif kind == 1:  # client drops everything mid-download
                    conn = ftp.transfercmd("RETR big")
                    conn.recv(100)
                    conn.close()
                elif kind == 2:  # PASV nobody connects to, then the session ends
                    raw(ftp, "PASV")
                    raw(ftp, "RETR big")
                elif kind == 3:  # refused active connection
                    raw(ftp, port_cmd(closed_port()))
                    raw(ftp, "RETR big")
                    ftp.getline()
                elif kind == 4:  # upload cut off with the control connection
                    conn = ftp.transfercmd("STOR cut")
                    conn.sendall(b"q" * 5000)
                    conn.close()
                else:  # two PASV in a row, the second used
                    raw(ftp, "PASV")
                    self.assertEqual(len(list(ftp.nlst())) > 0, True)
                ftp.sock.close()
                ftp.file.close()
            ok = False
            for _ in range(100):  # the server closes the last sessions on its own time
                if fds() == before:
                    ok = True
                    break
                time.sleep(0.05)
            self.assertTrue(ok, "fds before %d, after %d" % (before, fds()))
            # Both range ports are free again.
            a, b = session(), session()
            self.assertTrue(raw(a, "PASV").startswith("227"))
            self.assertTrue(raw(b, "PASV").startswith("227"))
            a.close()
            b.close()


if __name__ == "__main__":
    unittest.main()
