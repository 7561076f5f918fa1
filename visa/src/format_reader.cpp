/*
 * Reads values from an input byte stream into caller-supplied pointers, as a scanf-like format
 * directs. parseFormat first turns the whole format into a list of steps: skip whitespace, match
 * one literal byte, or run a conversion directive. Scanner then runs these steps in order against
 * the shared ScanInput and takes one destination pointer from FormatArguments for each conversion
 * that is not suppressed. The first step that fails stops the scan, and its status is returned.
 * checkScanFormat runs only the parsing stage.
 */
#include "format_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "format_directive.h"
#include "format_escapes.h"
#include "gcc_string_restrict.h"
#include "text_compare.h"

namespace kqvisa {

namespace {

// Capacity of a text destination when neither a "#" size argument nor a width bounds it. It is one
// below VI_FIND_BUFLEN so the terminating zero at index capacity still fits in a
// VI_FIND_BUFLEN-byte buffer.
constexpr std::size_t kUnsizedTextLimit = VI_FIND_BUFLEN - 1;
// Largest accepted field width. parseDirective checks the running value after each digit, so a
// long run of digits is rejected before the accumulation can wrap.
constexpr int kMaxWidth = 65536;
// Longer numbers cannot be represented anyway; this bounds the text gathered for one.
constexpr std::size_t kMaxNumberText = 512;

// Step for a whitespace byte in the format: consumes any run of ASCII whitespace in the input,
// including an empty one.
struct SkipSpace {};
// Step for any other literal byte, after escape decoding by literalAt. The next input byte must
// equal it.
struct MatchCharacter {
    char character;
};
// One parsed "%" directive. conversion is the letter after flags, width and length, or '%' for a
// literal percent.
struct InputDirective {
    // Set by "*": the value is read and checked, but no argument pointer is taken for it.
    bool suppress = false;
    bool sizeArgument = false;  // "#"
    // Unset when no digits were given; when set, it lies between 1 and kMaxWidth.
    std::optional<std::size_t> width;
    Length length = Length::None;
    char conversion = 0;
    // Set by "^": bytes outside set are accepted instead of the bytes in it.
    bool negatedSet = false;
    std::string set;  // the characters of "%[...]"
};
using ScanStep = std::variant<SkipSpace, MatchCharacter, InputDirective>;

// Conversions that store bytes into a char buffer and so may take a "#" size argument.
bool isTextConversion(char conversion) {
    return conversion == 's' || conversion == 't' || conversion == '[' || conversion == 'c';
}

// Integer conversions accept every length except the long double one, and floating conversions
// reject h and ll. Text conversions and "%%" accept no length modifier at all, which is reported
// as unsupported rather than invalid.
ViStatus checkLength(const InputDirective& directive) {
    const Length length = directive.length;
    if (isIntegerConversion(directive.conversion)) {
        return length == Length::LongDouble ? VI_ERROR_INV_FMT : VI_SUCCESS;
    }
    if (isFloatingConversion(directive.conversion)) {
        return (length == Length::Short || length == Length::LongLong) ? VI_ERROR_INV_FMT : VI_SUCCESS;
    }
    return length == Length::None ? VI_SUCCESS : VI_ERROR_NSUP_FMT;
}

// Parses the body of "%[" from just after the bracket and leaves position after the closing "]".
// Ranges expand byte by byte, so "a-d]" adds "abcd". A descending range, a missing "]" or an empty
// set is an invalid format.
ViStatus parseSet(std::string_view format, std::size_t& position, InputDirective& directive) {
    if (position < format.size() && format[position] == '^') {
        directive.negatedSet = true;
        ++position;
    }
    // A "]" right after the opening bracket belongs to the set.
    if (position < format.size() && format[position] == ']') directive.set += format[position++];
    while (position < format.size() && format[position] != ']') {
        const char first = format[position];
        // Requires the range end to lie inside the format and not be "]". So "a-]" adds 'a' and
        // '-' as literals.
        if (position + 2 < format.size() && format[position + 1] == '-' && format[position + 2] != ']') {
            const char last = format[position + 2];
            if (last < first) return VI_ERROR_INV_FMT;
            // Counts with int over unsigned byte values, so a range ending at the highest byte
            // value still terminates.
            for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) {
                directive.set += static_cast<char>(c);
            }
            position += 3;
        } else {
            directive.set += first;
            ++position;
        }
    }
    // Reaching the end of the format means no closing bracket was found.
    if (position >= format.size() || directive.set.empty()) return VI_ERROR_INV_FMT;
    ++position;
    return VI_SUCCESS;
}

// Parses flags, width, length and conversion after a "%". "*" and "#" may repeat and mix in any
// order. For example, "%#10s" gives sizeArgument, width 10 and conversion 's'. The C flags ",",
// "@" and "!" are reported as unsupported.
ViStatus parseDirective(std::string_view format, std::size_t& position, InputDirective& directive) {
    while (position < format.size() && (format[position] == '*' || format[position] == '#')) {
        if (format[position] == '*')
            directive.suppress = true;
        else
            directive.sizeArgument = true;
        ++position;
    }
    if (position < format.size() &&
        (format[position] == ',' || format[position] == '@' || format[position] == '!')) {
        return VI_ERROR_NSUP_FMT;
    }
    if (position < format.size() && isAsciiDigit(format[position])) {
        std::size_t width = 0;
        while (position < format.size() && isAsciiDigit(format[position])) {
            width = width * 10 + static_cast<std::size_t>(format[position++] - '0');
            if (width > kMaxWidth) return VI_ERROR_INV_FMT;
        }
        // A width of "0" or "00" is invalid rather than meaning no limit.
        if (width == 0) return VI_ERROR_INV_FMT;
        directive.width = width;
    }
    if (const ViStatus status = readLength(format, position, kUnsupportedScanLengths, directive.length);
        status != VI_SUCCESS) {
        return status;
    }
    // A format that ends after the length, such as "%5l", has no conversion.
    if (position >= format.size()) return VI_ERROR_INV_FMT;
    const char conversion = format[position++];
    directive.conversion = conversion;
    if (conversion == '[') {
        if (const ViStatus status = parseSet(format, position, directive); status != VI_SUCCESS)
            return status;
    } else if (!isIntegerConversion(conversion) && !isFloatingConversion(conversion) &&
               !isTextConversion(conversion) && conversion != '%') {
        // Conversions of C or VISA this library does not take, or none at all.
        const bool unsupported = std::string_view("TbByn").find(conversion) != std::string_view::npos;
        return unsupported ? VI_ERROR_NSUP_FMT : VI_ERROR_INV_FMT;
    }
    // "#" supplies a buffer size, so it is only accepted for text conversions.
    if (directive.sizeArgument && !isTextConversion(conversion)) return VI_ERROR_NSUP_FMT;
    return checkLength(directive);
}

// Each "%" starts a directive; every other position is decoded by literalAt, which may consume
// several format bytes for one escape. The first error stops parsing and leaves steps partly
// filled, so callers discard it.
ViStatus parseFormat(std::string_view format, std::vector<ScanStep>& steps) {
    std::size_t position = 0;
    while (position < format.size()) {
        const char c = format[position];
        if (c == '%') {
            ++position;
            InputDirective directive;
            if (const ViStatus status = parseDirective(format, position, directive); status != VI_SUCCESS) {
                return status;
            }
            steps.emplace_back(std::move(directive));
            continue;
        }
        const EscapedCharacter literal = literalAt(format, position);
        position += literal.length;
        // A whitespace literal matches any amount of input whitespace, including none.
        if (isAsciiSpace(literal.character)) {
            steps.emplace_back(SkipSpace{});
        } else {
            steps.emplace_back(MatchCharacter{literal.character});
        }
    }
    return VI_SUCCESS;
}

// Holds references, so the arguments and the input must outlive it. Both advance across steps, so
// later steps see what earlier ones left.
class Scanner {
public:
    Scanner(FormatArguments& arguments, ScanInput& input) : arguments_(arguments), input_(input) {}

