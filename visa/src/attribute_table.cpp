/*
 * Describes every attribute the library knows: its id and name, the width it is stored at, which
 * kinds of session own it, and, for writable ones, a default and a check on new values. Lookups by
 * id or by name scan the fixed table in order. fitsWidth tells whether a 64-bit state fits the
 * attribute's width, which the width-specific acceptsSetting checks do not cover on their own.
 * storeAttribute writes a value into a caller's buffer at exactly that width, or as bounded text
 * for text attributes.
 */
#include "attribute_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kqvisa {

namespace {

// Both owner bits set: the attribute answers on resource manager sessions as well as on instrument
// sessions, because the lookups in attribute_values test each bit separately.
constexpr unsigned kEverySession = kOwnedByResourceManager | kOwnedByInstrument;

// Width limits are enforced separately by fitsWidth, so anyValue still cannot let a too-wide
// number through.
bool anyValue(ViAttrState) { return true; }
bool booleanValue(ViAttrState value) { return value == VI_FALSE || value == VI_TRUE; }
// A maximum queue length of 0 is refused; every value from 1 up is accepted.
bool atLeastOne(ViAttrState value) { return value >= 1; }
// Only 0 and 1 pass, so a negative increment, which arrives as a huge unsigned state, is refused.
bool incrementValue(ViAttrState value) { return value == 0 || value == 1; }
bool ioProtocolValue(ViAttrState value) { return value == VI_PROT_NORMAL || value == VI_PROT_4882_STRS; }
bool byteOrderValue(ViAttrState value) { return value == VI_BIG_ENDIAN || value == VI_LITTLE_ENDIAN; }
// The state is unsigned, so only the upper bound needs checking: everything from 0 up to
// VI_BLCK_NPRIV passes.
bool accessPrivilegeValue(ViAttrState value) { return value <= VI_BLCK_NPRIV; }
bool readBufferModeValue(ViAttrState value) {
    return value == VI_FLUSH_ON_ACCESS || value == VI_FLUSH_DISABLE;
}
bool writeBufferModeValue(ViAttrState value) {
    return value == VI_FLUSH_ON_ACCESS || value == VI_FLUSH_WHEN_FULL;
}
// The state is reread as long long so that a sign-extended value, as signedState builds for the
// default, matches signed trigger constants; TTL0 through TTL7 are accepted as a closed range.
bool triggerIdValue(ViAttrState value) {
    const auto id = static_cast<long long>(value);
    return id == VI_TRIG_SW || (id >= VI_TRIG_TTL0 && id <= VI_TRIG_TTL7) || id == VI_TRIG_ECL0 ||
           id == VI_TRIG_ECL1;
}

// Converts a signed constant to the unsigned state by wrapping: -1 becomes 0xFFFFFFFFFFFFFFFF, and
// casting back to long long gives -1 again.
constexpr ViAttrState signedState(long long value) { return static_cast<ViAttrState>(value); }

using W = AttributeWidth;

// Read-only attributes carry no default or check: their values come from the resource.
constexpr AttributeInfo kAttributes[] = {
    {.id = VI_ATTR_RSRC_CLASS, .name = "VI_ATTR_RSRC_CLASS", .width = W::Text, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_RSRC_NAME, .name = "VI_ATTR_RSRC_NAME", .width = W::Text, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_RSRC_IMPL_VERSION,
     .name = "VI_ATTR_RSRC_IMPL_VERSION",
     .width = W::UInt32,
     .owners = kEverySession},
    {.id = VI_ATTR_RSRC_SPEC_VERSION,
     .name = "VI_ATTR_RSRC_SPEC_VERSION",
     .width = W::UInt32,
     .owners = kEverySession},
    {.id = VI_ATTR_RSRC_MANF_NAME,
     .name = "VI_ATTR_RSRC_MANF_NAME",
     .width = W::Text,
     .owners = kEverySession},
    {.id = VI_ATTR_RSRC_MANF_ID, .name = "VI_ATTR_RSRC_MANF_ID", .width = W::UInt16, .owners = kEverySession},
    {.id = VI_ATTR_RSRC_LOCK_STATE,
     .name = "VI_ATTR_RSRC_LOCK_STATE",
     .width = W::UInt32,
     .owners = kEverySession},
    {.id = VI_ATTR_INTF_TYPE, .name = "VI_ATTR_INTF_TYPE", .width = W::UInt16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_INTF_NUM, .name = "VI_ATTR_INTF_NUM", .width = W::UInt16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_INTF_INST_NAME,
     .name = "VI_ATTR_INTF_INST_NAME",
     .width = W::Text,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_TCPIP_ADDR, .name = "VI_ATTR_TCPIP_ADDR", .width = W::Text, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_TCPIP_HOSTNAME,
     .name = "VI_ATTR_TCPIP_HOSTNAME",
     .width = W::Text,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_TCPIP_DEVICE_NAME,
     .name = "VI_ATTR_TCPIP_DEVICE_NAME",
     .width = W::Text,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_VXI_LA, .name = "VI_ATTR_VXI_LA", .width = W::Int16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_SLOT, .name = "VI_ATTR_SLOT", .width = W::Int16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MANF_ID, .name = "VI_ATTR_MANF_ID", .width = W::UInt16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MODEL_CODE,
     .name = "VI_ATTR_MODEL_CODE",
     .width = W::UInt16,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MANF_NAME, .name = "VI_ATTR_MANF_NAME", .width = W::Text, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MODEL_NAME, .name = "VI_ATTR_MODEL_NAME", .width = W::Text, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MAINFRAME_LA,
     .name = "VI_ATTR_MAINFRAME_LA",
     .width = W::Int16,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_CMDR_LA, .name = "VI_ATTR_CMDR_LA", .width = W::Int16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_VXI_DEV_CLASS,
     .name = "VI_ATTR_VXI_DEV_CLASS",
     .width = W::UInt16,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MEM_SPACE, .name = "VI_ATTR_MEM_SPACE", .width = W::UInt16, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MEM_BASE, .name = "VI_ATTR_MEM_BASE", .width = W::UInt64, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_MEM_SIZE, .name = "VI_ATTR_MEM_SIZE", .width = W::UInt64, .owners = kOwnedByInstrument},
    {.id = VI_ATTR_IMMEDIATE_SERV,
     .name = "VI_ATTR_IMMEDIATE_SERV",
     .width = W::Boolean,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_4882_COMPLIANT,
     .name = "VI_ATTR_4882_COMPLIANT",
     .width = W::Boolean,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_VXI_TRIG_SUPPORT,
     .name = "VI_ATTR_VXI_TRIG_SUPPORT",
     .width = W::UInt32,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_RD_BUF_SIZE,
     .name = "VI_ATTR_RD_BUF_SIZE",
     .width = W::UInt32,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_WR_BUF_SIZE,
     .name = "VI_ATTR_WR_BUF_SIZE",
     .width = W::UInt32,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_WIN_ACCESS,
     .name = "VI_ATTR_WIN_ACCESS",
     .width = W::UInt16,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_WIN_BASE_ADDR,
     .name = "VI_ATTR_WIN_BASE_ADDR",
     .width = W::UInt64,
     .owners = kOwnedByInstrument},
    {.id = VI_ATTR_WIN_SIZE, .name = "VI_ATTR_WIN_SIZE", .width = W::UInt64, .owners = kOwnedByInstrument},

    {.id = VI_ATTR_TMO_VALUE,
     .name = "VI_ATTR_TMO_VALUE",
     .width = W::UInt32,
     .owners = kEverySession,
     .writable = true,
     .defaultValue = 2000,
     .acceptsSetting = anyValue},
    {.id = VI_ATTR_MAX_QUEUE_LENGTH,
     .name = "VI_ATTR_MAX_QUEUE_LENGTH",
     .width = W::UInt32,
     .owners = kEverySession,
     .writable = true,
     .defaultValue = 50,
     .acceptsSetting = atLeastOne},
    {.id = VI_ATTR_USER_DATA,
     .name = "VI_ATTR_USER_DATA",
     .width = W::UInt64,
     .owners = kEverySession,
     .writable = true,
     .defaultValue = 0,
     .acceptsSetting = anyValue},
    {.id = VI_ATTR_SEND_END_EN,
     .name = "VI_ATTR_SEND_END_EN",
     .width = W::Boolean,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_TRUE,
     .acceptsSetting = booleanValue},
    {.id = VI_ATTR_TERMCHAR,
     .name = "VI_ATTR_TERMCHAR",
     .width = W::UInt8,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = '\n',
     .acceptsSetting = anyValue},
    {.id = VI_ATTR_TERMCHAR_EN,
     .name = "VI_ATTR_TERMCHAR_EN",
     .width = W::Boolean,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FALSE,
     .acceptsSetting = booleanValue},
    {.id = VI_ATTR_SUPPRESS_END_EN,
     .name = "VI_ATTR_SUPPRESS_END_EN",
     .width = W::Boolean,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FALSE,
     .acceptsSetting = booleanValue},
    {.id = VI_ATTR_IO_PROT,
     .name = "VI_ATTR_IO_PROT",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_PROT_NORMAL,
     .acceptsSetting = ioProtocolValue},
    {.id = VI_ATTR_DMA_ALLOW_EN,
     .name = "VI_ATTR_DMA_ALLOW_EN",
     .width = W::Boolean,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FALSE,
     .acceptsSetting = booleanValue},
    {.id = VI_ATTR_FILE_APPEND_EN,
     .name = "VI_ATTR_FILE_APPEND_EN",
     .width = W::Boolean,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FALSE,
     .acceptsSetting = booleanValue},
    {.id = VI_ATTR_RD_BUF_OPER_MODE,
     .name = "VI_ATTR_RD_BUF_OPER_MODE",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FLUSH_DISABLE,
     .acceptsSetting = readBufferModeValue},
    {.id = VI_ATTR_WR_BUF_OPER_MODE,
     .name = "VI_ATTR_WR_BUF_OPER_MODE",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_FLUSH_WHEN_FULL,
     .acceptsSetting = writeBufferModeValue},
    {.id = VI_ATTR_SRC_INCREMENT,
     .name = "VI_ATTR_SRC_INCREMENT",
     .width = W::Int32,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = 1,
     .acceptsSetting = incrementValue},
    {.id = VI_ATTR_DEST_INCREMENT,
     .name = "VI_ATTR_DEST_INCREMENT",
     .width = W::Int32,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = 1,
     .acceptsSetting = incrementValue},
    {.id = VI_ATTR_SRC_BYTE_ORDER,
     .name = "VI_ATTR_SRC_BYTE_ORDER",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_BIG_ENDIAN,
     .acceptsSetting = byteOrderValue},
    {.id = VI_ATTR_DEST_BYTE_ORDER,
     .name = "VI_ATTR_DEST_BYTE_ORDER",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_BIG_ENDIAN,
     .acceptsSetting = byteOrderValue},
    {.id = VI_ATTR_WIN_BYTE_ORDER,
     .name = "VI_ATTR_WIN_BYTE_ORDER",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_BIG_ENDIAN,
     .acceptsSetting = byteOrderValue},
    {.id = VI_ATTR_SRC_ACCESS_PRIV,
     .name = "VI_ATTR_SRC_ACCESS_PRIV",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_DATA_PRIV,
     .acceptsSetting = accessPrivilegeValue},
    {.id = VI_ATTR_DEST_ACCESS_PRIV,
     .name = "VI_ATTR_DEST_ACCESS_PRIV",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_DATA_PRIV,
     .acceptsSetting = accessPrivilegeValue},
    {.id = VI_ATTR_WIN_ACCESS_PRIV,
     .name = "VI_ATTR_WIN_ACCESS_PRIV",
     .width = W::UInt16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = VI_DATA_PRIV,
     .acceptsSetting = accessPrivilegeValue},
    {.id = VI_ATTR_TRIG_ID,
     .name = "VI_ATTR_TRIG_ID",
     .width = W::Int16,
     .owners = kOwnedByInstrument,
     .writable = true,
     .defaultValue = signedState(VI_TRIG_SW),
     .acceptsSetting = triggerIdValue},
};

// For signed T the state is read back as long long before the range test: for Int16, a state made
// from -1 reads as -1 and fits, while 40000 does not. For unsigned T a negative value arrives huge
// and fails; for UInt8, 255 fits and 256 does not.
template <class T>
bool fitsType(ViAttrState value) {
    if constexpr (std::is_signed_v<T>) {
        const auto number = static_cast<long long>(value);
        return number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
    } else {
        return value <= std::numeric_limits<T>::max();
    }
}

// Narrows to T and copies the bytes, so the destination need not be aligned for T; exactly
// sizeof(T) bytes are written, and the caller's buffer must be at least that large.
template <class T>
void storeNumber(ViAttrState value, void* destination) {
    const T number = static_cast<T>(value);
    std::memcpy(destination, &number, sizeof number);
}

}  // namespace

