/*
 * Classifies single 16-bit units by the character classes of XML and builds the checks of names,
 * tokens and processing-instruction targets on them. IsLetter and IsDigit feed IsFirstNameChar and
 * IsNameChar, which in turn decide IsValidName, IsValidToken and, through ArePieces, lists of
 * either. The escaping functions use IsNameChar too, by way of ReferenceEnd, to tell an existing
 * entity reference from a bare ampersand. Trimming and the caseless comparison go through the
 * replaceable function variables, so a replacement routine changes the results here as well.
 */
#include "XMLCharClasses.h"

#include "Rvxmlstrings.h"
#include "platform/rtl/Classes.h"

#include <algorithm>

namespace {

// Both ends belong to the range; a single character has lo equal to hi.
struct TCharRange {
    char16_t lo;
    char16_t hi;
};

// BaseChar and Ideographic of XML 1.0 Appendix B, in ascending code order.
// clang-format off
const TCharRange kLetters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x00FF},
    {0x0100, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E}, {0x0180, 0x01C3},
    {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1},
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE},
    {0x03D0, 0x03D6}, {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0},
    {0x03E2, 0x03F3}, {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481},
    {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5},
    {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586}, {0x05D0, 0x05EA},
    {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE},
    {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939},
    {0x093D, 0x093D}, {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8},
    {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1},
    {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10}, {0x0A13, 0x0A28}, {0x0A2A, 0x0A30},
    {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E},
    {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0},
    {0x0B05, 0x0B0C}, {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33},
    {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A},
    {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A}, {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F},
    {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9}, {0x0C05, 0x0C0C},
    {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9},
    {0x0CDE, 0x0CDE}, {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28},
    {0x0D2A, 0x0D39}, {0x0D60, 0x0D61}, {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33},
    {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84}, {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A},
    {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5},
    {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3},
    {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5},
    {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109},
    {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140},
    {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159},
    {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169},
    {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2},
    {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57},
    {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4},
    {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3},
    {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126},
    {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029},
    {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
// clang-format on

} // namespace

// Surrogate units fail, as do U+FFFE and U+FFFF. A character above U+FFFF, held as two surrogates,
// is therefore rejected when its units are tested one at a time.
bool IsChar(char16_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD);
}

bool IsLetter(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    // The first range whose upper end is not below c decides.
    const TCharRange* end = kLetters + sizeof kLetters / sizeof kLetters[0];
    // The binary search needs kLetters sorted and free of overlaps; an entry added out of order
    // would make letters go unfound. For U+00D7 it stops at the range 00D8 to 00F6, whose lower
    // end is above the character, so the answer is no.
    const TCharRange* r = std::lower_bound(
        kLetters, end, c, [](const TCharRange& x, char16_t v) { return x.hi < v; });
    // Beyond the last range, above U+D7A3, the search returns end, which must not be dereferenced.
    return r != end && c >= r->lo;
}

// Adds 1 per range because both ends count: 0041 to 005A gives 26. The total is right only while
// the ranges do not overlap.
int LetterCount() {
    int n = 0;
    for (const TCharRange& r : kLetters)
        n += r.hi - r.lo + 1;
    return n;
}

bool IsDigit(char16_t c) {
    static const TCharRange kDigits[] = {
        {0x0030, 0x0039}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x0966, 0x096F}, {0x09E6, 0x09EF},
        {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE7, 0x0BEF}, {0x0C66, 0x0C6F},
        {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F29}};
    // ASCII is settled here, so the first range of the table is never what decides.
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    for (const TCharRange& r : kDigits)
        if (c >= r.lo && c <= r.hi)
            return true;
    return false;
}

