#pragma once
// CRC-16 (CCITT, XMODEM style), CRC-32 (reflected 0xEDB88320) and CRC-64
// (Jones polynomial, reflected). These values are stored in files (file list
// name index, message IDs, string list keys) and compared across programs,
// so their parameters never change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One byte into a running CRC-16: the byte enters at the low end, so callers
// run the block followed by two zero bytes to get the XMODEM check value.
uint16_t CRC16(uint8_t Octet, uint16_t CRC);

// One byte into a running reflected CRC-32; no preset, no final inversion.
uint32_t CRC32(uint8_t Octet, uint32_t CRC);

// The running CRCs over a buffer: the same as one step per byte, without
// a call per byte (for the transfer protocols' data).
uint16_t CRC16BLOCK(const void* Data, std::size_t Count, uint16_t CRC);
uint32_t CRC32BLOCK(const void* Data, std::size_t Count, uint32_t CRC);

// CRC-32 of a text, preset to all ones and not inverted at the end.
// Only the first 255 bytes count, as for a length-prefixed string.
uint32_t STRINGCRC32(std::string_view S);

// CRC-32 of a file's contents (preset all ones, not inverted);
// 0xFFFFFFFF when the file cannot be opened.
uint32_t FILECRC32(const std::string& FileName);

// Runs the reflected CRC-64 from Start over Count bytes; a null pointer
// gives all ones.
uint64_t CRC64(uint64_t Start, const void* Data, std::size_t Count);

// CRC-64 of a text's first 255 bytes, preset to all ones, not inverted.
int64_t STRINGCRC64(std::string_view S);
