"""PyVISA timing "*IDN?" queries for kq7120_served_io_bench. Arguments: the path of libvisa.so.
KQ7120_SIM_SERVER names the chassis server when it runs on one. Each line read from standard input,
"terminated N" or "plain N", runs N queries on a session whose reads stop at "\n" or at END alone;
the answer is one line with the seconds they took."""
import sys
import time

import pyvisa
from pyvisa.resources import MessageBasedResource

manager = pyvisa.ResourceManager(sys.argv[1])
sessions = {
    "terminated": manager.open_resource("VXI0::24::INSTR", resource_pyclass=MessageBasedResource,
                                        read_termination="\n", write_termination="\n"),
    "plain": manager.open_resource("VXI0::24::INSTR", resource_pyclass=MessageBasedResource,
                                   write_termination="\n"),
}
for line in sys.stdin:
    kind, count = line.split()
    session = sessions[kind]
    start = time.perf_counter()
    for _ in range(int(count)):
        session.query("*IDN?")
    print(f"{time.perf_counter() - start:.9f}", flush=True)
for session in sessions.values():
    session.close()
manager.close()
