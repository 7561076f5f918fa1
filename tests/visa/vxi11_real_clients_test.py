"""VXI-11 clients nobody here wrote against kq7120-chassis --vxi11: Debian's lxi-tools (lxi scpi) and
pyvisa-py (PyVISA's pure-Python backend), with our own VISA through the chassis socket as the second
program on the same modules. Run with Debian's /usr/bin/python3:

    vxi11_real_clients_test.py SERVER PROBE

SERVER is kq7120-chassis, PROBE the chassis_probe program (our libvisa.so through the socket).

Both clients ask the portmapper on port 111 for the server's port and take no other port, so the
test runs in a network namespace of its own (unshare: only its loopback, where the server answers
port 111 itself and nothing of the machine is touched). Where namespaces cannot be made it uses port
111 of this machine when that is free and may be bound, and is skipped with the reason otherwise.
"""
import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyvisa
from pyvisa import constants, errors

SERVER = sys.argv[1] if len(sys.argv) > 1 else "kq7120-chassis"
PROBE = sys.argv[2] if len(sys.argv) > 2 else "chassis_probe"
IN_NAMESPACE = "KQ_VXI11_PRIVATE_NETWORK"
SKIPPED = 77  # the exit status CTest reads as "skipped"
KQ7120_IDN = "Harlowfen Instruments,KQ7120,0,A.02.05"
KQ7110_IDN = "Harlowfen Instruments,KQ7110,0,A.02.05"
PORTMAPPER_PORT = 111
CORE_PROGRAM = 0x0607AF


def bring_loopback_up():
    """A new network namespace starts with its loopback interface down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        request = struct.pack("16sh14x", b"lo", 0)
        flags = struct.unpack("16sh14x", fcntl.ioctl(control, siocgifflags, request))[1]
        fcntl.ioctl(control, siocsifflags, struct.pack("16sh14x", b"lo", flags | iff_up))


def enter_private_network():
    """Runs this script again in a network namespace of its own when one can be made."""
    if os.environ.get(IN_NAMESPACE) == "1":
        bring_loopback_up()
        return
    unshare = shutil.which("unshare")
    for options in (["-rn"], ["-n"]):
        if unshare and subprocess.run([unshare, *options, "true"], capture_output=True).returncode == 0:
            environment = dict(os.environ, **{IN_NAMESPACE: "1"})
            os.execve(unshare, [unshare, *options, sys.executable, *sys.argv], environment)
    port_free = False
    try:
        with socket.create_connection(("127.0.0.1", PORTMAPPER_PORT), timeout=1):
            pass
    except ConnectionRefusedError:
        try:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", PORTMAPPER_PORT))
            port_free = True
        except OSError:
            pass
    except OSError:
        pass
    if not port_free:
        print("skipped: no network namespace can be made here (unshare -rn and unshare -n fail), and port 111 "
              "of this machine is taken or may not be bound; lxi and pyvisa-py find VXI-11 devices only there")
        sys.exit(SKIPPED)


class ChassisServer:
    """kq7120-chassis with VXI-11 on loopback, in a temporary folder of its own."""

    def __init__(self, *options):
        self.folder = tempfile.mkdtemp(prefix="kq7120-vxi11-clients-")
        self.socket = os.path.join(self.folder, "run", "chassis.sock")
        self.log_path = os.path.join(self.folder, "server.log")
        environment = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.folder, "run"))
        environment.pop("KQ7120_SIM_CHASSIS", None)
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [SERVER, "--socket", self.socket, "--state-dir", os.path.join(self.folder, "state"), "--vxi11",
                 *options], stderr=log, env=environment)
        self.wait_for_log("portmapper on 127.0.0.1:111" if not options else "core channel port")

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def wait_for_log(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while text not in self.log():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError(f"the server did not log {text!r}:\n{self.log()}")
            time.sleep(0.02)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=20)
        shutil.rmtree(self.folder, ignore_errors=True)

    def probe(self, *arguments, timeout=20):
        """Our VISA on the same modules through the chassis socket: chassis_probe's output."""
        environment = dict(os.environ, KQ7120_SIM_SERVER=self.socket)
        done = subprocess.run([PROBE, *arguments], capture_output=True, text=True, env=environment, timeout=timeout)
        return done.stdout

    def probe_process(self, *arguments):
        environment = dict(os.environ, KQ7120_SIM_SERVER=self.socket)
        return subprocess.Popen([PROBE, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                env=environment)


def lxi(*arguments, timeout=30):
    return subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", *arguments], capture_output=True, text=True,
                          timeout=timeout)


class LxiAndPyvisaPyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ChassisServer()
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        cls.server.stop()

    def open(self, device="vxi0,24"):
        instrument = self.rm.open_resource(f"TCPIP::127.0.0.1::{device}::INSTR", read_termination="\n",
                                           write_termination="\n")
        self.addCleanup(instrument.close)
        return instrument

    def test_lxi_queries_and_writes_and_the_socket_sees_the_same_module(self):
        identity = lxi("*IDN?")
        self.assertEqual(identity.returncode, 0, identity.stderr)
        self.assertEqual(identity.stdout.strip(), KQ7120_IDN)
        self.assertEqual(lxi("SOUR:VOLT:LEV 1.25,(@2)").returncode, 0)
        self.assertEqual(lxi("SOUR:VOLT:LEV? 2").stdout.strip(), "1.25")
        self.assertEqual(self.server.probe("query", "VXI0::24::INSTR", "SOUR:VOLT:LEV? 2").strip(), "1.25")
        self.assertEqual(self.server.probe("write", "VXI0::24::INSTR", "SOUR:VOLT:LEV -3.75,(@4)"), "")
        self.assertEqual(lxi("SOUR:VOLT:LEV? 4").stdout.strip(), "-3.75")

    def test_pyvisa_py_opens_every_device_name(self):
        for device, identity in (("inst0", KQ7120_IDN), ("vxi0,24", KQ7120_IDN), ("vxi0,40", KQ7110_IDN)):
            with self.subTest(device=device):
                self.assertEqual(self.open(device).query("*IDN?"), identity)
        # pyvisa-py says "error creating link: 3", the standard's "device not accessible".
        with self.assertRaisesRegex(Exception, r"\b3\b"):
            self.rm.open_resource("TCPIP::127.0.0.1::vxi0,99::INSTR")

    def test_pyvisa_py_writes_queries_and_reads_a_binary_block(self):
        dac = self.open("vxi0,40")
        dac.write("SOUR:VOLT:LEV 2.5,(@3)")
        self.assertEqual(dac.query("SOUR:VOLT:LEV? 3"), "2.5")
        # An ARB segment whose codes hold the termination character in both bytes.
        codes = [0x0A0A, 0x8000, 0x000A, 0xFFFF, 0x0A00] * 40
        dac.write("TRAC:DEF 7,200")
        dac.write_binary_values("TRAC:DATA 7,1,", codes, datatype="H", is_big_endian=False)
        self.assertEqual(dac.query("SYST:ERR?"), '0,"No error"')
        read_back = dac.query_binary_values("TRAC:DATA? 7,1", datatype="H", is_big_endian=False,
                                            expect_termination=True)
        self.assertEqual(list(read_back), codes)

    def test_pyvisa_py_status_byte_after_an_error_and_device_clear(self):
        dac = self.open()
        dac.write("*CLS")
        self.assertEqual(dac.read_stb() & 0x04, 0)
        dac.write("NO:SUCH:COMMAND")
        self.assertEqual(dac.read_stb() & 0x04, 0x04)  # the error queue holds an entry
        self.assertEqual(dac.query("SYST:ERR?"), '-113,"Undefined header"')
        dac.write("*IDN?")
        dac.clear()  # drops the reply not yet read
        dac.timeout = 300
        with self.assertRaises(errors.VisaIOError) as raised:
            dac.read()
        self.assertEqual(raised.exception.error_code, constants.StatusCode.error_timeout)
        self.assertEqual(dac.query("*IDN?"), KQ7120_IDN)

    def test_pyvisa_py_times_out_on_a_query_without_reply_and_goes_on(self):
        dac = self.open()
        dac.timeout = 500
        started = time.monotonic()
        with self.assertRaises(errors.VisaIOError) as raised:
            dac.query("*CLS")
        self.assertEqual(raised.exception.error_code, constants.StatusCode.error_timeout)
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.assertEqual(dac.query("*IDN?"), KQ7120_IDN)
        self.assertEqual(dac.query("SYST:ERR?"), '-420,"Query UNTERMINATED"')

    def test_a_lock_holds_across_vxi11_sessions_and_the_chassis_socket(self):
        holder = self.open()
        other = self.open("inst0")
        holder.lock_excl()
        # pyvisa-py asks without VXI-11's waitlock flag, so another link is refused at once.
        with self.assertRaises(errors.VisaIOError):
            other.query("*IDN?")
        with self.assertRaises(errors.VisaIOError):
            other.lock_excl()
        # Our VISA through the chassis socket waits for the same lock (viLock, 5 s).
        waiting = self.server.probe_process("hold-lock", "VXI0::24::INSTR")
        self.addCleanup(waiting.stdout.close)
        self.addCleanup(waiting.kill)
        time.sleep(0.5)
        self.assertIsNone(waiting.poll())
        self.assertEqual(holder.query("*IDN?"), KQ7120_IDN)
        holder.unlock()
        self.assertEqual(waiting.stdout.readline().strip(), "0")  # VI_SUCCESS once the VXI-11 lock went
        with self.assertRaises(errors.VisaIOError):
            holder.query("*IDN?")
        waiting.stdin.close()  # the program ends, and its lock with it
        waiting.wait(timeout=10)
        self.assertEqual(holder.query("*IDN?"), KQ7120_IDN)
        self.assertEqual(other.query("*IDN?"), KQ7120_IDN)


class ServerGoneTest(unittest.TestCase):
    def test_killing_the_server_gives_the_clients_an_error_not_a_hang(self):
        server = ChassisServer()
        self.addCleanup(server.stop)
        rm = pyvisa.ResourceManager("@py")
        self.addCleanup(rm.close)
        dac = rm.open_resource("TCPIP::127.0.0.1::inst0::INSTR", read_termination="\n", write_termination="\n")
        dac.timeout = 2000
        self.assertEqual(dac.query("*IDN?"), KQ7120_IDN)
        server.process.kill()
        server.process.wait()
        started = time.monotonic()
        with self.assertRaises(Exception):
            dac.query("*IDN?")
        self.assertLess(time.monotonic() - started, 10)
        gone = lxi("-t", "2", "*IDN?")
        self.assertNotEqual(gone.returncode, 0)
        self.assertNotIn("Harlowfen", gone.stdout)


class FakeSystemPortmapper:
    """A stand-in for the system's portmapper (rpcbind) on 127.0.0.1:111: it keeps the mappings set
    and unset with it, answers GETPORT from them and notes every call."""

    def __init__(self):
        self.mappings = {}
        self.calls = []
        self.listener = socket.create_server(("127.0.0.1", PORTMAPPER_PORT))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def close(self):
        self.listener.close()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                try:
                    self.answer_calls(connection)
                except (OSError, struct.error):
                    pass

    @staticmethod
    def receive_exactly(connection, size):
        data = b""
        while len(data) < size:
            chunk = connection.recv(size - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def answer_calls(self, connection):
        while True:
            marker, = struct.unpack(">I", self.receive_exactly(connection, 4))
            record = self.receive_exactly(connection, marker & 0x7FFFFFFF)
            xid, _, _, program, version, procedure = struct.unpack(">6I", record[:24])
            at = 24
            for _ in range(2):  # credential and verifier
                length, = struct.unpack(">I", record[at + 4:at + 8])
                at += 8 + (length + 3) // 4 * 4
            arguments = record[at:]
            header = struct.pack(">6I", xid, 1, 0, 0, 0, 0)
            if program != 100000 or version != 2:
                reply = struct.pack(">6I", xid, 1, 0, 0, 0, 2) + struct.pack(">2I", 2, 2)
            else:
                mapping = struct.unpack(">4I", arguments[:16]) if len(arguments) >= 16 else None
                self.calls.append((procedure, mapping))
                if procedure == 1:
                    key = mapping[:3]
                    taken = key in self.mappings
                    if not taken:
                        self.mappings[key] = mapping[3]
                    reply = header + struct.pack(">I", 0 if taken else 1)
                elif procedure == 2:
                    removed = [key for key in self.mappings if key[:2] == mapping[:2]]
                    for key in removed:
                        del self.mappings[key]
                    reply = header + struct.pack(">I", 1 if removed else 0)
                elif procedure == 3:
                    reply = header + struct.pack(">I", self.mappings.get(mapping[:3], 0))
                else:
                    reply = header
            connection.sendall(struct.pack(">I", 0x80000000 | len(reply)) + reply)


class SystemPortmapperTest(unittest.TestCase):
    def test_the_server_registers_with_a_running_portmapper_and_leaves_it_clean(self):
        portmapper = FakeSystemPortmapper()
        self.addCleanup(portmapper.close)
        portmapper.mappings[(CORE_PROGRAM, 1, 6)] = 1  # left by a server that is gone
        server = ChassisServer("--allow", "127.0.0.1")
        self.addCleanup(server.stop)
        server.wait_for_log("registered the core channel with the system portmapper")
        core_port = portmapper.mappings[(CORE_PROGRAM, 1, 6)]
        self.assertIn(f"core channel port {core_port},", server.log())
        identity = lxi("*IDN?")
        self.assertEqual(identity.stdout.strip(), KQ7120_IDN, identity.stderr)
        server.process.send_signal(signal.SIGTERM)
        server.process.wait(timeout=20)
        self.assertNotIn((CORE_PROGRAM, 1, 6), portmapper.mappings)
        self.assertEqual([procedure for procedure, _ in portmapper.calls[:4]], [1, 3, 2, 1])


if __name__ == "__main__":
    enter_private_network()
    unittest.main(argv=[sys.argv[0]], verbosity=2)
