#!/usr/bin/python3
"""An RLOGIN server side after RFC 1282, on an ephemeral loopback port.

Prints "PORT <n>" first. For every connection, one after the other: reads the
client's hand-shake (an empty string, the client user name, the server user
name and the terminal type/speed, each ended by a zero byte) and prints
"HANDSHAKE <hex of those bytes>", then answers with the zero byte that
accepts it, in the same send as "WELCOME\\r\\n" (so a client that drops more
than that one byte is caught). Every later chunk is printed as "RX <hex>"
and answered with "RX <hex>\\r\\n"; a chunk holding byte 4 (Ctrl-D) ends the
connection. "CLOSED" is printed when a connection ends.

--hangup   close each connection right after the hand-shake answer
--ask-cursor  send a cursor position request (ESC [ 6 n) after WELCOME
"""
import socket
import sys

hangup = "--hangup" in sys.argv
ask_cursor = "--ask-cursor" in sys.argv


def say(*words):
    print(*words, flush=True)


def read_handshake(conn):
    got = b""
    while got.count(b"\0") < 4:
        data = conn.recv(1)
        if not data:
            return None
        got += data
    return got


ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
ls.bind(("127.0.0.1", 0))
ls.listen(4)
say("PORT", ls.getsockname()[1])
while True:
    conn, _ = ls.accept()
    conn.settimeout(30)
    try:
        hello = read_handshake(conn)
        if hello is None:
            say("SHORT")
            continue
        say("HANDSHAKE", hello.hex())
        if not hello.startswith(b"\0"):
            say("BAD first field not empty")
            continue
        greeting = b"\0WELCOME\r\n"
        if ask_cursor:
            greeting += b"\x1b[6n"
        conn.sendall(greeting)
        if hangup:
            continue
        while True:
            data = conn.recv(4096)
            if not data:
                break
            say("RX", data.hex())
            conn.sendall(b"RX " + data.hex().encode() + b"\r\n")
            if b"\x04" in data:
                break
    except OSError as e:
        say("ERROR", e)
    finally:
        conn.close()
        say("CLOSED")
