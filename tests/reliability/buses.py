"""Session buses that misbehave, for the real program's start-up and quit.

``SilentBus(path)`` is a socket that accepts every connection and never says
a word; ``SilentBus(path, authenticate=True)`` goes through D-Bus's
authentication (EXTERNAL, and fd passing where asked) and then says nothing
more, so a client waits for the bus's answer to its Hello. Each serves from
threads of this process until ``close()``; what a client sends is read and
dropped; ``waiting()`` counts the clients that are still connected, still
waiting for the bus.
"""

import os
import socket
import threading

GUID = "0123456789abcdef0123456789abcdef"


class SilentBus:
    def __init__(self, path, authenticate=False):
        self.path = path
        self.authenticate = authenticate
        self.connections = []
        self.clients = 0
        self.gone = 0
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def address(self):
        return "unix:path=" + self.path

    def _accept(self):
        while not self.closed:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)
            self.clients += 1
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        try:
            if self.authenticate:
                self._authenticate(connection)
            while connection.recv(4096):
                pass
        except OSError:
            pass
        self.gone += 1

    def waiting(self):
        return self.clients - self.gone

    @staticmethod
    def _authenticate(connection):
        """The server's side of the line-based exchange, up to the client's BEGIN."""
        pending = b""
        while True:
            data = connection.recv(4096)
            if not data:
                return
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                words = line.lstrip(b"\0").split()
                if not words:
                    continue
                if words[0] == b"AUTH":
                    if len(words) == 1 or words[1] != b"EXTERNAL":
                        connection.sendall(b"REJECTED EXTERNAL\r\n")
                    elif len(words) == 2:
                        connection.sendall(b"DATA\r\n")
                    else:
                        connection.sendall(b"OK " + GUID.encode() + b"\r\n")
                elif words[0] == b"DATA":
                    connection.sendall(b"OK " + GUID.encode() + b"\r\n")
                elif words[0] == b"NEGOTIATE_UNIX_FD":
                    connection.sendall(b"AGREE_UNIX_FD\r\n")
                elif words[0] == b"BEGIN":
                    return
                else:
                    connection.sendall(b"ERROR\r\n")

    def close(self):
        self.closed = True
        self.listener.close()
        for connection in self.connections:
            try:
                connection.close()
            except OSError:
                pass
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass
