"""PyVISA over our libvisa.so on a module served by VXI-11: kq7120-chassis --vxi11 on loopback with a
portmapper on a port of its own (KQ7120_VISA_PORTMAPPER_PORT), the module opened as
TCPIP::127.0.0.1::vxi0,24::INSTR. Run with Debian's /usr/bin/python3, the library's path and the
server's path as arguments."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import pyvisa
from pyvisa import constants

LIBRARY = sys.argv[1] if len(sys.argv) > 1 else "libvisa.so"
SERVER = sys.argv[2] if len(sys.argv) > 2 else "kq7120-chassis"
MODULE = "TCPIP::127.0.0.1::vxi0,24::INSTR"


class ChassisServer:
    """kq7120-chassis with VXI-11 on loopback, in a temporary folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kq7120-pyvisa-tcpip-")
        self.log_path = os.path.join(self.folder, "server.log")
        environment = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.folder, "run"))
        environment.pop("LD_PRELOAD", None)
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                [SERVER, "--socket", os.path.join(self.folder, "run", "chassis.sock"), "--state-dir",
                 os.path.join(self.folder, "state"), "--vxi11", "--portmapper-port", "0"],
                stderr=log, env=environment)
        deadline = time.monotonic() + 20
        while True:
            found = re.search(r"portmapper on 127\.0\.0\.1:(\d+)", self.log())
            if found:
                self.portmapper = int(found.group(1))
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the server did not tell its portmapper:\n" + self.log())
            time.sleep(0.02)

    def log(self):
        with open(self.log_path) as log:
            return log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=20)
        shutil.rmtree(self.folder, ignore_errors=True)


class PyVisaOverTcpip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ChassisServer()
        os.environ["KQ7120_VISA_PORTMAPPER_PORT"] = str(cls.server.portmapper)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.rm = pyvisa.ResourceManager(LIBRARY)

    def tearDown(self):
        self.rm.close()

    def open(self):
        instrument = self.rm.open_resource(MODULE, read_termination="\n", write_termination="\n")
        instrument.timeout = 5000
        return instrument

    def test_lists_the_modules_of_the_named_host(self):
        os.environ["KQ7120_VISA_HOSTS"] = "127.0.0.1"
        try:
            resources = self.rm.list_resources("TCPIP?*INSTR")
        finally:
            del os.environ["KQ7120_VISA_HOSTS"]
        self.assertIn("TCPIP0::127.0.0.1::vxi0,24::INSTR", resources)
        self.assertIn("TCPIP0::127.0.0.1::vxi0,40::INSTR", resources)

    def test_messages_status_and_attributes(self):
        instrument = self.open()
        try:
            self.assertEqual(instrument.query("*IDN?").split(",")[1], "KQ7120")
            instrument.write("SOUR:VOLT 1.5,(@2)")
            # The module answers the level its DAC holds, within one step.
            self.assertAlmostEqual(float(instrument.query("SOUR:VOLT? (@2)")), 1.5, places=3)
            self.assertAlmostEqual(instrument.query_ascii_values("SOUR:VOLT? (@2)")[0], 1.5, places=3)
            instrument.write("*IDN?")
            self.assertEqual(instrument.read_stb() & 0x10, 0x10)
            instrument.clear()
            self.assertEqual(instrument.read_stb() & 0x10, 0)
            self.assertEqual(instrument.get_visa_attribute(constants.VI_ATTR_TCPIP_ADDR), "127.0.0.1")
            self.assertEqual(instrument.get_visa_attribute(constants.VI_ATTR_TCPIP_DEVICE_NAME), "vxi0,24")
            self.assertEqual(instrument.get_visa_attribute(constants.VI_ATTR_VXI_LA), 24)
            self.assertEqual(instrument.interface_type, constants.InterfaceType.tcpip)
            word, status = self.rm.visalib.in_16(instrument.session, constants.VI_A16_SPACE, 0)
            self.assertEqual(word & 0x0FFF, 0xA5D)
        finally:
            instrument.close()

    def test_lock_keeps_another_link_out(self):
        holder = self.open()
        other = self.open()
        try:
            holder.lock_excl(timeout=1000)
            other.timeout = 300
            with self.assertRaises(pyvisa.VisaIOError) as refused:
                other.query("*IDN?")
            self.assertEqual(refused.exception.error_code, constants.StatusCode.error_resource_locked)
            holder.unlock()
            self.assertEqual(other.query("*IDN?").split(",")[1], "KQ7120")
        finally:
            other.close()
            holder.close()

    def test_service_request_is_waited_for(self):
        instrument = self.open()
        try:
            instrument.write("*CLS;*ESE 1;*SRE 32")
            instrument.enable_event(constants.EventType.service_request, constants.EventMechanism.queue)
            instrument.write("*OPC")
            response = instrument.wait_on_event(constants.EventType.service_request, 5000)
            self.assertEqual(response.event.event_type, constants.EventType.service_request)
            self.assertEqual(instrument.read_stb() & 0x40, 0x40)
            instrument.disable_event(constants.EventType.service_request, constants.EventMechanism.queue)
            instrument.write("*SRE 0;*CLS")
        finally:
            instrument.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
