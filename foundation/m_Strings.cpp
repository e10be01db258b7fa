#include "foundation/m_Strings.h"

#include <cstdio>
#include <limits>

namespace {

std::string shortStr(std::string s) {
    if (s.size() > SHORTSTRMAX) s.resize(SHORTSTRMAX);
    return s;
}

std::size_t clampWidth(int width) {
    return width < 0 ? 0 : static_cast<std::size_t>(width);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Spaces at both ends removed.
std::string trimSpaces(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Two decimal digits at s[i], s[i+1].
bool twoDigits(const std::string& s, std::size_t i, int& value) {
    if (i + 1 >= s.size() || !isDigit(s[i]) || !isDigit(s[i + 1]))
        return false;
    value = (s[i] - '0') * 10 + (s[i + 1] - '0');
    return true;
}

bool isTruth(char c) { return c == '^' || c == '%'; }

// One parenthesised group of a token string, its parentheses gone.
std::string reduceGroup(std::string g) {
    // not: flips the token after it; "!!" acts as one "!".
    for (std::size_t p; (p = g.find('!')) != std::string::npos;) {
        if (p + 1 < g.size()) {
            if (g[p + 1] == '^') g[p + 1] = '%';
            else if (g[p + 1] == '%') g[p + 1] = '^';
        }
        g.erase(p, 1);
    }
    // or
    for (std::size_t p; (p = g.find('|')) != std::string::npos;) {
        if (p > 0 && p + 1 < g.size() && isTruth(g[p - 1]) &&
            isTruth(g[p + 1])) {
            char r = (g[p - 1] == '%' && g[p + 1] == '%') ? '%' : '^';
            g.replace(p - 1, 3, 1, r);
        } else {
            g.erase(p, 1);
        }
    }
    // and: neighbouring truth values fold into one
    std::string out;
    for (char c : g) {
        if (!out.empty() && isTruth(out.back()) && isTruth(c)) {
            if (c == '%') out.back() = '%';
        } else {
            out += c;
        }
    }
    return out;
}

// Token strings and their groups are held in 80 characters.
constexpr std::size_t TOKENMAX = 80;

}  // namespace

// ---------------------------------------------------------------- padding

std::string STRPADR(const std::string& Text, int Width, char Ch) {
    std::size_t w = clampWidth(Width);
    if (Text.size() >= w) return shortStr(Text.substr(0, w));
    return shortStr(Text + std::string(w - Text.size(), Ch));
}

std::string STRPADL(const std::string& Text, int Width, char Ch) {
    std::size_t w = clampWidth(Width);
    if (Text.size() >= w) return shortStr(Text.substr(0, w));
    return shortStr(std::string(w - Text.size(), Ch) + Text);
}

std::string STRPADC(const std::string& Text, int Width, char Ch, bool Both) {
    std::size_t w = clampWidth(Width);
    if (Text.size() > w) return Text.substr(0, w);
    std::string r(((w - Text.size()) / 2), Ch);
    r += Text;
    if (Both) r.append(w - r.size(), Ch);
    return r;
}

std::string STRPADRD(const std::string& Text, int Width, char Ch) {
    std::size_t w = clampWidth(Width);
    if (Text.size() <= w) return STRPADR(Text, Width, Ch);
    // A width below 2 leaves no room for the text; the dots are cut to it.
    if (w < 2) return std::string("..").substr(0, w);
    return shortStr(".." + Text.substr(Text.size() - (w - 2)));
}

std::string STRREP(char Ch, int Count) {
    return std::string(std::min(clampWidth(Count), SHORTSTRMAX), Ch);
}

// ------------------------------------------------------ case and characters

char LOCASE(char Ch) { return (Ch >= 'A' && Ch <= 'Z') ? Ch + 32 : Ch; }
char UPCASE(char Ch) { return (Ch >= 'a' && Ch <= 'z') ? Ch - 32 : Ch; }

std::string STRUPPER(const std::string& Text) {
    std::string r = Text;
    for (char& c : r) c = UPCASE(c);
    return r;
}

std::string EXPANDPERCENTCODES(const std::string& Text, const std::function<std::string(char)>& Code) {
    std::string out;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '%') {
            out += Text[i];
            continue;
        }
        if (++i >= Text.size()) break;
        out += Code(Text[i]);
    }
    return out;
}

bool STRHASUPPER(const std::string& Text, const std::string& Upper) {
    return STRUPPER(Text).find(Upper) != std::string::npos;
}