    ViStatus run(const std::vector<ScanStep>& steps) {
        for (const ScanStep& step : steps) {
            ViStatus status = VI_SUCCESS;
            if (std::holds_alternative<SkipSpace>(step)) {
                skipSpace();
            } else if (const auto* match = std::get_if<MatchCharacter>(&step)) {
                status = matchCharacter(match->character);
            } else {
                status = convert(std::get<InputDirective>(step));
            }
            if (status != VI_SUCCESS) return status;
        }
        return VI_SUCCESS;
    }

private:
    // What a conversion that ran out of input reports: the read failure if there was one.
    ViStatus inputMissing() const {
        // A negative status from the input is a read error and is passed on. Otherwise, plain end
        // of input is reported as VI_ERROR_IO.
        const ViStatus failure = input_.failure();
        return failure < VI_SUCCESS ? failure : VI_ERROR_IO;
    }

    // Stops at the first non-space byte or when peek yields nothing, leaving that byte unconsumed.
    void skipSpace() {
        while (const auto c = input_.peek()) {
            if (!isAsciiSpace(*c)) break;
            input_.advance();
        }
    }

    // No byte at all reports the read failure through inputMissing. A different byte is a mismatch
    // and stays unconsumed.
    ViStatus matchCharacter(char expected) {
        const auto c = input_.peek();
        if (!c) return inputMissing();
        if (*c != expected) return VI_ERROR_IO;
        input_.advance();
        return VI_SUCCESS;
    }

