// Marks what only the simulator library itself uses (playback and the module's state behind it):
// hidden from the library's symbol table, so calls between its parts, made for every sample played,
// bind within the library instead of going through the procedure linkage table.
#pragma once

#define KQSIM_INTERNAL __attribute__((visibility("hidden")))
