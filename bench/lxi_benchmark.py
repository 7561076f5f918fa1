#!/usr/bin/python3
"""`lxi benchmark -a 127.0.0.1 -c COUNT` (Debian's lxi-tools) against the chassis server's VXI-11
service, printed beside the same client's rate against a minimal VXI-11 device in Python
(bench/minimal_vxi11_device.py), in one run. The two devices take turns, five runs each, and each
rate is the median of its five.

lxi finds a VXI-11 device only through the portmapper on port 111, so this runs in a network
namespace of its own (unshare), where both devices answer port 111 on loopback. It measures twice:
with lxi and the device on one CPU, where the rates are what the software costs (lxi's own part
included), and on any CPU, where they also depend on how soon an idle CPU of the machine wakes up
for a packet, which on a shared virtual machine varies from run to run and can swamp both.
Usage: lxi_benchmark.py SERVER [COUNT]"""
import fcntl
import os
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SERVER = sys.argv[1]
COUNT = sys.argv[2] if len(sys.argv) > 2 else "1000"
RUNS = 5
IN_NAMESPACE = "KQ_LXI_BENCH_PRIVATE_NETWORK"
HERE = os.path.dirname(os.path.abspath(__file__))


def bring_loopback_up():
    """A new network namespace starts with its loopback interface down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        request = struct.pack("16sh14x", b"lo", 0)
        flags = struct.unpack("16sh14x", fcntl.ioctl(control, siocgifflags, request))[1]
        fcntl.ioctl(control, siocsifflags, struct.pack("16sh14x", b"lo", flags | iff_up))


def enter_private_network():
    if os.environ.get(IN_NAMESPACE) == "1":
        bring_loopback_up()
        return
    unshare = shutil.which("unshare")
    for options in (["-rn"], ["-n"]):
        if unshare and subprocess.run([unshare, *options, "true"], capture_output=True).returncode == 0:
            os.execve(unshare, [unshare, *options, sys.executable, *sys.argv], dict(os.environ, **{IN_NAMESPACE: "1"}))
    sys.exit("lxi_benchmark.py needs a network namespace of its own (unshare -rn or unshare -n) for port 111")


def rate():
    done = subprocess.run(["lxi", "benchmark", "-a", "127.0.0.1", "-c", COUNT], capture_output=True, text=True,
                          timeout=300)
    found = re.search(r"Result: ([0-9.]+) requests/second", done.stdout)
    if not found:
        sys.exit(f"lxi benchmark gave no result:\n{done.stdout}{done.stderr}")
    return float(found.group(1))


def one_run(start, ready):
    device = start()
    try:
        ready(device)
        return rate()
    finally:
        device.terminate()
        device.wait()


def median_rates(devices):
    """Each device's median rate, the devices taking turns run by run."""
    rates = [[] for _ in devices]
    for _ in range(RUNS):
        for index, (start, ready) in enumerate(devices):
            rates[index].append(one_run(start, ready))
    return [statistics.median(found) for found in rates]


def main():
    enter_private_network()
    folder = tempfile.mkdtemp(prefix="kq7120-lxi-bench-")
    log = os.path.join(folder, "server.log")
    environment = dict(os.environ, XDG_RUNTIME_DIR=folder)

    def start_server():
        with open(log, "w") as output:
            return subprocess.Popen([SERVER, "--socket", os.path.join(folder, "chassis.sock"), "--state-dir",
                                     os.path.join(folder, "state"), "--vxi11"], stderr=output, env=environment)

    def server_ready(process):
        for _ in range(500):
            with open(log) as text:
                if "portmapper on 127.0.0.1:111" in text.read():
                    return
            if process.poll() is not None:
                break
            time.sleep(0.01)
        sys.exit("the chassis server did not answer on port 111")

    def start_minimal():
        return subprocess.Popen([sys.executable, os.path.join(HERE, "minimal_vxi11_device.py")],
                                stdout=subprocess.PIPE, text=True)

    devices = [(start_server, server_ready), (start_minimal, lambda process: process.stdout.readline())]
    all_cpus = os.sched_getaffinity(0)
    print(f"\nlxi benchmark -a 127.0.0.1 -c {COUNT}, requests/s, median of {RUNS}:")
    print(f"  {'':16} {'kq7120-chassis':>15} {'minimal device':>15} {'ratio':>7}")
    try:
        for label, cpus in (("on one CPU", {min(all_cpus)}), ("on any CPU", all_cpus)):
            os.sched_setaffinity(0, cpus)
            ours, baseline = median_rates(devices)
            print(f"  {label:16} {ours:15.1f} {baseline:15.1f} {ours / baseline:7.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