    // Takes the next byte if it satisfies `accepts` and the field still has room.
    template <class Accepts>
    bool takeIf(std::string& into, std::size_t& room, Accepts accepts) {
        // room counts the bytes the field may still consume. Every takeIf in one conversion draws
        // on it, so the width covers sign, prefix and digits together.
        if (room == 0) return false;
        const auto c = input_.peek();
        if (!c || !accepts(*c)) return false;
        into += *c;
        input_.advance();
        --room;
        return true;
    }

    // Stores the value through the next argument, taken as T*. With "*" no argument is consumed,
    // so the list stays aligned with the directives that are not suppressed. A null pointer is
    // VI_ERROR_USER_BUF.
    template <class T>
    ViStatus storeNumber(const InputDirective& directive, T value) {
        if (directive.suppress) return VI_SUCCESS;
        T* destination = arguments_.next<T*>();
        if (destination == nullptr) return VI_ERROR_USER_BUF;
        *destination = value;
        return VI_SUCCESS;
    }

    // Gathers sign, base prefix and digits into strings and converts them with from_chars. For %i,
    // "0x1F" reads as hex 31, "017" as octal 15 and "17" as decimal. The result is then cast to
    // the type of the length modifier.
    ViStatus convertInteger(const InputDirective& directive) {
        skipSpace();
        // For example, "%3x" on "0x1F" takes "0", "x" and "1", stores 1, and leaves "F" in the
        // input.
        std::size_t room = std::min(directive.width.value_or(kMaxNumberText), kMaxNumberText);
        bool negative = false;
        std::string sign;
        if (takeIf(sign, room, [](char c) { return c == '+' || c == '-'; })) negative = sign == "-";

        int base = 10;
        const char conversion = directive.conversion;
        if (conversion == 'o') base = 8;
        if (conversion == 'x' || conversion == 'X') base = 16;
        std::string digits;
        bool leadingZero = false;
        if (conversion == 'i' || base == 16) {
            std::string zero;
            leadingZero = takeIf(zero, room, [](char c) { return c == '0'; });
            // When no "x" follows, the consumed zero is kept as a digit. For %i it also switches
            // to octal, so "010" stores 8.
            if (leadingZero) {
                std::string marker;
                if (takeIf(marker, room, [](char c) { return c == 'x' || c == 'X'; })) {
                    base = 16;
                } else {
                    KQ_GCC_STRING_RESTRICT_BEGIN
                    digits = "0";
                    KQ_GCC_STRING_RESTRICT_END
                    if (conversion == 'i') base = 8;
                }
            }
        }
        const auto isDigit = [base](char c) {
            if (base == 8) return c >= '0' && c <= '7';
            if (base == 10) return isAsciiDigit(c);
            return isAsciiDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'f');
        };
        while (takeIf(digits, room, isDigit)) {
        }
        // "0x" without hex digits is the number 0, as C reads it.
        KQ_GCC_STRING_RESTRICT_BEGIN
        if (digits.empty() && leadingZero) digits = "0";
        KQ_GCC_STRING_RESTRICT_END
        if (digits.empty()) return inputMissingOrMismatch();

