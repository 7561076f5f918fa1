#!/usr/bin/python3
"""FIFO output in the order the module needs: put the channels in FIFO mode, load the first samples,
start, load the rest while it plays, stop. Streams 20 periods of a ramp on channel 1 and its mirror
image on channel 2, one sample per channel every millisecond.  Usage: fifo_output.py [--simulator]
"""
import sys
import time

try:
    import kq7120
    from kq7120 import ClockSource, FifoStatus, Range, RunCommand, ScanMode, Slope
except ImportError as missing:  # not Debian's python3, or the package's folder not on its path
    sys.exit(f"{missing} in {sys.executable}: use /usr/bin/python3 as the README's Python section says")

if "--simulator" in sys.argv[1:]:
    kq7120.use_simulator()
ramp = [-5.0 + 10.0 * i / 100 for i in range(100)]
period = [volts for v in ramp for volts in (v, -v)]         # channel 1, channel 2, channel 1, ...
with kq7120.open_first() as dac:
    dac.setup_scan_mode(ScanMode.FIFO, [1, 2])              # 1. FIFO mode, one sample per timer period
    dac.setup_clock(ClockSource.TIMER, Slope.POSITIVE)
    dac.setup_timer(0.001)
    dac.load_fifo_voltage(1, Range.VOLT20, period)          # 2. the first samples; range not checked
    dac.command_fifo(RunCommand.INITIATE)                   # 3. start
    for _ in range(19):                                     # 4. the rest; a full FIFO waits for room
        dac.load_fifo_voltage(1, Range.VOLT20, period)
        if FifoStatus.UNDERRUN in dac.get_fifo_status():
            sys.exit("The FIFO ran empty: the samples came too late")
    while FifoStatus.EMPTY not in dac.get_fifo_status():    # 5. played out: stop
        time.sleep(0.01)
    dac.command_fifo(RunCommand.ABORT)
    print("Streamed 2000 samples per channel to channels 1 and 2")
