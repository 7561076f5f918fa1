// Waveform files as the panels read them: DAC codes from a raw or WAVE file, the folder the file
// dialogs start in, and the preview plot of a chosen file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kq7120.h"
#include "waveform_files.h"

inline constexpr const char* kWaveformFilePattern = "*.b16";
inline constexpr const char* kWaveformFileTypes = ".wav";

// Reads the file named `path` with at most `maxBytes` bytes into `codes`: a ".wav" name with
// ReadWavFile (its samples without the header), any other raw. The codes read replace the start of
// `codes`, which grows to hold them and keeps what lies beyond. Returns the number of codes read
// (a trailing odd byte is not one; 0 for a file without data, of which nothing is reported), or -1
// when the reader failed, after it told `report` why.
int readWaveformCodes(const std::string& path, std::int32_t maxBytes, std::vector<ViUInt16>* codes,
                      WaveformReport report);

// What a file holds as one channel's waveform of a panel that takes at most `maxSamples` samples:
// its samples, and, when it cannot serve, why in words ("... holds 3000 samples; a FIFO channel takes
// at most 1000."). `what` names the use ("a FIFO channel"). A ".wav" name counts the samples its
// WAVE header gives, any other name the file's 16-bit words.
struct WaveformFileCheck {
    std::int64_t samples = 0;
    std::string problem;  // empty when the file can serve
};
WaveformFileCheck checkWaveformFile(const std::string& path, std::int64_t maxSamples,
                                    const std::string& what);

// The voltage a DAC code stands for in the module's data format (kq7120_FORMAT_SIGNED or unsigned)
// and output range (kq7120_10VOLT_RANGE or the ±20 V range).
double voltsOfCode(ViUInt16 code, ViInt16 dataFormat, ViInt16 range);

// The sample waveforms that ship with the program: share/kq7120/waveforms beside its bin folder.
std::string sampleWaveformDirectory();

// How a preview shows codes: in volts, as the module with this data format and range puts them out.
struct PreviewScale {
    ViInt16 dataFormat = kq7120_FORMAT_UNSIGNED;
    ViInt16 range = kq7120_20VOLT_RANGE;
};

// Plots the samples of the file in `graph` of `panel` in volts; clears the plot when the file cannot
// be read within `maxBytes` (nothing is reported: the panel's own checks say why).
void previewWaveformFile(int panel, const char* graph, const std::string& path, std::int32_t maxBytes,
                         const PreviewScale& scale);

// The file dialog of the waveform panels. A chosen file that cannot serve (checkWaveformFile with
// `what`) is refused at once with the reason; one that can replaces the first line of `pathBox`
// and is previewed in `graph`. Returns true when a file was taken; a cancelled dialog leaves both
// as they were.
bool chooseWaveformFile(int panel, const char* pathBox, const char* graph, const char* title,
                        std::int32_t maxBytes, const std::string& what, const PreviewScale& scale);