        unsigned long long magnitude = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        // from_chars reports a value above unsigned long long as out of range, and that becomes an
        // input error. The digit budget limits the length of the text but not the size of the
        // value.
        if (error != std::errc{}) return VI_ERROR_IO;
        // Negation wraps in unsigned arithmetic. The casts below then give the C result: "%d" of
        // "-1" stores -1, and "%u" of "-1" stores 4294967295.
        const unsigned long long value = negative ? 0ULL - magnitude : magnitude;

        // isSigned only chooses the stored type; the bit pattern is the same either way.
        const bool isSigned = conversion == 'd' || conversion == 'i';
        switch (directive.length) {
            case Length::Short:
                return isSigned ? storeNumber(directive, static_cast<ViInt16>(value))
                                : storeNumber(directive, static_cast<ViUInt16>(value));
            case Length::LongLong:
                return isSigned ? storeNumber(directive, static_cast<long long>(value))
                                : storeNumber(directive, value);
            default:  // plain and "l" (ViInt32)
                return isSigned ? storeNumber(directive, static_cast<ViInt32>(value))
                                : storeNumber(directive, static_cast<ViUInt32>(value));
        }
    }

    // Gathers the longest prefix that looks like a decimal number, or an inf, infinity or nan
    // word, and parses it as a double. Hex floats are not recognised: "0x1p3" reads as 0 and
    // leaves "x1p3" in the input.
    ViStatus convertFloating(const InputDirective& directive) {
        skipSpace();
        std::size_t room = std::min(directive.width.value_or(kMaxNumberText), kMaxNumberText);
        std::string text;
        std::string sign;
        // A "+" is consumed but not copied, because from_chars does not accept a leading "+".
        takeIf(sign, room, [](char c) { return c == '+' || c == '-'; });
        KQ_GCC_STRING_RESTRICT_BEGIN
        if (sign == "-") text = "-";
        KQ_GCC_STRING_RESTRICT_END

        const auto c = input_.peek();
        // A word starting with i or n is read as letters only. So "info" fails as a whole rather
        // than matching "inf".
        if (c && (asciiLower(*c) == 'i' || asciiLower(*c) == 'n')) {
            std::string word;
            while (takeIf(word, room, [](char letter) {
                return asciiLower(letter) >= 'a' && asciiLower(letter) <= 'z';
            })) {
            }
            if (!equalsNoCase(word, "inf") && !equalsNoCase(word, "infinity") && !equalsNoCase(word, "nan")) {
                return VI_ERROR_IO;
            }
            text += word;
        } else {
            // Counts digits both before and after the point, so ".5" is accepted but "." alone is
            // not.
            std::size_t digitCount = 0;
            const auto digit = [&digitCount](char d) {
                if (!isAsciiDigit(d)) return false;
                ++digitCount;
                return true;
            };
            while (takeIf(text, room, digit)) {
            }
            if (takeIf(text, room, [](char point) { return point == '.'; })) {
                while (takeIf(text, room, digit)) {
                }
            }
            if (digitCount == 0) return inputMissingOrMismatch();
            // The exponent marker is consumed even without digits after it. from_chars then stops
            // before the "e", so "1e" stores 1.
            if (takeIf(text, room, [](char e) { return e == 'e' || e == 'E'; })) {
                takeIf(text, room, [](char s) { return s == '+' || s == '-'; });
                while (takeIf(text, room, [](char d) { return isAsciiDigit(d); })) {
                }
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports an out-of-range value such as "1e999" as an error, which becomes
        // VI_ERROR_IO.
        if (end == text.data() || error != std::errc{}) return VI_ERROR_IO;
        switch (directive.length) {
            case Length::Long:
                return storeNumber(directive, value);
            case Length::LongDouble:
                // A long double destination receives only double precision, because parsing is
                // done in double.
                return storeNumber(directive, static_cast<long double>(value));
            default:
                // Plain %f, %e and %g store a float, as scanf does.
                return storeNumber(directive, static_cast<float>(value));
        }
    }

    // A conversion that found no character of its kind: either input ran out or it holds another character.
    ViStatus inputMissingOrMismatch() const { return input_.peek() ? VI_ERROR_IO : inputMissing(); }

    // Copies bytes for %s, %[, %c and %t into the next char* argument. The field width limits how
    // many input bytes are consumed, and the capacity limits how many are stored. So overlong
    // input is consumed in full but truncated in the buffer. Every conversion except %c appends a
    // terminating zero.
    ViStatus convertText(const InputDirective& directive) {
        const char conversion = directive.conversion;
        ViInt32* sizeArgument = nullptr;
        char* destination = nullptr;
        // Arguments are taken in this order: the size pointer, then the buffer. None are taken
        // when the directive is suppressed.
        if (!directive.suppress) {
            if (directive.sizeArgument) {
                sizeArgument = arguments_.next<ViInt32*>();
                if (sizeArgument == nullptr) return VI_ERROR_USER_BUF;
            }
            destination = arguments_.next<char*>();
            if (destination == nullptr) return VI_ERROR_USER_BUF;
        }
        const bool terminated = conversion != 'c';
        // How many characters the destination may hold.
        std::size_t capacity = kUnsizedTextLimit;
        // A "#" size counts the whole buffer, terminator included, so a size of 10 allows 9 bytes
        // plus the zero. Otherwise the width becomes the capacity, and the buffer must hold width
        // plus one bytes.
        if (sizeArgument != nullptr) {
            if (*sizeArgument < (terminated ? 1 : 0)) return VI_ERROR_USER_BUF;
            capacity = static_cast<std::size_t>(*sizeArgument) - (terminated ? 1 : 0);
        } else if (directive.width) {
            capacity = *directive.width;
        }
        // Without a width, %c takes exactly one byte; the other conversions are limited only by
        // the input and the set.
        const std::size_t fieldWidth =
            directive.width.value_or(conversion == 'c' ? 1 : std::numeric_limits<std::size_t>::max());

        // Only %s skips leading whitespace; %[, %c and %t take whitespace as data.
        if (conversion == 's') skipSpace();
        const auto belongs = [&directive, conversion](char c) {
            if (conversion == 's') return !isAsciiSpace(c);
            if (conversion == '[')
                return (directive.set.find(c) != std::string::npos) != directive.negatedSet;
            return true;
        };
        std::size_t taken = 0;
        std::size_t stored = 0;
        while (taken < fieldWidth) {
            const auto c = input_.peek();
            if (!c || !belongs(*c)) break;
            if (destination != nullptr && stored < capacity) destination[stored++] = *c;
            input_.advance();
            ++taken;
        }
        // %c needs all of its width bytes. Running short is a missing-input error, even though the
        // bytes already taken were stored.
        if (conversion == 'c' && taken < fieldWidth) return inputMissing();
        // %t may match nothing. That counts as success unless the input reported a read error.
        if (conversion == 't' && taken == 0 && input_.failure() < VI_SUCCESS) return input_.failure();
        if (taken == 0 && conversion != 't') return inputMissingOrMismatch();
        if (destination != nullptr && terminated) destination[stored] = '\0';
        // Reports the stored count, which excludes the terminator. It can be smaller than the
        // number of bytes consumed.
        if (sizeArgument != nullptr) *sizeArgument = static_cast<ViInt32>(stored);
        return VI_SUCCESS;
    }

    // "%%" skips whitespace before matching the percent sign.
    ViStatus convert(const InputDirective& directive) {
        if (directive.conversion == '%') {
            skipSpace();
            return matchCharacter('%');
        }
        if (isIntegerConversion(directive.conversion)) return convertInteger(directive);
        if (isFloatingConversion(directive.conversion)) return convertFloating(directive);
        return convertText(directive);
    }

    FormatArguments& arguments_;
    ScanInput& input_;
};

}  // namespace

// The whole format is parsed before anything is read, so a bad format consumes neither input nor
// arguments.
ViStatus scanText(std::string_view format, FormatArguments& arguments, ScanInput& input) {
    std::vector<ScanStep> steps;
    if (const ViStatus status = parseFormat(format, steps); status != VI_SUCCESS) return status;
    return Scanner(arguments, input).run(steps);
}

// Validates a scan format without reading input or taking arguments.
ViStatus checkScanFormat(std::string_view format) {
    std::vector<ScanStep> steps;
    return parseFormat(format, steps);
}

}  // namespace kqvisa
