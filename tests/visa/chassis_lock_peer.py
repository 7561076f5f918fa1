"""PyVISA's locks on our library: two sessions of one program on the KQ7120, one locking, the other
refused or admitted. Arguments: the path of libvisa.so. KQ7120_SIM_SERVER names the server, if any."""
import sys

import pyvisa
from pyvisa import constants, errors
from pyvisa.resources import MessageBasedResource

manager = pyvisa.ResourceManager(sys.argv[1])


def open_module():
    module = manager.open_resource("VXI0::24::INSTR", resource_pyclass=MessageBasedResource,
                                   read_termination="\n", write_termination="\n")
    module.timeout = 200
    return module


def refused(module):
    try:
        module.write("*CLS")
    except errors.VisaIOError as error:
        return error.error_code == constants.StatusCode.error_resource_locked
    return False


def report(what, passed):
    print(f"{what}: {'ok' if passed else 'FAILED'}")


first = open_module()
second = open_module()
first.lock_excl(timeout=1000)
report("an exclusive lock keeps the other session out", refused(second))
first.unlock()
report("after unlock the other session is admitted", not refused(second))
key = first.lock(timeout=1000)
report("a shared lock keeps a session without its key out", refused(second))
second.lock(timeout=1000, requested_key=key)
report("a session with the key is admitted", not refused(second))
second.unlock()
first.unlock()
with first.lock_context(timeout=1000):
    report("lock_context locks", refused(second))
report("after lock_context the other session is admitted", not refused(second))
first.close()
second.close()
manager.close()