std::string STRLOWER(const std::string& Text) {
    std::string r = shortStr(Text);
    for (char& c : r) c = LOCASE(c);
    return r;
}

std::string STRSTRIPL(const std::string& Text, char Ch) {
    std::size_t b = Text.find_first_not_of(Ch);
    return b == std::string::npos ? std::string() : Text.substr(b);
}

std::string STRSTRIPR(const std::string& Text, char Ch) {
    std::size_t e = Text.find_last_not_of(Ch);
    return e == std::string::npos ? std::string() : Text.substr(0, e + 1);
}

std::string STRSTRIPB(const std::string& Text, char Ch) {
    return STRSTRIPL(STRSTRIPR(Text, Ch), Ch);
}

std::string STRSTRIPLOW(const std::string& Text) {
    std::string r;
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 32) r += c;
    return shortStr(r);
}

std::string STRWIDE2STR(const char* Field, int Width) {
    std::string r;
    for (std::size_t i = 0; i < clampWidth(Width) && Field[i] != 0; ++i)
        r += Field[i];
    return shortStr(r);
}

std::string STRINITIALS(const std::string& Name) {
    std::string r = Name.substr(0, 1);
    std::size_t sp = Name.find(' ');
    std::size_t second = sp == std::string::npos ? 1 : sp + 1;
    if (second < Name.size()) r += Name[second];
    return r;
}

std::string STRYN(bool Value) { return Value ? "Yes" : "No"; }

// ---------------------------------------------------------------- numbers

std::string STRI2S(int64_t Value) { return std::to_string(Value); }

int64_t STRS2I(const std::string& Text) {
    std::string t = trimSpaces(Text);
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    if (i == t.size()) return 0;
    uint64_t v = 0;
    const uint64_t limit =
        neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
            : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i])) return 0;
        unsigned d = unsigned(t[i] - '0');
        if (v > (limit - d) / 10) return 0;  // out of range: not a number
        v = v * 10 + d;
    }
    return neg ? int64_t(0 - v) : int64_t(v);
}

std::string STRZERO(int32_t Value) {
    std::string s = STRI2S(Value);
    return s.size() == 1 ? "0" + s : s.substr(0, 2);
}

std::string STRCOMMA(int64_t Value) {
    // Negative numbers are grouped by their digits, the sign in front.
    uint64_t mag = Value < 0 ? 0 - uint64_t(Value) : uint64_t(Value);
    std::string digits = std::to_string(mag);
    std::string r;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) r += ',';
        r += digits[i];
    }
    return Value < 0 ? "-" + r : r;
}

int64_t STRH2I(const std::string& Text) {
    std::size_t i = (!Text.empty() && Text[0] == '$') ? 1 : 0;
    uint64_t v = 0;
    for (int d; i < Text.size() && (d = hexValue(Text[i])) >= 0; ++i)
        v = (v << 4) | unsigned(d);
    return int64_t(v);
}

std::string STRI2H(int32_t Value, int Digits) {
    static const char hex[] = "0123456789abcdef";
    std::size_t n = std::min(clampWidth(Digits), SHORTSTRMAX);
    uint32_t v = uint32_t(Value);
    std::string r(n, '0');
    for (std::size_t i = 0; i < n && i < 8; ++i)
        r[n - 1 - i] = hex[(v >> (4 * i)) & 15];
    return r;
}

std::string BYTE2HEX(uint8_t Value) { return STRI2H(Value, 2); }

std::string STRI2OCTAL(int32_t Value) {
    std::string r;
    for (uint32_t v = uint32_t(Value); v != 0; v >>= 3)
        r.insert(r.begin(), char('0' + (v & 7)));
    return r;
}

std::string STRR2S(double Value, int Decimals) {
    int d = Decimals < 0 ? 0 : Decimals;
    int n = std::snprintf(nullptr, 0, "%.*f", d, Value);
    if (n <= 0) return {};
    std::string r(std::size_t(n) + 1, '\0');
    std::snprintf(r.data(), r.size(), "%.*f", d, Value);
    r.resize(std::size_t(n));
    return shortStr(r);
}

bool ISNUMBER(const std::string& Text) {
    std::string t = trimSpaces(Text);
    if (t.empty()) return false;
    for (char c : t)
        if (!isDigit(c)) return false;
    return true;
}

// ------------------------------------------------------ words and positions