// The span views a static table, so it stays valid for the whole program.
std::span<const AttributeInfo> attributeTable() { return kAttributes; }

// Linear scan returning the first entry with the id, or nullptr when none matches.
const AttributeInfo* findAttribute(ViAttr id) {
    const auto found = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                    [id](const AttributeInfo& info) { return info.id == id; });
    return found == std::end(kAttributes) ? nullptr : found;
}

// Exact, case-sensitive comparison with each entry's name; nullptr when none matches.
const AttributeInfo* findAttribute(std::string_view name) {
    const auto found = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                    [name](const AttributeInfo& info) { return info.name == name; });
    return found == std::end(kAttributes) ? nullptr : found;
}

// UInt64 always fits because the state itself is 64 bits. Text never takes a number. The final
// return is reached only for an enumerator outside the listed cases.
bool fitsWidth(AttributeWidth width, ViAttrState value) {
    switch (width) {
        case W::UInt8:
            return fitsType<ViUInt8>(value);
        case W::Boolean:
            return fitsType<ViBoolean>(value);
        case W::UInt16:
            return fitsType<ViUInt16>(value);
        case W::Int16:
            return fitsType<ViInt16>(value);
        case W::UInt32:
            return fitsType<ViUInt32>(value);
        case W::Int32:
            return fitsType<ViInt32>(value);
        case W::UInt64:
            return true;
        case W::Text:
            return false;
    }
    return false;
}

