/*
 * Loads files of 16-bit waveform samples and checks them before use. checkWaveformFile looks at
 * the size and, for WAVE files, the header's data length, without reading samples.
 * readWaveformCodes hands the file to ReadWavFile or ReadWaveform and joins the returned bytes
 * into codes, and voltsOfCode turns a code into volts. chooseWaveformFile runs the file dialog,
 * the check, the path box update and the preview, in that order.
 */
#include "waveform_reading.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "decimal_text.h"
#include "user_interface.h"

namespace {

// Whether the reader reported anything: it returns 0 both for a failure it reports and for a file
// without data, which it does not.
WaveformReport forwardedReport = nullptr;
bool readerReported = false;

// Given to the reader in place of the caller's callback, which takes no context: it records that a
// report happened, then forwards it when there is a callback.
int noteReport(const char* title, const char* text) {
    readerReported = true;
    return forwardedReport != nullptr ? forwardedReport(title, text) : 0;
}

}  // namespace

int readWaveformCodes(const std::string& path, std::int32_t maxBytes, std::vector<ViUInt16>* codes,
                      WaveformReport report) {
    forwardedReport = report;
    readerReported = false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int32_t>(maxBytes, 0)));
    std::uint32_t count = 0;
    if (isWavFileName(path)) {
        std::uint8_t header[kWavHeaderSize] = {};
        count = ReadWavFile(path.c_str(), bytes.data(), header, static_cast<std::uint32_t>(bytes.size()),
                            noteReport);
    } else {
        count = static_cast<std::uint32_t>(ReadWaveform(path.c_str(), bytes.data(), maxBytes, noteReport));
    }
    // Returns 0 for a file without data and -1 when the reader reported a failure.
    if (count == 0) return readerReported ? -1 : 0;
    const std::size_t samples = count / 2;
    // codes only grows: a longer vector keeps its entries past samples, and the return value says
    // how many entries were read.
    if (codes->size() < samples) codes->resize(samples);
    for (std::size_t i = 0; i < samples; ++i)
        (*codes)[i] = static_cast<ViUInt16>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return static_cast<int>(samples);
}

WaveformFileCheck checkWaveformFile(const std::string& path, std::int64_t maxSamples,
                                    const std::string& what) {
    WaveformFileCheck check;
    const auto refuse = [&check](std::string problem) {
        check.problem = std::move(problem);
        return check;
    };
    if (path.empty()) return refuse("No file is chosen.");
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // An error in status leaves a status that exists() reports as false, so an unreadable path is
    // refused here too.
    if (!std::filesystem::exists(status)) return refuse(path + " does not exist.");
    if (!std::filesystem::is_regular_file(status)) return refuse(path + " is not a file.");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file.is_open()) return refuse(path + " cannot be read.");

    std::uintmax_t dataBytes = size;
    if (isWavFileName(path)) {
        std::array<char, kWavHeaderSize> header{};
        if (size < kWavHeaderSize || !file.read(header.data(), header.size()))
            return refuse(path + " is too short for a WAVE file.");
        std::uint32_t claimed = 0;
        // The data length sits in bytes 40 to 43 of the header, least significant first: bytes 00
        // 10 00 00 read as 4096, which is 2048 samples.
        for (int i = 3; i >= 0; --i) claimed = (claimed << 8) | static_cast<std::uint8_t>(header[40 + i]);
        dataBytes = claimed;
        // The size test above keeps size - kWavHeaderSize from wrapping below zero.
        if (dataBytes > size - kWavHeaderSize)
            return refuse(path + " holds less data than its WAVE header says.");
    }
    if (dataBytes % 2 != 0)
        return refuse(path + " holds " + decimalText(static_cast<long long>(dataBytes)) +
                      " bytes of samples: not a whole number of 16-bit samples.");
    check.samples = static_cast<std::int64_t>(dataBytes / 2);
    if (check.samples == 0) return refuse(path + " holds no samples.");
    if (check.samples > maxSamples)
        return refuse(path + " holds " + decimalText(check.samples) + " samples; " + what +
                      " takes at most " + decimalText(maxSamples) + ".");
    return check;
}

double voltsOfCode(ViUInt16 code, ViInt16 dataFormat, ViInt16 range) {
    constexpr double kFullScaleCodes = 32768.0;
    // Worked codes on the 10 V range: signed 0x8000 is -32768, which gives -10 V. Unsigned 0 gives
    // -10 V, 32768 gives 0 V, and 65535 gives 32767 × 10 / 32768, about 9.9997 V. Any range other
    // than kq7120_10VOLT_RANGE scales to 20 V.
    const double fullScale = range == kq7120_10VOLT_RANGE ? 10.0 : 20.0;
    const double level = dataFormat == kq7120_FORMAT_SIGNED
                             ? static_cast<double>(static_cast<std::int16_t>(code))
                             : static_cast<double>(code) - kFullScaleCodes;
    return level * fullScale / kFullScaleCodes;
}

std::string sampleWaveformDirectory() {
    std::error_code error;
    // Found from the running program's own path: <prefix>/bin/program gives
    // <prefix>/share/kq7120/waveforms. The result is empty when the link cannot be read.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (program.parent_path().parent_path() / "share" / "kq7120" / "waveforms").string();
}

void previewWaveformFile(int panel, const char* graph, const std::string& path, std::int32_t maxBytes,
                         const PreviewScale& scale) {
    std::vector<ViUInt16> codes;
    // With no report callback, a failing file shows nothing. count is then 0 or -1, the loop adds
    // no values, and an empty plot is drawn.
    const int count = readWaveformCodes(path, maxBytes, &codes, nullptr);
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(voltsOfCode(codes[static_cast<std::size_t>(i)], scale.dataFormat, scale.range));
    PlotValues(panel, graph, values.data(), static_cast<int>(values.size()));
}

bool chooseWaveformFile(int panel, const char* pathBox, const char* graph, const char* title,
                        std::int32_t maxBytes, const std::string& what, const PreviewScale& scale) {
    std::string path;
    if (FileSelectPopup(sampleWaveformDirectory().c_str(), kWaveformFilePattern, kWaveformFileTypes, title,
                        "Load", 1, &path) == 0)
        return false;
    // maxBytes / 2 turns the byte limit into the number of 16-bit samples the check allows.
    if (const WaveformFileCheck check = checkWaveformFile(path, maxBytes / 2, what); !check.problem.empty()) {
        MessagePopup("ERROR", check.problem.c_str());
        return false;
    }
    int lines = 0;
    GetNumTextBoxLines(panel, pathBox, &lines);
    std::string first;
    // The box keeps the chosen path in its first line: a non-empty first line is replaced, while
    // an empty one is left below the new path.
    if (lines > 0 && GetTextBoxLine(panel, pathBox, 0, &first) == UI_SUCCESS && !first.empty())
        DeleteTextBoxLine(panel, pathBox, 0);
    InsertTextBoxLine(panel, pathBox, 0, path.c_str());
    previewWaveformFile(panel, graph, path, maxBytes, scale);
    return true;
}