int STRWORDCOUNT(const std::string& Text, char Sep) {
    if (Sep == ' ') {
        std::string t = trimSpaces(Text);
        if (t.empty()) return 0;
        int n = 1;
        for (std::size_t i = 1; i < t.size(); ++i)
            if (t[i] == ' ' && t[i - 1] != ' ') ++n;
        return n;
    }
    if (Text.empty()) return 0;
    int n = 1;
    for (char c : Text)
        if (c == Sep) ++n;
    return n;
}

std::string STRWORDGET(int N, const std::string& Text, char Sep) {
    std::size_t pos = 0;
    if (Sep == ' ') pos = Text.find_first_not_of(' ');
    if (pos == std::string::npos) pos = Text.size();
    for (int i = 1; i < N; ++i) {
        std::size_t s = Text.find(Sep, pos);
        if (s == std::string::npos) return {};
        pos = s + 1;
        if (Sep == ' ') {
            pos = Text.find_first_not_of(' ', pos);
            if (pos == std::string::npos) pos = Text.size();
        }
    }
    std::size_t end = Text.find(Sep, pos);
    if (end == std::string::npos) end = Text.size();
    return shortStr(Text.substr(pos, end - pos));
}

int STRWORDPOS(int N, const std::string& Text, char Sep) {
    // Runs of the separator count as one, leading ones are skipped.
    const int n = std::max(N, 1);
    int count = 0;
    std::size_t last = 0;
    for (std::size_t start = Text.find_first_not_of(Sep);
         start != std::string::npos;) {
        last = start;
        if (++count == n) return int(start) + 1;
        std::size_t sep = Text.find(Sep, start);
        if (sep == std::string::npos) break;
        start = Text.find_first_not_of(Sep, sep);
    }
    // Fewer words than asked: a single word (or none) points past the end,
    // so the rest of the text from word N is empty.
    return count <= 1 ? int(Text.size()) + 1 : int(last) + 1;
}

std::string STRWORDFIRST(std::string& Text, char Sep) {
    std::size_t p = Text.find(Sep);
    std::string r;
    if (p == std::string::npos) {
        r.swap(Text);
    } else {
        r = Text.substr(0, p);
        Text.erase(0, p + 1);
    }
    return r;
}

std::string STRWORDLAST(std::string& Text, char Sep) {
    std::size_t p = Text.rfind(Sep);
    if (p == std::string::npos) return STRWORDFIRST(Text, Sep);
    std::string r = Text.substr(p + 1);
    Text.erase(p);
    return r;
}

int STRRPOS(char Ch, const std::string& Text) {
    std::size_t p = Text.rfind(Ch);
    return p == std::string::npos ? 0 : int(p) + 1;
}

int LASTPOS(char Ch, const std::string& Text) { return STRRPOS(Ch, Text); }

std::string STRREPLACE(const std::string& Text, const std::string& Find,
                       const std::string& Replacement) {
    if (Find.empty()) return Text;
    // A replacement shorter than the search text shrinks the text at every
    // step, so looking again just before it (where a new occurrence could
    // form with the text in front) always ends. Otherwise the search goes
    // on after the inserted text: looking again could never end.
    const bool shrinks = Replacement.size() < Find.size();
    std::string r = Text;
    std::size_t from = 0;
    for (std::size_t p; (p = r.find(Find, from)) != std::string::npos;) {
        r.replace(p, Find.size(), Replacement);
        from = shrinks ? (p >= Find.size() - 1 ? p - (Find.size() - 1) : 0)
                       : p + Replacement.size();
    }
    return r;
}

int STRWRAP(std::string& Line, std::string& Rest, int Width) {
    Rest.clear();
    std::size_t w = clampWidth(Width);
    if (Line.find(' ') == std::string::npos || Line.size() < w || w == 0)
        return 0;
    // The last space at or before column Width, column 1 not counting.
    std::size_t i = w - 1;
    while (i > 0 && Line[i] != ' ') --i;
    if (i == 0) return 0;
    Rest = Line.substr(i + 1);
    Line.erase(i);
    return int(i) + 1;
}

// ------------------------------------------------------------- pipe codes

