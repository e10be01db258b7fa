#pragma once
// M_STRINGS: the string operations the whole system shares.
//
// Text is CP437 bytes in std::string. Routines that stand for the old
// length-prefixed strings ("short" results) cut their result at 255
// characters; the others ("long") have no limit. Case conversion touches
// only the ASCII letters. Positions in and out are 1-based, 0 meaning
// "not found", as the callers and the scripts expect.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

// Longest text a length-prefixed string holds.
inline constexpr std::size_t SHORTSTRMAX = 255;

// Padding and cutting.
std::string STRPADR(const std::string& Text, int Width, char Ch);
std::string STRPADL(const std::string& Text, int Width, char Ch);
std::string STRPADC(const std::string& Text, int Width, char Ch, bool Both);
std::string STRPADRD(const std::string& Text, int Width, char Ch);
std::string STRREP(char Ch, int Count);

// Case and characters.
std::string STRUPPER(const std::string& Text);
std::string STRLOWER(const std::string& Text);
// Whether Text holds Upper (given in upper case), letters of Text compared
// without case: the options of a command's data ("/SCAN", "NOLIST").
bool STRHASUPPER(const std::string& Text, const std::string& Upper);
// Text with every "%x" replaced by Code(x) (an unknown code gives ""), a
// "%" at the very end dropped: the command lines of protocols, archivers
// and the upload test.
std::string EXPANDPERCENTCODES(const std::string& Text, const std::function<std::string(char)>& Code);
char LOCASE(char Ch);
char UPCASE(char Ch);
std::string STRSTRIPL(const std::string& Text, char Ch);
std::string STRSTRIPR(const std::string& Text, char Ch);
std::string STRSTRIPB(const std::string& Text, char Ch);
std::string STRSTRIPLOW(const std::string& Text);
std::string STRWIDE2STR(const char* Field, int Width);
std::string STRINITIALS(const std::string& Name);
std::string STRYN(bool Value);

// Numbers.
std::string STRI2S(int64_t Value);
int64_t STRS2I(const std::string& Text);
std::string STRZERO(int32_t Value);
std::string STRCOMMA(int64_t Value);
int64_t STRH2I(const std::string& Text);
std::string STRI2H(int32_t Value, int Digits);
std::string BYTE2HEX(uint8_t Value);
std::string STRI2OCTAL(int32_t Value);
std::string STRR2S(double Value, int Decimals);
bool ISNUMBER(const std::string& Text);

// Words and positions.
int STRWORDCOUNT(const std::string& Text, char Sep);
std::string STRWORDGET(int N, const std::string& Text, char Sep);
int STRWORDPOS(int N, const std::string& Text, char Sep);
std::string STRWORDFIRST(std::string& Text, char Sep);
std::string STRWORDLAST(std::string& Text, char Sep);
int STRRPOS(char Ch, const std::string& Text);
int LASTPOS(char Ch, const std::string& Text);
std::string STRREPLACE(const std::string& Text, const std::string& Find,
                       const std::string& Replacement);
int STRWRAP(std::string& Line, std::string& Rest, int Width);

// Pipe codes.
std::string STRSTRIPPIPE(const std::string& Text);
std::string STRSTRIPPIPEFONT(const std::string& Text);
std::string STRSTRIPMCI(const std::string& Text);
int STRMCILEN(const std::string& Text);

// Other.
bool ISVALIDEMAIL(const std::string& Text);
bool PATTERNSEARCH(const std::string& Text, const std::string& Pattern);
bool GETTOKENRESULT(const std::string& Tokens);

// Menu command options: words of Options that begin with Key (case
// ignored) are taken out of Options; the value follows the first "=".
bool PULLOPTION(std::string& Options, const std::string& Key,
                std::string& Value, const std::string& Default);
bool PULLOPTION(std::string& Options, const std::string& Key, char& Value,
                char Default);
bool PULLOPTION(std::string& Options, const std::string& Key);

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, bool>)
bool PULLOPTION(std::string& Options, const std::string& Key, T& Value,
                std::type_identity_t<T> Default) {
    std::string text;
    bool found = PULLOPTION(Options, Key, text, STRI2S(Default));
    Value = static_cast<T>(STRS2I(text));
    return found;
}
