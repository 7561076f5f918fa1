/*
 * Writes one line for each traced VISA call to the file named by the KQ7120_VISA_TRACE environment
 * variable. The file is opened on first use and stays open for the life of the process. Each line
 * is built in memory from the UTC time, process id, session, resource, operation name,
 * per-operation arguments and the status, then written with O_APPEND. ioTraceOn reports whether
 * the file is open, and writeIoTrace does nothing while it is not.
 */
#include "io_trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "attribute_table.h"
#include "status_text.h"

namespace kqvisa {
namespace {

// Its value is the path of the trace file.
constexpr const char* kTraceVariable = "KQ7120_VISA_TRACE";
// Bytes of a message and words of a block move shown per line; the counts are always complete.
constexpr std::size_t kMaxShownBytes = 256;
// The line shows only the first 32 words of a block move, although the word count printed before
// them covers them all.
constexpr std::size_t kMaxShownWords = 32;

// The file descriptor, or -1 when the trace is off or its file cannot be opened.
int openTraceFile() {
    const char* path = std::getenv(kTraceVariable);
    // An unset or empty variable turns the trace off without any message.
    if (path == nullptr || *path == '\0') return -1;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // The failure is reported once, because traceFile caches the -1 and never tries again.
    if (fd < 0)
        std::fprintf(stderr, "libvisa: cannot open the I/O trace %s: %s\n", path, std::strerror(errno));
    return fd;
}

int traceFile() {
    // A function-local static is initialised once, even when several threads race here, so the
    // variable is read only on the first call.
    static const int fd = openTraceFile();
    return fd;
}

void appendNumber(std::string& line, const char* format, unsigned long long value) {
    char text[32];
    // Each caller passes a format with exactly one unsigned long long conversion.
    const int length = std::snprintf(text, sizeof text, format, value);
    line.append(text, static_cast<std::size_t>(length));
}

void appendTime(std::string& line) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part of a second: 5000123456 µs since the epoch gives 123456,
    // printed as ".123456Z".
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    // gmtime_r fills the caller's struct, so threads tracing at once do not share a buffer.
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    line.append(text, length);
    appendNumber(line, ".%06lluZ", static_cast<unsigned long long>(micros));
}

// Printable ASCII as is; quotes, backslashes and every other byte as C escapes; cut at a bound.
void appendQuoted(std::string& line, std::string_view bytes) {
    line += " \"";
    // substr clamps the text to 256 bytes: a 300-byte message shows 256 bytes followed by "...",
    // while the count printed before it still says 300.
    const std::string_view shown = bytes.substr(0, kMaxShownBytes);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters and bytes from 0x80 up go to the default branch; the range test uses
        // the unsigned byte, so 0xE9 prints as "\xe9".
        switch (c) {
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            case '"':
                line += "\\\"";
                break;
            case '\\':
                line += "\\\\";
                break;
            default:
                if (byte >= 0x20 && byte < 0x7F) {
                    line += c;
                } else {
                    appendNumber(line, "\\x%02llx", byte);
                }
        }
    }
    line += '"';
    if (shown.size() < bytes.size()) line += "...";
}

void appendMessage(std::string& line, std::string_view bytes) {
    appendNumber(line, " %llu bytes", bytes.size());
    appendQuoted(line, bytes);
}

void appendWords(std::string& line, const std::vector<std::uint16_t>& words) {
    appendNumber(line, " %llu words [", words.size());
    for (std::size_t i = 0; i < words.size() && i < kMaxShownWords; ++i) {
        // Only the first word has no leading space: {1, 0xABCD} gives " 2 words [0x0001 0xabcd]".
        appendNumber(line, i == 0 ? "0x%04llx" : " 0x%04llx", words[i]);
    }
    line += ']';
    if (words.size() > kMaxShownWords) line += "...";
}

void appendAttribute(std::string& line, ViAttr attribute) {
    // Attributes found in the table are shown by name, others as 8 hex digits.
    if (const AttributeInfo* info = findAttribute(attribute)) {
        line += ' ';
        line += info->name;
    } else {
        appendNumber(line, " 0x%08llx", attribute);
    }
}