namespace {

// Walks the text dropping colour codes, and with Font also the screen and
// font codes; every other "|" sequence is kept whole.
std::string stripPipes(const std::string& s, bool font) {
    std::string r;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '|' || i + 2 >= s.size()) {
            r += s[i++];
            continue;
        }
        int v;
        if (twoDigits(s, i + 1, v)) {
            if (v >= 33) r.append(s, i, 3);
            i += 3;
            continue;
        }
        if (font) {
            std::string code = s.substr(i + 1, 2);
            if (code == "CN" || code == "CY" || code == "LC" || code == "LF") {
                i += 3;
                continue;
            }
            if (code == "SF" && i + 4 < s.size()) {
                if (!twoDigits(s, i + 3, v)) r.append(s, i, 5);
                i += 5;
                continue;
            }
        }
        r.append(s, i, 3);
        i += 3;
    }
    return r;
}

}  // namespace

std::string STRSTRIPPIPE(const std::string& Text) {
    return stripPipes(Text, false);
}

std::string STRSTRIPPIPEFONT(const std::string& Text) {
    return stripPipes(Text, true);
}

std::string STRSTRIPMCI(const std::string& Text) {
    std::string r;
    for (std::size_t i = 0; i < Text.size();) {
        if (Text[i] == '|') {
            i += 3;
        } else {
            r += Text[i++];
        }
    }
    return shortStr(r);
}

int STRMCILEN(const std::string& Text) {
    std::string s = shortStr(Text);
    for (std::size_t p; (p = s.find('|')) != std::string::npos &&
                        p + 2 < s.size();)
        s.erase(p, 3);
    return int(s.size());
}

// ------------------------------------------------------------------ other

bool ISVALIDEMAIL(const std::string& Text) {
    std::size_t at = Text.find('@');
    std::size_t dot = Text.rfind('.');
    return at != std::string::npos && dot != std::string::npos && dot > at &&
           Text.size() >= 5 && Text.find(' ') == std::string::npos;
}

bool GETTOKENRESULT(const std::string& Tokens) {
    if (Tokens.empty()) return true;
    std::string s = "(";
    for (char c : Tokens)
        if (c != '&') s += c;
    s += ')';
    for (;;) {
        std::size_t open = s.find('(');
        if (open == std::string::npos) break;
        std::size_t close = s.find(')');
        if (close == std::string::npos) {
            // An unclosed group runs to the end of the text.
            close = s.size();
        }
        std::size_t start = close == 0 ? std::string::npos
                                       : s.rfind('(', close - 1);
        if (start == std::string::npos) {
            // A ")" that closes nothing is dropped.
            s.erase(close, 1);
            continue;
        }
        std::string group =
            s.substr(start + 1, std::min(close - start - 1, TOKENMAX));
        std::size_t len = close < s.size() ? close - start + 1 : close - start;
        s.replace(start, len, reduceGroup(group));
    }
    return s.find('%') == std::string::npos;
}

bool PATTERNSEARCH(const std::string& Text, const std::string& Pattern) {
    if (Pattern.empty()) return false;
    std::string tokens, word;
    auto flush = [&] {
        if (word.empty()) return;
        tokens += Text.find(word.substr(0, TOKENMAX)) != std::string::npos
                      ? '^'
                      : '%';
        word.clear();
    };
    for (char c : Pattern) {
        if (c == '!' || c == '&' || c == '(' || c == ')' || c == '|') {
            flush();
            tokens += c;
        } else {
            word += c;
        }
    }
    flush();
    if (tokens.size() > TOKENMAX) tokens.resize(TOKENMAX);
    return GETTOKENRESULT(tokens);
}

bool PULLOPTION(std::string& Options, const std::string& Key,
                std::string& Value, const std::string& Default) {
    Value = Default;
    bool found = false;
    const std::string key = STRUPPER(Key);
    std::string kept;
    while (!Options.empty()) {
        std::string word = STRWORDFIRST(Options, ' ');
        if (word.empty()) continue;
        if (word.size() >= key.size() &&
            STRUPPER(word.substr(0, key.size())) == key) {
            found = true;
            std::size_t eq = word.find('=');
            if (eq != std::string::npos) Value = word.substr(eq + 1);
        } else {
            if (!kept.empty()) kept += ' ';
            kept += word;
        }
    }
    Options = kept;
    return found;
}

bool PULLOPTION(std::string& Options, const std::string& Key, char& Value,
                char Default) {
    std::string text;
    bool found = PULLOPTION(Options, Key, text, std::string());
    Value = UPCASE(text.empty() ? Default : text[0]);
    return found;
}

bool PULLOPTION(std::string& Options, const std::string& Key) {
    std::string ignored;
    return PULLOPTION(Options, Key, ignored, std::string());
}
