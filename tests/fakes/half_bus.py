#!/usr/bin/python3
"""A stand-in for a bus that accepts connections and answers half-way or never.

  half_bus.py unix PATH [ANSWER...]
  half_bus.py tcp [ANSWER...]

Listens on the unix socket PATH, or on a port of its own on 127.0.0.1; prints "ready" (tcp:
the port) once it listens. Each thing a peer sends is answered with the next ANSWER (a line end
added); once they are used up, the connection is held without a word more.
"""
import selectors
import socket
import sys

kind = sys.argv[1]
if kind == "unix":
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(sys.argv[2])
    answers = sys.argv[3:]
else:
    listener = socket.socket(socket.AF_INET)
    listener.bind(("127.0.0.1", 0))
    answers = sys.argv[2:]
listener.listen(16)
print(listener.getsockname()[1] if kind == "tcp" else "ready", flush=True)

peers = selectors.DefaultSelector()
peers.register(listener, selectors.EVENT_READ)
left = {}
while True:
    for key, _ in peers.select():
        if key.fileobj is listener:
            peer, _ = listener.accept()
            left[peer] = list(answers)
            peers.register(peer, selectors.EVENT_READ)
        elif not key.fileobj.recv(4096):
            peers.unregister(key.fileobj)
            del left[key.fileobj]
            key.fileobj.close()
        elif left[key.fileobj]:
            key.fileobj.send(left[key.fileobj].pop(0).encode() + b"\r\n")
