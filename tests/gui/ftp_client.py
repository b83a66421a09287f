"""A real FTP client for the window tests (Python's ftplib).

    ftp_client.py get PORT USER PASSWORD REMOTE LOCAL   download REMOTE into LOCAL, print "done"
    ftp_client.py stay PORT USER PASSWORD               log in, print the reply, stay until stdin ends
    ftp_client.py watch PORT USER PASSWORD              log in, print the reply, then send each
                                                        stdin line as a command and print every
                                                        line the server sends ("closed" at its end)
"""
import ftplib
import sys
import threading


def watch(ftp):
    def reader():
        while True:
            try:
                line = ftp.file.readline()
            except OSError:
                line = ""
            if not line:
                print("closed", flush=True)
                return
            print(line.rstrip("\r\n"), flush=True)

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    for line in sys.stdin:
        try:
            ftp.putline(line.rstrip("\n"))
        except OSError:
            break
    try:
        ftp.putline("QUIT")
    except OSError:
        pass
    thread.join(30)


def main():
    mode, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    ftp = ftplib.FTP()
    if mode == "get":
        ftp.connect("127.0.0.1", port, timeout=60)
        ftp.login(user, password)
        with open(sys.argv[6], "wb") as out:
            ftp.retrbinary("RETR " + sys.argv[5], out.write, blocksize=65536)
        ftp.quit()
        print("done", flush=True)
        return
    try:
        ftp.connect("127.0.0.1", port, timeout=60)
        reply = ftp.login(user, password)
    except (ftplib.Error, EOFError, OSError) as refused:
        reply = str(refused) or "closed"
    print(reply.replace("\n", " | "), flush=True)
    if mode == "watch":
        if reply.startswith("230"):
            watch(ftp)
        return
    sys.stdin.readline()
    try:
        ftp.quit()
    except (ftplib.Error, OSError, EOFError):
        pass


if __name__ == "__main__":
    main()
