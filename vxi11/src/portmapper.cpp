/*
 * Encodes and decodes the portmapper's mapping record (program, version, protocol and port) and
 * its one-value port and bool replies, with each field a 4-byte XDR item.
 */
#include "vxi11/portmapper.h"

namespace vxi11 {

void encodeTo(XdrWriter& writer, const Mapping& message) {
    writer.putUint32(message.prog);
    writer.putUint32(message.vers);
    writer.putUint32(message.prot);
    writer.putUint32(message.port);
}

void decodeFrom(XdrReader& reader, Mapping& message) {
    message.prog = reader.getUint32();
    message.vers = reader.getUint32();
    message.prot = reader.getUint32();
    message.port = reader.getUint32();
}

void encodeTo(XdrWriter& writer, const PortmapperPort& message) { writer.putUint32(message.port); }

void decodeFrom(XdrReader& reader, PortmapperPort& message) { message.port = reader.getUint32(); }

void encodeTo(XdrWriter& writer, const PortmapperBool& message) { writer.putBool(message.success); }

// Anything but 0 or 1 fails the reader with badValue and gives false.
void decodeFrom(XdrReader& reader, PortmapperBool& message) { message.success = reader.getBool(); }

}  // namespace vxi11
