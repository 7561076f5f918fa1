// GCC 12 warns falsely (-Wrestrict, "accessing 9223372036854775810 or more bytes ... may overlap")
// inside its own std::string code when, at -O2 and above, it inlines a string built from a literal
// and a temporary string, or a short literal assigned to a string: a known false positive of that
// compiler. The statements where it arises are wrapped in these two markers, which silence that one
// warning there on GCC and are empty on other compilers.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define KQ_GCC_STRING_RESTRICT_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KQ_GCC_STRING_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define KQ_GCC_STRING_RESTRICT_BEGIN
#define KQ_GCC_STRING_RESTRICT_END
#endif
