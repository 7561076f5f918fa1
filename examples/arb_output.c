/* ARB output in the order the module needs: define the segment, load its data, put the channels in
 * ARB mode, size and define the sequence, then start. Plays a sine of 100 points, one point per
 * millisecond, on channels 1 and 2 until stopped.  Usage: arb_output [resource] */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "kq7120.h"

static ViSession instr = VI_NULL;

/* Ends the program with the driver's text when a call failed. */
static void check(ViStatus status, const char* call) {
    if (status >= VI_SUCCESS) return;
    ViChar message[256];
    kq7120_error_message(instr, status, message);
    fprintf(stderr, "%s failed: %ld, %s\n", call, (long)status, message);
    exit(1);
}

int main(int argc, char** argv) {
    const char* resource = argc > 1 ? argv[1] : "VXI0::24::INSTR";
    check(kq7120_init(resource, kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &instr), "kq7120_init");

    enum { POINTS = 100 };
    ViReal64 sine[POINTS];
    for (int i = 0; i < POINTS; ++i) sine[i] = 5.0 * sin(2.0 * 3.14159265358979 * i / POINTS);
    const ViInt16 channels[] = {1, 2};

    /* 1. The segment: number 1, POINTS points. */
    check(kq7120_arbDefineSegment(instr, 1, POINTS), "kq7120_arbDefineSegment");
    /* 2. Its data, channel by channel. The range argument says how the channel is set (20 V after a
     *    reset); the driver converts with it and does not check it against the module. */
    for (int c = 0; c < 2; ++c)
        check(kq7120_arbLoadVoltage(instr, 1, channels[c], kq7120_20VOLT_RANGE, sine, POINTS),
              "kq7120_arbLoadVoltage");
    /* 3. The channels in ARB mode, one point per timer period. */
    check(kq7120_setupScanMode(instr, kq7120_SCAN_MODE_ARB, channels, 2), "kq7120_setupScanMode");
    check(kq7120_setupClock(instr, kq7120_ROSC_TIMER, kq7120_POSITIVE), "kq7120_setupClock");
    check(kq7120_setupTimer(instr, 0.001), "kq7120_setupTimer");
    /* 4. The sequence: one step, playing segment 1 for ever. */
    const ViInt16 segments[] = {1};
    check(kq7120_arbResizeSequence(instr, 1), "kq7120_arbResizeSequence");
    check(kq7120_arbDefineSequence(instr, segments, 1), "kq7120_arbDefineSequence");
    check(kq7120_arbSetSeqParmsEx(instr, 0, kq7120_SEQ_AUTO_START, kq7120_SEQ_ASYNC_ADVANCE,
                                  kq7120_SEQ_CONTINUOUS, kq7120_SEQ_MARKER_OFF),
          "kq7120_arbSetSeqParmsEx");
    /* 5. Start; kq7120_commandArb(instr, kq7120_ABORT) stops it. */
    check(kq7120_commandArb(instr, kq7120_INITIATE), "kq7120_commandArb");
    printf("Playing a sine on channels 1 and 2 of %s\n", resource);
    return kq7120_close(instr) < VI_SUCCESS;
}
