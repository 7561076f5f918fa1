/*
 * Builds output bytes from a printf-like format and its arguments. formatText walks the format:
 * literals decoded by literalAt are appended, and each "%" is parsed by DirectiveParser and
 * rendered by formatDirective. formatDirective dispatches to the integer, floating, string or
 * character formatter, and all of these end in appendField, which applies width, alignment and
 * padding. Parsing and formatting alternate, so an error partway leaves earlier output and
 * consumed arguments in place.
 */
#include "format_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "format_directive.h"
#include "format_escapes.h"
#include "gcc_string_restrict.h"
#include "text_compare.h"

namespace kqvisa {

namespace {

// A width or precision this large is a caller's mistake, not a field to allocate.
constexpr int kMaxFieldSize = 65536;
// Digits after the point for %f and %e, or significant digits for %g, when no precision is given.
constexpr int kDefaultPrecision = 6;

// precision stays unset when absent or when a "*" argument for it is negative.
struct OutputDirective {
    bool leftAlign = false;
    bool forceSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    std::optional<int> precision;
    Length length = Length::None;
    char conversion = 0;
};

// Parses one directive from just after its "%". It takes "*" width and precision from the shared
// argument list, so they are consumed before the value. position() then tells the caller where the
// format continues.
class DirectiveParser {
public:
    DirectiveParser(std::string_view format, std::size_t position, FormatArguments& arguments)
        : format_(format), position_(position), arguments_(arguments) {}

    // Reads one directive after its "%"; the status tells why it cannot be used.
    ViStatus parse(OutputDirective& directive) {
        // Flags may repeat and come in any order; the loop stops at the first byte that is not a
        // flag. In "%08d" the '0' is a flag and 8 is the width.
        while (!atEnd()) {
            const char flag = peek();
            if (flag == '-')
                directive.leftAlign = true;
            else if (flag == '+')
                directive.forceSign = true;
            else if (flag == ' ')
                directive.spaceSign = true;
            else if (flag == '#')
                directive.alternate = true;
            else if (flag == '0')
                directive.zeroPad = true;
            else if (flag == ',' || flag == '@' || flag == '!')
                return VI_ERROR_NSUP_FMT;
            else
                break;
            ++position_;
        }
        if (!atEnd() && peek() == '*') {
            ++position_;
            const int width = arguments_.next<int>();
            // A negative "*" width means left alignment with its absolute value: -8 gives
            // leftAlign and width 8.
            if (width < 0) directive.leftAlign = true;
            // Checking the range before negating also keeps -width from overflowing int.
            if (width < -kMaxFieldSize || width > kMaxFieldSize) return VI_ERROR_INV_FMT;
            directive.width = width < 0 ? -width : width;
        } else if (!readNumber(directive.width)) {
            return VI_ERROR_INV_FMT;
        }
        if (!atEnd() && peek() == '.') {
            ++position_;
            if (!atEnd() && peek() == '*') {
                ++position_;
                const int precision = arguments_.next<int>();
                if (precision > kMaxFieldSize) return VI_ERROR_INV_FMT;
                // A negative "*" precision counts as no precision at all.
                if (precision >= 0) directive.precision = precision;
            } else {
                // A "." with no digits gives precision 0.
                int precision = 0;
                if (!readNumber(precision)) return VI_ERROR_INV_FMT;
                directive.precision = precision;
            }
        }
        if (const ViStatus status =
                readLength(format_, position_, kUnsupportedPrintLengths, directive.length);
            status != VI_SUCCESS) {
            return status;
        }
        if (atEnd()) return VI_ERROR_INV_FMT;
        directive.conversion = format_[position_++];
        return VI_SUCCESS;
    }

    std::size_t position() const { return position_; }

private:
    bool atEnd() const { return position_ >= format_.size(); }
    char peek() const { return format_[position_]; }

