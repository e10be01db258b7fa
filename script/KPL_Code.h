#pragma once
// KPL_Code: the byte code of compiled KPL scripts (.kpx) past the header.
// The interpreter reads it and the test assembler writes it; see
// docs/kpl-bytecode.md for the whole layout.

#include <cstdint>

namespace kpx {

// The 13-byte header: the version stamp and an end-of-file mark.
inline constexpr char Header[] = "[KPX 11247F]\x1a";
constexpr int HeaderSize = 13;
constexpr int MinFileSize = 14;
constexpr int MaxFileSize = 131072;

// Statement tokens.
enum : uint8_t {
    StNop = 0,
    StEndBlock = 1,
    StDeclare = 2,
    StAssign = 5,
    StProcDef = 11,
    StCall = 12,
    StFor = 14,
    StIf = 27,
    StWhile = 29,
    StRepeat = 30,
    StExit = 38,
    StCase = 39,
    StBreak = 42,
    StContinue = 43,
    StUses = 44,
    StLeave = 45,
};

// The byte that starts a block; the reader accepts any byte there.
constexpr uint8_t BlockStart = 1;
// The separator after each argument of a call, and between uses groups.
constexpr uint8_t ArgSeparator = ',';
constexpr uint8_t UsesSeparator = 13;

// Variable selectors after a variable id, ended by SelEnd.
enum : uint8_t { SelEnd = 0, SelIndex = '[', SelField = '.' };

// Expression node kinds (numeric, string and boolean expressions share the
// numbering where they share a meaning).
enum : uint8_t {
    ExLiteral = 1,   // real: 8-byte double; string: length byte + text; boolean: 1 byte
    ExInteger = 2,   // numeric only: signed 32-bit
    ExVariable = 3,  // a variable reference
    ExCall = 4,      // a procedure call, as the statement's operand
    ExUnary = 5,     // numeric: minus; boolean: not
    ExBinary = 6,    // operator byte, then two operands of the same kind
    ExConvert = 7,   // numeric: code of a string's first character; string: chr of a number
    ExBitNot = 8,    // numeric only
    ExNumCompare = 10,  // boolean: operator, two numeric operands
    ExStrCompare = 11,  // boolean: operator, two string operands
};

// Comparison operators: = # (not equal) < > l (<=) g (>=).
// Numeric binary operators: + - * / d (div) m (mod) & | ^ < (shl) > (shr).
// String binary operator: +. Boolean binary operators: & | ^.

// The expression and block nesting a script may use.
constexpr int MaxDepth = 64;

}  // namespace kpx
