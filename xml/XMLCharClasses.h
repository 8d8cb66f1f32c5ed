#pragma once
// The XML character classes and name tests, the escaping of markup
// characters as entity references, and hexadecimal conversion.

#include "platform/rtl/WideString.h"

#include <cstdint>

class TStrings;

// XML 1.0 Char within 16 bits: tab, line feed, carriage return, 0x20 to
// 0xD7FF, 0xE000 to 0xFFFD. Surrogate units are not characters.
bool IsChar(char16_t c);
// The Letter production of XML 1.0 (BaseChar or Ideographic), first to fourth
// editions: 34,514 code points.
bool IsLetter(char16_t c);
// The Digit production of XML 1.0.
bool IsDigit(char16_t c);
bool IsAlphaNum(char16_t c);
bool IsWhite(char16_t c);
bool IsFirstNameChar(char16_t c);
// Letters, digits, "_", ":", "." and "-"; combining characters and extenders
// are not name characters.
bool IsNameChar(char16_t c);
bool IsPubidChar(char16_t c);
// The characters that start a closing lexeme: "-", "/", ">", "?", "]".
bool IsRightBracket(char16_t c);
bool IsDataChar(char16_t c);
bool IsHexDigit(char16_t c);

// The number of code points IsLetter accepts (for checking the table).
int LetterCount();

bool IsValidName(const WideString& s);
bool IsValidToken(const WideString& s);
// s trimmed and cut at spaces; each piece tested until one fails. Every piece
// is added to list (when given), the last one even when empty.
bool AreValidNames(const WideString& s, TStrings* list);
bool AreValidTokens(const WideString& s, TStrings* list);
// A processing-instruction target: a name other than "xml" in any case.
bool IsValidPIData(const WideString& target);
// n spaces.
WideString LeadWhite(int n);

// From the 1-based position start, skips name characters and answers the
// position of the ";" after them, or 0.
int ReferenceEnd(const WideString& s, int start);
// The predefined entity reference of a markup character; empty for others.
WideString CharToEntity(char16_t c);
bool IsEntityChar(char16_t c);
// Double quotes, apostrophes, "<" and ">" become entity references; an "&"
// stays when it starts a reference, else it becomes "&amp;".
WideString CharsToReference(const WideString& s);
// The same for the one character ch; an "&" that starts no reference becomes
// "&amp;" in any case.
WideString CharToReference(const WideString& s, char16_t ch);
// Hexadecimal value, modulo 2^32; any character counts (its code minus 48
// outside "A" to "F" and "a" to "f").
int32_t HexStrToInt(const WideString& s);