    // Reads zero or more digits into value, leaving it unchanged if there are none. Returns false
    // only when the number passes kMaxFieldSize; the check runs after each digit, so value cannot
    // overflow.
    bool readNumber(int& value) {
        while (!atEnd() && isAsciiDigit(peek())) {
            value = value * 10 + (peek() - '0');
            if (value > kMaxFieldSize) return false;
            ++position_;
        }
        return true;
    }

    std::string_view format_;
    std::size_t position_;
    FormatArguments& arguments_;
};

// Pads prefix plus body out to the width. Left alignment puts spaces after and takes precedence
// over zero padding. Zero padding goes between prefix and body, so "-42" at width 6 becomes
// "-00042". Otherwise spaces go before. zeroPadAllowed lets callers turn zero padding off.
void appendField(std::string& output, std::string_view prefix, std::string_view body,
                 const OutputDirective& directive, bool zeroPadAllowed) {
    const std::size_t size = prefix.size() + body.size();
    const std::size_t padding = static_cast<std::size_t>(directive.width) > size ? directive.width - size : 0;
    if (directive.leftAlign) {
        output.append(prefix).append(body).append(padding, ' ');
    } else if (directive.zeroPad && zeroPadAllowed) {
        output.append(prefix).append(padding, '0').append(body);
    } else {
        output.append(padding, ' ').append(prefix).append(body);
    }
}

// 64 chars hold any unsigned long long in base 8, 10 or 16. to_chars writes lowercase letters, so
// upperCase converts them.
std::string digitsOf(unsigned long long value, int base, bool upperCase) {
    char digits[64];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value, base);
    std::string text(digits, end);
    if (upperCase) {
        for (char& c : text) c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

// Reads the argument at its promoted width and narrows it for "h". It then handles sign and
// magnitude separately, so the most negative value prints correctly.
ViStatus formatInteger(const OutputDirective& directive, FormatArguments& arguments, std::string& output) {
    const char conversion = directive.conversion;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    bool negative = false;
    unsigned long long magnitude = 0;
    if (directive.length == Length::LongDouble) return VI_ERROR_INV_FMT;
    if (isSigned) {
        long long value = 0;
        switch (directive.length) {
            case Length::Short:
                value = static_cast<short>(arguments.next<int>());
                break;
            case Length::LongLong:
                value = arguments.next<long long>();
                break;
            default:
                value = arguments.next<int>();
                break;  // plain and "l" (ViInt32)
        }
        negative = value < 0;
        // Negating in unsigned arithmetic gives the magnitude of LLONG_MIN without overflow.
        magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    } else {
        switch (directive.length) {
            case Length::Short:
                magnitude = static_cast<unsigned short>(arguments.next<unsigned>());
                break;
            case Length::LongLong:
                magnitude = arguments.next<unsigned long long>();
                break;
            default:
                magnitude = arguments.next<unsigned>();
                break;
        }
    }

    const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    // Precision 0 with value 0 prints no digits, so "%.0d" of 0 yields an empty body that is still
    // padded to the width.
    std::string digits = (directive.precision == 0 && magnitude == 0)
                             ? std::string()
                             : digitsOf(magnitude, base, conversion == 'X');
    // Precision is a minimum digit count: "%.5d" of 42 gives "00042".
    if (directive.precision && digits.size() < static_cast<std::size_t>(*directive.precision)) {
        digits.insert(0, *directive.precision - digits.size(), '0');
    }
    std::string prefix;
    if (negative)
        prefix = "-";
    else if (isSigned && directive.forceSign)
        prefix = "+";
    else if (isSigned && directive.spaceSign)
        prefix = " ";
    // The alternate octal form adds a zero only when the digits do not already start with one.
    // "%#o" of 8 gives "010", and of 0 gives "0".
    KQ_GCC_STRING_RESTRICT_BEGIN
    if (directive.alternate && conversion == 'o' && (digits.empty() || digits.front() != '0'))
        digits.insert(0, "0");
    KQ_GCC_STRING_RESTRICT_END
    if (directive.alternate && base == 16 && magnitude != 0) prefix = conversion == 'X' ? "0X" : "0x";
    // The "0x" prefix is omitted for zero. Giving a precision disables the "0" flag.
    appendField(output, prefix, digits, directive, !directive.precision);
    return VI_SUCCESS;
}

// Writes into a buffer sized for the precision plus the longest integer part, then trims it to the
// written length.
std::string floatingText(double value, std::chars_format style, int precision) {
    // Fixed notation of the largest double has 309 digits before the point.
    std::string text(static_cast<std::size_t>(precision) + 330, '\0');
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, style, precision);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// Removes trailing zeros of the fraction, and the point too if nothing is left, while keeping any
// exponent. "1.500" becomes "1.5", and "2.000e+10" becomes "2e+10".
void stripTrailingZeros(std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return;
    const std::size_t exponent = text.find('e');
    const std::size_t fractionEnd = exponent == std::string::npos ? text.size() : exponent;
    std::size_t keep = fractionEnd;
    while (keep > point + 1 && text[keep - 1] == '0') --keep;
    if (keep == point + 1) keep = point;
    text.erase(keep, fractionEnd - keep);
}

// Adds a point after the mantissa for "#" when none exists. "3" becomes "3.", and "1e+10" becomes
// "1.e+10".
void ensurePoint(std::string& text) {
    if (text.find('.') != std::string::npos) return;
    const std::size_t exponent = text.find('e');
    KQ_GCC_STRING_RESTRICT_BEGIN
    text.insert(exponent == std::string::npos ? text.size() : exponent, ".");
    KQ_GCC_STRING_RESTRICT_END
}

// %g: fixed or scientific depending on the exponent, as C defines it.
std::string generalText(double magnitude, int precision, bool alternate) {
    // Precision 0 counts as one significant digit.
    const int significant = precision == 0 ? 1 : precision;
    // Scientific formatting rounds first to find the decimal exponent. For 0.0001234 at precision
    // 6 this gives "1.23400e-04", so the exponent is -4.
    std::string text = floatingText(magnitude, std::chars_format::scientific, significant - 1);
    int exponent = 0;
    const std::size_t e = text.find('e');
    const char* exponentBegin = text.data() + e + 1;
    // from_chars does not accept a leading "+", so the exponent's plus sign is skipped before
    // parsing.
    if (*exponentBegin == '+') ++exponentBegin;
    std::from_chars(exponentBegin, text.data() + text.size(), exponent);
    // Fixed notation is used when -4 <= exponent < significant, with significant - 1 - exponent
    // fraction digits. In the example that is 9 digits, "0.000123400", trimmed to "0.0001234".
    if (significant > exponent && exponent >= -4) {
        text = floatingText(magnitude, std::chars_format::fixed, significant - 1 - exponent);
    }
    if (alternate) {
        ensurePoint(text);
    } else {
        stripTrailingZeros(text);
    }
    return text;
}

// Every floating argument is formatted as a double; an "L" argument is read as long double and
// converted. The sign comes from signbit, so -0.0 prints "-0.000000", and the rest works on the
// magnitude.
ViStatus formatFloating(const OutputDirective& directive, FormatArguments& arguments, std::string& output) {
    if (directive.length == Length::Short || directive.length == Length::LongLong) return VI_ERROR_INV_FMT;
    const double value = directive.length == Length::LongDouble
                             ? static_cast<double>(arguments.next<long double>())
                             : arguments.next<double>();
    const char conversion = directive.conversion;
    const bool upperCase = conversion == 'F' || conversion == 'E' || conversion == 'G';
    std::string prefix;
    if (std::signbit(value))
        prefix = "-";
    else if (directive.forceSign)
        prefix = "+";
    else if (directive.spaceSign)
        prefix = " ";

    std::string body;
    const bool finite = std::isfinite(value);
    // nan and inf ignore precision. Passing finite=false to appendField pads them with spaces even
    // under "0".
    if (!finite) {
        body = std::isnan(value) ? "nan" : "inf";
    } else {
        const double magnitude = std::fabs(value);
        const int precision = directive.precision.value_or(kDefaultPrecision);
        if (conversion == 'f' || conversion == 'F') {
            body = floatingText(magnitude, std::chars_format::fixed, precision);
            if (directive.alternate) ensurePoint(body);
        } else if (conversion == 'e' || conversion == 'E') {
            body = floatingText(magnitude, std::chars_format::scientific, precision);
            if (directive.alternate) ensurePoint(body);
        } else {
            body = generalText(magnitude, precision, directive.alternate);
        }
    }
    // Uppercasing the whole body turns "e" into "E" and "inf" or "nan" into "INF" or "NAN".
    if (upperCase) {
        for (char& c : body) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    appendField(output, prefix, body, directive, finite);
    return VI_SUCCESS;
}

// Takes a const char* argument; a null pointer is VI_ERROR_USER_BUF. Any length modifier is
// reported as unsupported.
ViStatus formatString(const OutputDirective& directive, FormatArguments& arguments, std::string& output) {
    if (directive.length != Length::None) return VI_ERROR_NSUP_FMT;
    const char* text = arguments.next<const char*>();
    if (text == nullptr) return VI_ERROR_USER_BUF;
    // With a precision the argument need not be terminated within it, so never read past it.
    const std::size_t length = directive.precision
                                   ? strnlen(text, static_cast<std::size_t>(*directive.precision))
                                   : std::strlen(text);
    appendField(output, {}, std::string_view(text, length), directive, false);
    return VI_SUCCESS;
}

// The int argument is cut to a char. The "0" flag is ignored, so padding is always spaces.
ViStatus formatCharacter(const OutputDirective& directive, FormatArguments& arguments, std::string& output) {
    if (directive.length != Length::None) return VI_ERROR_NSUP_FMT;
    const char character = static_cast<char>(arguments.next<int>());
    appendField(output, {}, std::string_view(&character, 1), directive, false);
    return VI_SUCCESS;
}

// "%%" ignores any flags and width. %b, %B and %y are unsupported, and any other unknown letter is
// an invalid format.
ViStatus formatDirective(const OutputDirective& directive, FormatArguments& arguments, std::string& output) {
    if (isIntegerConversion(directive.conversion)) return formatInteger(directive, arguments, output);
    if (isFloatingConversion(directive.conversion)) return formatFloating(directive, arguments, output);
    switch (directive.conversion) {
        case 's':
            return formatString(directive, arguments, output);
        case 'c':
            return formatCharacter(directive, arguments, output);
        case '%':
            output += '%';
            return VI_SUCCESS;
        case 'b':
        case 'B':
        case 'y':
            return VI_ERROR_NSUP_FMT;
        default:
            return VI_ERROR_INV_FMT;
    }
}

}  // namespace

// Each directive is parsed and formatted before position moves past it. messageEnds records the
// byte offset just after each newline written from the format.
ViStatus formatText(std::string_view format, FormatArguments& arguments, FormattedText& output) {
    std::size_t position = 0;
    while (position < format.size()) {
        const char c = format[position];
        if (c == '%') {
            OutputDirective directive;
            DirectiveParser parser(format, position + 1, arguments);
            if (const ViStatus status = parser.parse(directive); status != VI_SUCCESS) return status;
            if (const ViStatus status = formatDirective(directive, arguments, output.bytes);
                status != VI_SUCCESS) {
                return status;
            }
            position = parser.position();
            continue;
        }
        const EscapedCharacter literal = literalAt(format, position);
        output.bytes += literal.character;
        // Only a newline of the format itself ends a message, never one inside an argument.
        if (literal.character == '\n') output.messageEnds.push_back(output.bytes.size());
        position += literal.length;
    }
    return VI_SUCCESS;
}

}  // namespace kqvisa
