#!/usr/bin/env python3
"""A VXI-11 gateway of another maker, scripted: a portmapper and a core channel on free ports of the
given loopback address, a few canned replies, no registers (device_docmd is not supported) and a
maxRecvSize of 16 bytes, so that longer messages come in pieces. It writes "ready PORT" once it
listens (PORT: its portmapper's), then one line per device_write ("write LENGTH END") and ends when
its standard input closes."""

import select
import socket
import struct
import sys

CORE, VERSION = 0x0607AF, 1
PORTMAPPER = 100000
MAX_RECV_SIZE = 16
# A module of ours behind the gateway answers its identification; the rest are what the driver asks.
REPLIES = {
    b"*IDN?": b"Harlowfen Instruments,KQ7120,0,1.0\n",
    b"LIST?": b"abc;def;ghi\n",
    b"SYST:ERR?": b'+0,"No error"\n',
    b"*OPC?": b"1\n",
    b"*ESR?": b"0\n",
}


def record(payload):
    return struct.pack(">I", 0x80000000 | len(payload)) + payload


def reply(xid, result=b"", accept=0):
    return record(struct.pack(">IIIIII", xid, 1, 0, 0, 0, accept) + result)


def opaque(data):
    return struct.pack(">I", len(data)) + data + b"\0" * (-len(data) % 4)


class Device:
    def __init__(self):
        self.message = b""
        self.reply = b""

    def call(self, proc, args):
        words = lambda count: struct.unpack(">%dI" % count, args[: 4 * count])
        if proc == 10:  # create_link
            length = struct.unpack(">I", args[12:16])[0]
            name = args[16 : 16 + length].decode()
            if name != "inst0":
                return struct.pack(">iiII", 3, 0, 0, 0)
            return struct.pack(">iiII", 0, 1, 0, MAX_RECV_SIZE)
        if proc == 11:  # device_write
            _, _, _, flags, length = words(5)
            self.message += args[20 : 20 + length]
            end = 1 if flags & 0x08 else 0
            print("write %d %d" % (length, end), flush=True)
            if end:
                self.reply = REPLIES.get(self.message.strip(), b"")
                self.message = b""
            return struct.pack(">iI", 0, length)
        if proc == 12:  # device_read
            _, size, _, _, flags, term = words(6)
            if not self.reply:
                return struct.pack(">iI", 15, 0) + opaque(b"")
            count = min(size, len(self.reply))
            reason = 0
            if flags & 0x80 and (term & 0xFF) in self.reply[:count]:
                count = self.reply.index(term & 0xFF) + 1
                reason = 0x02
            data, self.reply = self.reply[:count], self.reply[count:]
            if not self.reply:
                reason |= 0x04
            elif reason == 0:
                reason = 0x01
            return struct.pack(">iI", 0, reason) + opaque(data)
        if proc == 13:  # device_readstb
            return struct.pack(">iI", 0, 0x10 if self.reply else 0)
        if proc == 15:  # device_clear
            self.message, self.reply = b"", b""
            return struct.pack(">i", 0)
        if proc in (14, 16, 17, 18, 19, 23):  # trigger, remote, local, lock, unlock, destroy_link
            return struct.pack(">i", 0)
        if proc == 22:  # device_docmd
            return struct.pack(">i", 8) + opaque(b"")
        return None


def main():
    address = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    listeners = []
    for _ in range(2):
        listener = socket.socket(family, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, 0))
        listener.listen(8)
        listeners.append(listener)
    portmapper, core = listeners
    core_port = core.getsockname()[1]
    print("ready %d" % portmapper.getsockname()[1], flush=True)

    buffers = {}
    devices = {}
    while True:
        readable, _, _ = select.select([sys.stdin, *listeners, *buffers], [], [])
        for source in readable:
            if source is sys.stdin:
                if not sys.stdin.readline():
                    return
            elif source in listeners:
                connection, _ = source.accept()
                buffers[connection] = b""
                devices[connection] = Device()
            else:
                data = source.recv(65536)
                if not data:
                    source.close()
                    del buffers[source], devices[source]
                    continue
                buffers[source] += data
                while len(buffers[source]) >= 4:
                    length = struct.unpack(">I", buffers[source][:4])[0] & 0x7FFFFFFF
                    if len(buffers[source]) < 4 + length:
                        break
                    call, buffers[source] = buffers[source][4 : 4 + length], buffers[source][4 + length :]
                    xid, _, _, prog, _, proc = struct.unpack(">6I", call[:24])
                    cred_length = struct.unpack(">I", call[28:32])[0]
                    offset = 32 + cred_length + (-cred_length % 4)
                    verf_length = struct.unpack(">I", call[offset + 4 : offset + 8])[0]
                    args = call[offset + 8 + verf_length + (-verf_length % 4) :]
                    if prog == PORTMAPPER and proc == 3:
                        wanted = struct.unpack(">I", args[:4])[0]
                        source.sendall(reply(xid, struct.pack(">I", core_port if wanted == CORE else 0)))
                    elif prog == CORE:
                        result = devices[source].call(proc, args)
                        source.sendall(reply(xid, result) if result is not None else reply(xid, accept=3))
                    else:
                        source.sendall(reply(xid, accept=1))


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        print("failed %s" % error, flush=True)
