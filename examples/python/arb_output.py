#!/usr/bin/python3
"""ARB output in the order the module needs: define the segment, load its data, put the channels in
ARB mode, size and define the sequence, then start. Plays a sine of 100 points, one point per
millisecond, on channels 1 and 2 until stopped.  Usage: arb_output.py [--simulator]
"""
import math
import sys

try:
    import kq7120
    from kq7120 import (ClockSource, Range, RunCommand, ScanMode, SequenceAdvance, SequenceMarker,
                        SequenceStart, Slope)
except ImportError as missing:  # not Debian's python3, or the package's folder not on its path
    sys.exit(f"{missing} in {sys.executable}: use /usr/bin/python3 as the README's Python section says")

if "--simulator" in sys.argv[1:]:
    kq7120.use_simulator()
sine = [5.0 * math.sin(2 * math.pi * i / 100) for i in range(100)]
with kq7120.open_first() as dac:
    dac.arb_define_segment(1, len(sine))                    # 1. the segment
    for channel in (1, 2):                                  # 2. its data; the range is not checked
        dac.arb_load_voltage(1, channel, Range.VOLT20, sine)
    dac.setup_scan_mode(ScanMode.ARB, [1, 2])               # 3. ARB mode, one point per timer period
    dac.setup_clock(ClockSource.TIMER, Slope.POSITIVE)
    dac.setup_timer(0.001)
    dac.arb_resize_sequence(1)                              # 4. the sequence: segment 1 for ever
    dac.arb_define_sequence([1])
    dac.arb_set_seq_parms_ex(0, SequenceStart.AUTO, SequenceAdvance.ASYNC, 0, SequenceMarker.OFF)
    dac.command_arb(RunCommand.INITIATE)                    # 5. start; RunCommand.ABORT stops
    print("Playing a sine on channels 1 and 2")
