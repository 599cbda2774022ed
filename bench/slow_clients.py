#!/usr/bin/env python3
"""Holds N connections to 127.0.0.1:PORT open, each sending one header byte a
second and never finishing its request; a connection the server closes is
opened again. The connections come from 127.0.3.1, 127.0.3.2, ... (20 each),
as many slow clients would. Runs until killed."""
import socket
import sys
import time

port, count = int(sys.argv[1]), int(sys.argv[2])
HEAD = b"POST /apis/api_gateway.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def connect(i):
    s = socket.socket()
    s.bind(("127.0.3.%d" % (1 + i // 20), 0))
    s.settimeout(2)
    try:
        s.connect(("127.0.0.1", port))
        s.sendall(HEAD)
    except OSError:
        s.close()
        return None
    s.setblocking(False)
    return s


conns = [connect(i) for i in range(count)]
reopened = 0
while True:
    for i, s in enumerate(conns):
        try:
            if s is None:
                raise OSError
            s.send(b"X")
        except OSError:
            if s is not None:
                s.close()
            conns[i] = connect(i)
            reopened += 1
    time.sleep(1)