void appendStatus(std::string& line, ViStatus status) {
    // The cast to 32 bits makes a negative status print as 8 hex digits: -1 becomes 0xffffffff,
    // not sixteen f's.
    appendNumber(line, " -> 0x%08llx", static_cast<std::uint32_t>(status));
    if (const auto known = findStatusText(status)) {
        line += ' ';
        line += known->name;
    }
}

// The arguments and results worth reading for each operation, as the record keeps them.
void appendArguments(std::string& line, const TraceRecord& record) {
    switch (record.op) {
        case Op::OpenDefaultRM:
        case Op::Open:
            if (!record.data.empty()) appendQuoted(line, record.data);
            // The new session is shown only when the status is not an error, which includes the
            // positive warning codes.
            if (record.status >= VI_SUCCESS) appendNumber(line, " new session %llu", record.value);
            break;
        case Op::FindRsrc:
            appendQuoted(line, record.data);
            appendNumber(line, " found %llu", record.value);
            break;
        case Op::FindNext:
        case Op::ParseRsrc:
            appendQuoted(line, record.data);
            break;
        case Op::GetAttribute:
        case Op::SetAttribute:
            appendAttribute(line, record.attribute);
            // Text in data takes precedence over the numeric value, which is printed only when no
            // text was recorded.
            if (!record.data.empty()) {
                appendQuoted(line, record.data);
            } else {
                appendNumber(line, " = %llu", record.value);
            }
            break;
        case Op::StatusDesc:
            appendNumber(line, " 0x%08llx", static_cast<std::uint32_t>(record.value));
            appendQuoted(line, record.data);
            break;
        case Op::Write:
        case Op::Read:
            if (record.formatted) line += " formatted";
            appendMessage(line, record.data);
            break;
        case Op::In16:
        case Op::Out16:
        case Op::Peek16:
        case Op::Poke16:
            appendNumber(line, " space %llu", record.space);
            appendNumber(line, " offset 0x%02llx", record.offset);
            appendNumber(line, " = 0x%04llx", record.value);
            break;
        case Op::MoveIn16:
        case Op::MoveOut16:
            appendNumber(line, " space %llu", record.space);
            appendNumber(line, " offset 0x%02llx", record.offset);
            appendWords(line, record.words);
            break;
        case Op::MapAddress:
            appendNumber(line, " space %llu", record.space);
            appendNumber(line, " offset 0x%02llx", record.offset);
            appendNumber(line, " size 0x%02llx", record.value);
            break;
        case Op::ReadSTB:
            appendNumber(line, " = 0x%02llx", record.value);
            break;
        case Op::Flush:
        case Op::AssertTrigger:
        case Op::EnableEvent:
        case Op::DisableEvent:
        case Op::DiscardEvents:
        case Op::WaitOnEvent:
            appendNumber(line, " 0x%llx", record.value);
            break;
        case Op::Lock:
            // A type that is neither exclusive nor shared is still traced, as " no such lock
            // type".
            line += record.value == VI_EXCLUSIVE_LOCK ? " exclusive"
                    : record.value == VI_SHARED_LOCK  ? " shared"
                                                      : " no such lock type";
            if (!record.data.empty()) appendQuoted(line, record.data);
            break;
        // These operations have nothing to show beyond the status.
        case Op::Close:
        case Op::Unlock:
        case Op::UnmapAddress:
        case Op::Clear:
        case Op::In8:
        case Op::Out8:
            break;
    }
}

}  // namespace

bool ioTraceOn() { return traceFile() >= 0; }

void writeIoTrace(const TraceRecord& record) {
    const int fd = traceFile();
    // With the trace off, no line is built at all.
    if (fd < 0) return;
    std::string line;
    appendTime(line);
    // The process id tells apart lines from several processes appending to the same file.
    appendNumber(line, " pid %llu", static_cast<unsigned long long>(::getpid()));
    appendNumber(line, " session %llu", record.session);
    if (!record.resource.empty()) appendQuoted(line, record.resource);
    line += ' ';
    line += opName(record.op);
    appendArguments(line, record);
    appendStatus(line, record.status);
    line += '\n';
    // One write per line with O_APPEND: nothing is buffered in the process, and lines from several
    // processes sharing the file do not interleave.
    std::size_t written = 0;
    // The loop resumes after partial writes; an error or a zero-length write drops the rest of the
    // line without any report.
    while (written < line.size()) {
        const ssize_t count = ::write(fd, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace kqvisa
