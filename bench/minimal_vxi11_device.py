#!/usr/bin/python3
"""A minimal VXI-11 device in Python (standard library only), the baseline of bench/lxi_benchmark.py:
it answers the portmapper on port 111 (GETPORT over TCP and UDP) and, on its core port, create_link,
device_write, device_read (the "*IDN?" reply of a KQ7120) and destroy_link, one connection at a time
per thread. Nothing else: no locks, no abort channel, no bounds. Runs until killed.
Usage: minimal_vxi11_device.py [PORTMAPPER_PORT]"""
import socket
import struct
import sys
import threading

IDENTITY = b"Harlowfen Instruments,KQ7120,0,A.02.05\n"
CORE_PROGRAM = 0x0607AF
PORTMAPPER_PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 111


def receive_exactly(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise ConnectionError
        data += chunk
    return data


def receive_record(connection):
    record = b""
    last = False
    while not last:
        marker, = struct.unpack(">I", receive_exactly(connection, 4))
        last = bool(marker & 0x80000000)
        record += receive_exactly(connection, marker & 0x7FFFFFFF)
    return record


def parse_call(record):
    """xid, program, procedure and the argument bytes of an RPC call."""
    xid, _, _, program, _, procedure = struct.unpack(">6I", record[:24])
    at = 24
    for _ in range(2):  # credential and verifier
        length, = struct.unpack(">I", record[at + 4:at + 8])
        at += 8 + (length + 3) // 4 * 4
    return xid, program, procedure, record[at:]


def reply(xid, result):
    return struct.pack(">6I", xid, 1, 0, 0, 0, 0) + result


def portmapper_answer(record, core_port):
    xid, program, procedure, arguments = parse_call(record)
    if procedure == 3 and struct.unpack(">I", arguments[:4])[0] == CORE_PROGRAM:
        return reply(xid, struct.pack(">I", core_port))
    return reply(xid, struct.pack(">I", 0))


def core_answer(record):
    xid, _, procedure, arguments = parse_call(record)
    if procedure == 10:  # create_link: error, lid, abort port, maxRecvSize
        return reply(xid, struct.pack(">iiII", 0, 1, 0, 65536))
    if procedure == 11:  # device_write: error, size
        length, = struct.unpack(">I", arguments[16:20])
        return reply(xid, struct.pack(">iI", 0, length))
    if procedure == 12:  # device_read: error, reason END, data
        padding = b"\0" * ((4 - len(IDENTITY) % 4) % 4)
        return reply(xid, struct.pack(">iiI", 0, 4, len(IDENTITY)) + IDENTITY + padding)
    return reply(xid, struct.pack(">i", 0))


def serve_stream(listener, answer):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(connection, answer), daemon=True).start()


def serve_connection(connection, answer):
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with connection:
        try:
            while True:
                message = answer(receive_record(connection))
                connection.sendall(struct.pack(">I", 0x80000000 | len(message)) + message)
        except (ConnectionError, OSError, struct.error):
            pass


def serve_datagrams(datagrams, core_port):
    while True:
        request, peer = datagrams.recvfrom(8192)
        datagrams.sendto(portmapper_answer(request, core_port), peer)


def main():
    core = socket.create_server(("127.0.0.1", 0))
    core_port = core.getsockname()[1]
    portmapper = socket.create_server(("127.0.0.1", PORTMAPPER_PORT))
    datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    datagrams.bind(("127.0.0.1", PORTMAPPER_PORT))
    threading.Thread(target=serve_datagrams, args=(datagrams, core_port), daemon=True).start()
    threading.Thread(target=serve_stream, args=(portmapper, lambda record: portmapper_answer(record, core_port)),
                     daemon=True).start()
    print("ready", flush=True)
    serve_stream(core, core_answer)


if __name__ == "__main__":
    main()
