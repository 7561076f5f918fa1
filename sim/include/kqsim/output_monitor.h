/* Recent output samples of a simulated KQ module's channels, for output views. A plain C function
 * exported by the simulator library, so a program that has only loaded the simulated libvisa.so
 * finds it with dlsym(handle, KQSIM_READ_CHANNEL_OUTPUT_SYMBOL). */
#ifndef KQSIM_OUTPUT_MONITOR_H
#define KQSIM_OUTPUT_MONITOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Works the same on the chassis of this process and on a served one (kqsim/chassis_link.h). */

/* Copies the most recent samples (at most maxSamples, oldest first) of one channel (1-based) of the
 * KQ module at `logicalAddress` on VXI interface `interfaceNumber` of the mainframe in use: times[i]
 * in seconds of simulated time, volts[i] the value the channel's DAC took then. The output holds each
 * value until the next sample. Returns the number of samples copied, 0 when maxSamples <= 0, and -1
 * when there is no KQ module there, no such channel, or a buffer is missing. */
int kqsim_readChannelOutput(unsigned interfaceNumber, unsigned logicalAddress, int channel, double* times,
                            double* volts, int maxSamples);

typedef int (*KqsimReadChannelOutputFunction)(unsigned, unsigned, int, double*, double*, int);
#define KQSIM_READ_CHANNEL_OUTPUT_SYMBOL "kqsim_readChannelOutput"

/* What a plot `columns` pixels wide draws of one channel over the simulated time from windowStart to
 * windowEnd (seconds): the output held from sample to sample as the DAC holds it, starting with the
 * level at windowStart (or the first sample kept, when later) and ending at windowEnd; where more
 * samples fall in the window than one per two columns, each column is its lowest and highest level.
 * Copies the points (times[i] in seconds, volts[i]) in time order, at most maxPoints (2 * columns + 3
 * always suffice), and returns how many; 0 when nothing was played in the window or maxPoints <= 0,
 * and -1 when there is no KQ module there, no such channel, or a buffer is missing. The whole work
 * is done where the samples are kept: on a served chassis, by the server. */
int kqsim_readChannelTrace(unsigned interfaceNumber, unsigned logicalAddress, int channel, double windowStart,
                           double windowEnd, int columns, double* times, double* volts, int maxPoints);

typedef int (*KqsimReadChannelTraceFunction)(unsigned, unsigned, int, double, double, int, double*, double*,
                                             int);
#define KQSIM_READ_CHANNEL_TRACE_SYMBOL "kqsim_readChannelTrace"

/* The traces of channels 1 to `channels` of the module in one call (on a served chassis, one request
 * while they fit in a frame), each channel's the same as kqsim_readChannelTrace gives for the window
 * and columns. Channel c's points go to times and volts from index (c - 1) * maxPoints on, at most
 * maxPoints of them, and their number to counts[c - 1]: the caller's buffers hold channels * maxPoints
 * values each and `counts` holds `channels`. Returns the number of channels read, the smaller of
 * `channels` and the module's channel count (the counts after them are left alone); -1 when there is
 * no KQ module there, `channels` < 1, `counts` is missing, or maxPoints > 0 and a buffer is missing
 * (the buffers and counts may then hold part of the traces). With maxPoints <= 0 every count read
 * is 0. */
int kqsim_readModuleTraces(unsigned interfaceNumber, unsigned logicalAddress, double windowStart,
                           double windowEnd, int columns, int channels, double* times, double* volts,
                           int maxPoints, int* counts);

typedef int (*KqsimReadModuleTracesFunction)(unsigned, unsigned, double, double, int, int, double*, double*,
                                             int, int*);
#define KQSIM_READ_MODULE_TRACES_SYMBOL "kqsim_readModuleTraces"

/* The settings that the module's DC level read-backs answer, for every channel in one call: levels[i]
 * the programmed DC level of channel i+1 in volts (what "SOUR:VOLT:LEV?" answers) and ranges[i] its
 * output range's full scale in volts (20 or 10), for channels 1 to the smaller of the module's channel
 * count and maxChannels. Nothing goes over the module's message interface: its replies, error queue
 * and status registers are left alone. Returns the number of channels copied, 0 when
 * maxChannels <= 0, and -1 when there is no KQ module there or a buffer is missing. */
int kqsim_readChannelLevels(unsigned interfaceNumber, unsigned logicalAddress, double* levels, int* ranges,
                            int maxChannels);

typedef int (*KqsimReadChannelLevelsFunction)(unsigned, unsigned, double*, int*, int);
#define KQSIM_READ_CHANNEL_LEVELS_SYMBOL "kqsim_readChannelLevels"

/* The chassis' simulated time now, in seconds (the time base of kqsim_readChannelOutput); -1 when
 * no chassis can be reached. */
double kqsim_chassisTime(void);

typedef double (*KqsimChassisTimeFunction)(void);
#define KQSIM_CHASSIS_TIME_SYMBOL "kqsim_chassisTime"

/* Where the mainframe in use lives: 1 when a chassis server serves it (its socket path copied into
 * `socketPath`, cut to `size` bytes with the terminating zero; nothing copied when the buffer is
 * missing or size <= 0), 0 when it belongs to this process, -1 when the named server does not
 * answer. A program that finds this symbol in the VISA library it loaded runs on the simulator. */
int kqsim_servedChassis(char* socketPath, int size);

typedef int (*KqsimServedChassisFunction)(char*, int);
#define KQSIM_SERVED_CHASSIS_SYMBOL "kqsim_servedChassis"

#ifdef __cplusplus
}
#endif

#endif