// Text attributes are written as at most VI_FIND_BUFLEN - 1 characters plus a terminating NUL, so
// the destination must hold VI_FIND_BUFLEN bytes. A text ten characters longer than that limit
// loses its tail.
void storeAttribute(AttributeWidth width, const AttributeValue& value, void* destination) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::size_t count = std::min<std::size_t>(text->size(), VI_FIND_BUFLEN - 1);
        auto* out = static_cast<char*>(destination);
        std::memcpy(out, text->data(), count);
        out[count] = '\0';
        return;
    }
    // A number goes out at the attribute's width, narrowed by storeNumber; a Text width with a
    // number writes nothing.
    const ViAttrState number = std::get<ViAttrState>(value);
    switch (width) {
        case W::UInt8:
            storeNumber<ViUInt8>(number, destination);
            break;
        case W::Boolean:
            storeNumber<ViBoolean>(number, destination);
            break;
        case W::UInt16:
            storeNumber<ViUInt16>(number, destination);
            break;
        case W::Int16:
            storeNumber<ViInt16>(number, destination);
            break;
        case W::UInt32:
            storeNumber<ViUInt32>(number, destination);
            break;
        case W::Int32:
            storeNumber<ViInt32>(number, destination);
            break;
        case W::UInt64:
            storeNumber<ViUInt64>(number, destination);
            break;
        case W::Text:
            break;
    }
}

}  // namespace kqvisa
