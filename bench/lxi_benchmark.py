#!/usr/bin/python3
"""`lxi benchmark -a 127.0.0.1 -c COUNT` (Debian's lxi-tools) against the chassis server's VXI-11
service, printed beside the same client's rate against a minimal VXI-11 device in Python
(bench/minimal_vxi11_device.py), in one run. The two devices take turns, five runs each, and each
rate is the median of its five.

lxi finds a VXI-11 device only through the portmapper on port 111, so this runs in a network
namespace of its own (unshare), where both devices answer port 111 on loopback. It measures three
placements. With lxi and the device on one CPU the rates are what the software costs, lxi's own part
included: even a device that costs nothing stays far from 1.5x the minimal one there. With lxi and
the device on separate CPUs, as a client on another machine is, every call that finds the device
asleep first wakes its CPU, which on a virtual machine costs more than the call itself. On any CPU the
scheduler chooses, and the rates swing from run to run with where it put the two.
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


def on_cpus(cpus):
    return lambda: os.sched_setaffinity(0, cpus)


def rate(client_cpus):
    done = subprocess.run(["lxi", "benchmark", "-a", "127.0.0.1", "-c", COUNT], capture_output=True, text=True,
                          timeout=300, preexec_fn=on_cpus(client_cpus))
    found = re.search(r"Result: ([0-9.]+) requests/second", done.stdout)
    if not found:
        sys.exit(f"lxi benchmark gave no result:\n{done.stdout}{done.stderr}")
    return float(found.group(1))


def one_run(start, ready, placement):
    client_cpus, device_cpus = placement
    device = start(device_cpus)
    try:
        ready(device)
        return rate(client_cpus)
    finally:
        device.terminate()
        device.wait()


def median_rates(devices, placement):
    """Each device's median rate, the devices taking turns run by run."""
    rates = [[] for _ in devices]
    for _ in range(RUNS):
        for index, (start, ready) in enumerate(devices):
            rates[index].append(one_run(start, ready, placement))
    return [statistics.median(found) for found in rates]


def main():
    enter_private_network()
    folder = tempfile.mkdtemp(prefix="kq7120-lxi-bench-")
    log = os.path.join(folder, "server.log")
    environment = dict(os.environ, XDG_RUNTIME_DIR=folder)

    def start_server(cpus):
        with open(log, "w") as output:
            return subprocess.Popen([SERVER, "--socket", os.path.join(folder, "chassis.sock"), "--state-dir",
                                     os.path.join(folder, "state"), "--vxi11"], stderr=output, env=environment,
                                    preexec_fn=on_cpus(cpus))

    def server_ready(process):
        for _ in range(500):
            with open(log) as text:
                if "portmapper on 127.0.0.1:111" in text.read():
                    return
            if process.poll() is not None:
                break
            time.sleep(0.01)
        sys.exit("the chassis server did not answer on port 111")

    def start_minimal(cpus):
        return subprocess.Popen([sys.executable, os.path.join(HERE, "minimal_vxi11_device.py")],
                                stdout=subprocess.PIPE, text=True, preexec_fn=on_cpus(cpus))

    devices = [(start_server, server_ready), (start_minimal, lambda process: process.stdout.readline())]
    all_cpus = sorted(os.sched_getaffinity(0))
    placements = [("on one CPU", ({all_cpus[0]}, {all_cpus[0]}))]
    if len(all_cpus) > 1:
        placements.append(("on two CPUs", ({all_cpus[0]}, {all_cpus[1]})))
    placements.append(("on any CPU", (set(all_cpus), set(all_cpus))))
    print(f"\nlxi benchmark -a 127.0.0.1 -c {COUNT}, requests/s, median of {RUNS}:")
    print(f"  {'lxi and device':16} {'kq7120-chassis':>15} {'minimal device':>15} {'ratio':>7}")
    try:
        for label, placement in placements:
            ours, baseline = median_rates(devices, placement)
            print(f"  {label:16} {ours:15.1f} {baseline:15.1f} {ours / baseline:7.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
