#pragma once
// CRC-32 (the reflected polynomial 0xEDB88320 of zip), with which dictionary files
// and the locale file are checked for damage.

#include "platform/types.h"

// Runs the register `crc` over `length` bytes and returns its complement. Start
// with 0xFFFFFFFF for the standard CRC of a block; to go on with a running CRC,
// pass the complement of the previous result.
unsigned Crc32Update(const unsigned char* data, int length, unsigned crc);

// The same over the bytes of an open file from `offset` (from its start) to its
// end, read through a duplicate of `file`. The duplicate shares the position, so
// afterwards `file` stands at the end. A handle that cannot be duplicated gives
// the complement of `crc`; a read error ends the sum early.
unsigned Crc32File(HANDLE file, DWORD offset, unsigned crc);
