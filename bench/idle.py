#!/usr/bin/env python3
"""Opens N idle tunnels through a proxy (SOCKS5 or HTTP CONNECT) to an origin, holds them,
prints the total resident memory of the given processes, then closes everything.

usage: idle.py socks5|connect PROXY_PORT ORIGIN_PORT COUNT PID...
"""
import socket
import struct
import sys
import time


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def tunnel(kind, proxy_port, origin_port):
    s = socket.create_connection(("127.0.0.1", proxy_port), timeout=10)
    if kind == "socks5":
        s.sendall(b"\x05\x01\x00")
        assert s.recv(2) == b"\x05\x00"
        s.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", origin_port))
        reply = b""
        while len(reply) < 10:
            chunk = s.recv(10 - len(reply))
            if not chunk:
                raise OSError("closed")
            reply += chunk
        assert reply[1] == 0
    else:
        s.sendall(b"CONNECT 127.0.0.1:%d HTTP/1.0\r\n\r\n" % origin_port)
        reply = b""
        while b"\n\n" not in reply.replace(b"\r", b""):
            chunk = s.recv(1024)
            if not chunk:
                raise OSError("closed")
            reply += chunk
        assert b" 200 " in reply.split(b"\n")[0]
    return s


def main():
    kind, proxy_port, origin_port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    pids = [int(p) for p in sys.argv[5:]]
    before = rss_kib(pids)
    sockets = []
    try:
        for _ in range(count):
            sockets.append(tunnel(kind, proxy_port, origin_port))
    except Exception as e:  # a proxy that runs out of room: report what it held
        print(f"opened {len(sockets)} of {count} ({e})", file=sys.stderr)
    time.sleep(1)
    after = rss_kib(pids)
    print(f"{after / 1024:.1f} {before / 1024:.1f} {len(sockets)}")
    for s in sockets:
        s.close()


main()
