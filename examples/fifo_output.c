/* FIFO output in the order the module needs: put the channels in FIFO mode, load the first samples,
 * start, load the rest while it plays, stop. Streams 20 periods of a ramp on channel 1 and its
 * mirror image on channel 2, one sample per channel every millisecond.  Usage: fifo_output [resource] */
#include <stdio.h>
#include <stdlib.h>
#include <threads.h>
#include <time.h>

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

static ViUInt16 fifoStatus(void) {
    ViUInt16 status = 0;
    check(kq7120_GetFifoStatus(instr, &status), "kq7120_GetFifoStatus");
    return status;
}

int main(int argc, char** argv) {
    const char* resource = argc > 1 ? argv[1] : "VXI0::24::INSTR";
    check(kq7120_init(resource, kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &instr), "kq7120_init");

    enum { POINTS = 100, PERIODS = 20 };
    /* The FIFO takes the samples of all FIFO channels in turn: channel 1, channel 2, channel 1, ... */
    ViReal64 period[2 * POINTS];
    for (int i = 0; i < POINTS; ++i) {
        period[2 * i] = -5.0 + 10.0 * i / POINTS;
        period[2 * i + 1] = -period[2 * i];
    }
    const ViInt16 channels[] = {1, 2};

    /* 1. The channels in FIFO mode, one sample per channel every timer period. */
    check(kq7120_setupScanMode(instr, kq7120_SCAN_MODE_FIFO, channels, 2), "kq7120_setupScanMode");
    check(kq7120_setupClock(instr, kq7120_ROSC_TIMER, kq7120_POSITIVE), "kq7120_setupClock");
    check(kq7120_setupTimer(instr, 0.001), "kq7120_setupTimer");
    /* 2. The first samples, before the start. The range argument says how the channels are set (20 V
     *    after a reset); the driver converts with it and does not check it against the module. The
     *    channel argument is not used. */
    check(kq7120_loadFIFOVoltage(instr, 1, kq7120_20VOLT_RANGE, period, 2 * POINTS),
          "kq7120_loadFIFOVoltage");
    /* 3. Start. */
    check(kq7120_commandFifo(instr, kq7120_INITIATE), "kq7120_commandFifo");
    /* 4. The rest while it plays; a load into a full FIFO waits for room. An underrun means the
     *    samples came too late: the outputs held still meanwhile. */
    for (int p = 1; p < PERIODS; ++p) {
        check(kq7120_loadFIFOVoltage(instr, 1, kq7120_20VOLT_RANGE, period, 2 * POINTS),
              "kq7120_loadFIFOVoltage");
        if (fifoStatus() & kq7120_FIFO_UNDERRUN) {
            fprintf(stderr, "The FIFO ran empty before period %d was loaded\n", p + 1);
            return 1;
        }
    }
    /* 5. Stop once the FIFO has played out: kq7120_ABORT also empties it. */
    while (!(fifoStatus() & kq7120_FIFO_EMPTY)) thrd_sleep(&(struct timespec){.tv_nsec = 10000000}, NULL);
    check(kq7120_commandFifo(instr, kq7120_ABORT), "kq7120_commandFifo");
    printf("Streamed %d samples per channel to channels 1 and 2 of %s\n", PERIODS * POINTS, resource);
    return kq7120_close(instr) < VI_SUCCESS;
}
