"""PyVISA with a child process of Python's multiprocessing (fork): parent and child query the KQ7120
on the same session at once and count the replies that are not theirs. Arguments: the path of
libvisa.so. KQ7120_SIM_SERVER names the server."""
import multiprocessing
import sys

import pyvisa
from pyvisa.resources import MessageBasedResource

QUERIES = 200

manager = pyvisa.ResourceManager(sys.argv[1])
module = manager.open_resource("VXI0::24::INSTR", resource_pyclass=MessageBasedResource, read_termination="\n",
                               write_termination="\n")
module.write("SOUR:VOLT:LEV 2.5,(@3);LEV -1.25,(@4)")


def wrong_replies(channel, expected):
    return sum(module.query(f"SOUR:VOLT:LEV? {channel}") != expected for _ in range(QUERIES))


def child():
    sys.exit(min(wrong_replies(4, "-1.25"), 100))


process = multiprocessing.get_context("fork").Process(target=child)
process.start()
parent_wrong = wrong_replies(3, "2.5")
process.join()
print(f"wrong replies: parent {parent_wrong}, child {process.exitcode}")
module.close()
manager.close()