bool IsAlphaNum(char16_t c) {
    return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsWhite(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The colon is an ordinary name character here, so ":a" passes as a name; namespace rules are not
// applied.
bool IsFirstNameChar(char16_t c) {
    return IsLetter(c) || c == u'_' || c == u':';
}

bool IsNameChar(char16_t c) {
    return IsFirstNameChar(c) || IsDigit(c) || c == u'.' || c == u'-';
}

// The apostrophe is accepted, so a caller reading a literal enclosed in apostrophes has to look
// for the closing one before asking here. The double quote and the tab are refused.
bool IsPubidChar(char16_t c) {
    if (IsAlphaNum(c))
        return true;
    switch (c) {
    case u'\n':
    case u'\r':
    case u' ':
    case u'@':
    case u'!':
    case u'#':
    case u'$':
    case u'%':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'/':
    case u':':
    case u';':
    case u'=':
    case u'?':
    case u'_':
        return true;
    default:
        return false;
    }
}

// Covers more than brackets: these units begin the marks that close a comment, an empty element, a
// tag, a processing instruction and a CDATA section.
bool IsRightBracket(char16_t c) {
    return c == u'-' || c == u'/' || c == u'>' || c == u'?' || c == u']';
}

// The ampersand passes, so this test alone does not stop at a reference.
bool IsDataChar(char16_t c) {
    return IsChar(c) && c != u'<';
}

bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsValidName(const WideString& s) {
    // Strings are indexed from 1, and the empty test must come first so that s[1] exists.
    if (s.IsEmpty() || !IsFirstNameChar(s[1]))
        return false;
    for (int i = 2; i <= s.Length(); ++i)
        if (!IsNameChar(s[i]))
            return false;
    return true;
}

// Differs from IsValidName only in the first character: "1a" is a valid token but not a valid
// name.
bool IsValidToken(const WideString& s) {
    if (s.IsEmpty())
        return false;
    for (int i = 1; i <= s.Length(); ++i)
        if (!IsNameChar(s[i]))
            return false;
    return true;
}

namespace {

// Splits the trimmed text at spaces and returns whether every piece passes the test. Only spaces
// separate, so a tab inside the text stays within its piece and makes the name and token tests
// fail. Empty text still forms one empty piece, which those tests reject, so an empty list is not
// valid.
bool ArePieces(const WideString& s, TStrings* list, bool (*test)(const WideString&)) {
    WideString rest = XMLTrim(s);
    bool ok = true;
    for (;;) {
        int p = rest.Pos(u" ");
        WideString piece = p == 0 ? rest : rest.SubString(1, p - 1);
        // After the first failure the test is no longer called, but the loop goes on to collect
        // the remaining pieces.
        if (ok && !test(piece))
            ok = false;
        // The list is optional. Pieces are added to what it already holds, failing ones included,
        // so its contents are meaningful as names or tokens only when the result is true.
        if (list)
            list->Add(WideToAnsi(piece));
        if (p == 0)
            break;
        // A run of spaces separates like one.
        while (p < rest.Length() && rest[p + 1] == u' ')
            ++p;
        // For "a  b" the first space is at 2, the loop above moves p to 3, and the rest is the one
        // unit from position 4, "b". Trimming beforehand ensures that no trailing space leaves an
        // empty last piece.
        rest = rest.SubString(p + 1, rest.Length() - p);
    }
    return ok;
}

} // namespace

bool AreValidNames(const WideString& s, TStrings* list) {
    return ArePieces(s, list, IsValidName);
}

bool AreValidTokens(const WideString& s, TStrings* list) {
    return ArePieces(s, list, IsValidToken);
}

// Judges the target, not the data that follows it.
bool IsValidPIData(const WideString& target) {
    if (XMLTrim(target).IsEmpty())
        return false;
    // The whole target is compared without regard to case, so "xml" and "Xml" are refused while
    // "xml-stylesheet" remains allowed.
    if (XMLCompareText(target, u"XML") == 0)
        return false;
    return IsValidName(target);
}

// Zero and negative counts give an empty string; the check also keeps a negative n from turning
// into a huge size.
WideString LeadWhite(int n) {
    return n > 0 ? WideString(std::u16string(static_cast<std::size_t>(n), u' ')) : WideString();
}

// Returns the position of the semicolon that directly follows a run of name characters, or 0 when
// another unit or the end of the text comes first. Positions begin at 1, so 0 is free to mean
// failure. Callers pass the position after the ampersand: for "&amp;" start is 2 and the result 5.
int ReferenceEnd(const WideString& s, int start) {
    int i = start;
    while (i <= s.Length() && IsNameChar(s[i]))
        ++i;
    if (i <= s.Length() && s[i] == u';')
        return i;
    return 0;
}

WideString CharToEntity(char16_t c) {
    switch (c) {
    case u'"':
        return u"&quot;";
    case u'&':
        return u"&amp;";
    case u'\'':
        return u"&apos;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    default:
        // Empty means that the character has no predefined entity; it is not a copy of the
        // character.
        return WideString();
    }
}

// Must list the same characters as CharToEntity. CharsToReference appends whatever that function
// returns, so a character accepted here but without an entity there would vanish from the output.
bool IsEntityChar(char16_t c) {
    return c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
}

WideString CharsToReference(const WideString& s) {
    const std::u16string& u = s.u16();
    // Text with nothing to escape is returned at once, without building a second string.
    if (u.find_first_of(u"\"&'<>") == std::u16string::npos)
        return s;
    std::u16string out;
    out.reserve(u.size() + 16);
    for (int i = 1; i <= s.Length(); ++i) {
        char16_t c = s[i];
        if (c == u'&') {
            // An ampersand that already starts an entity reference is kept, so escaped text is not
            // escaped twice: "a&lt;b & c" becomes "a&lt;b &amp; c".
            if (ReferenceEnd(s, i + 1) != 0)
                out += c;
            else
                out += u"&amp;";
        } else if (IsEntityChar(c)) {
            out += CharToEntity(c).u16();
        } else {
            out += c;
        }
    }
    return WideString(std::move(out));
}

// Treats ampersands as CharsToReference does but otherwise escapes ch alone: with the apostrophe
// as ch, a double quote stays as it is. The character must be one that CharToEntity knows, because
// for others it returns an empty string and each occurrence would be dropped.
WideString CharToReference(const WideString& s, char16_t ch) {
    std::u16string out;
    out.reserve(s.size() + 8);
    for (int i = 1; i <= s.Length(); ++i) {
        char16_t c = s[i];
        if (c == u'&') {
            if (ReferenceEnd(s, i + 1) != 0)
                out += c;
            else
                out += u"&amp;";
        } else if (c == ch) {
            out += CharToEntity(c).u16();
        } else {
            out += c;
        }
    }
    return WideString(std::move(out));
}

// Checks nothing, so the caller must make sure beforehand that s holds only the digits 0 to 9 and
// the letters A to F in either case. Empty text gives 0.
int32_t HexStrToInt(const WideString& s) {
    uint32_t value = 0;
    for (int i = 1; i <= s.Length(); ++i) {
        char16_t c = s[i];
        uint32_t digit;
        if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10u;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10u;
        else
            digit = static_cast<uint32_t>(c) - 48u;
        // "1F" gives 1 * 16 + 15 = 31. Unsigned arithmetic wraps, so beyond eight digits only the
        // low 32 bits remain, where a signed value would overflow with undefined behaviour.
        value = value * 16u + digit;
    }
    // Values from 80000000 upward come out negative: "FFFFFFFF" gives -1.
    return static_cast<int32_t>(value);
}
