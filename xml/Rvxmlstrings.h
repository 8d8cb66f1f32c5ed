#pragma once
// The 16-bit string operations of the XML parser, reached through replaceable
// function variables, and the conversions between 16-bit text and the byte
// encodings.

#include "Rvcodepages.h"
#include "StringBuffer.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/WideString.h"

#include <cstdint>

// Every string operation of the parser goes through these variables, so an
// application may put other routines in their place before parsing.
using TXMLLengthFunc = int (*)(const WideString& s);
using TXMLCompareFunc = int (*)(const WideString& a, const WideString& b);
using TXMLTrimFunc = WideString (*)(const WideString& s);
using TXMLOrdFunc = int (*)(char16_t c);
using TXMLCopyFunc = char16_t* (*)(char16_t* destination, const char16_t* source);
using TXMLUpCaseFunc = char16_t (*)(char16_t c);

extern TXMLLengthFunc XMLLength;       // WLength
extern TXMLCompareFunc XMLCompareStr;  // WCompareStr
extern TXMLCompareFunc XMLCompareText; // WCompareText
extern TXMLTrimFunc XMLTrim;           // WTrim
extern TXMLOrdFunc XMLOrd;             // UOrd
extern TXMLCopyFunc XMLCopy;           // WStrCopy
extern TXMLUpCaseFunc XMLUpCase;       // WUpCase

char16_t CharsToWideChar(uint8_t hi, uint8_t lo);
uint8_t LoChar(char16_t c);
uint8_t HiChar(char16_t c);
int UOrd(char16_t c);

// Units up to the first zero unit.
int WLength(const WideString& s);
// The shorter string is the smaller; strings of one length compare unit by unit.
int WCompareStr(const WideString& a, const WideString& b);
// As WCompareStr, except that units below 256 compare with "a" to "z" upper-cased.
int WCompareText(const WideString& a, const WideString& b);
// Without leading and trailing tab, line feed, carriage return and space.
WideString WTrim(const WideString& s);
char16_t WUpCase(char16_t c);
char16_t* WStrCopy(char16_t* destination, const char16_t* source);

// One byte to one character and back through the code-page row of the
// encoding. A byte without mapping gives "_" and is recorded; a character the
// row lacks gives "_" and is recorded. Encodings without a row (UTF-8, UTF-16,
// not supported) take bytes as the characters U+0000 to U+00FF and characters
// up to U+00FF as their byte.
char16_t UChr(uint8_t byte, TEncoding encoding);
uint8_t IChr(char16_t c, TEncoding encoding);

// The UTF-8 bytes of one 16-bit unit (one to three bytes).
AnsiString WideCharToMB(char16_t ch);
// The character of the UTF-8 sequence at the start of s.
char16_t MBToWideChar(const AnsiString& s);

WideString AnsiToUnicode(const AnsiString& s, TEncoding encoding);
WideString UnicodeToAnsi(const WideString& s, TEncoding encoding);
// 8-bit text for output and for re-reading: UTF-16 two bytes per unit in the
// byte order, no byte-order mark; UTF-8 multi-byte sequences, never invalid
// ones (a lone surrogate unit gives "_" and is recorded); otherwise one byte
// per unit through the code page.
AnsiString UnicodeToShort(const WideString& s, TEncoding encoding, TByteOrder byteOrder);

// The record of characters an 8-bit conversion had no mapping for, each held
// once in the order first met. One record per thread.
TStringBuffer& invChars();
void AddInvChar(char16_t c);
bool InvCharExists(char16_t c);
// "(0x0080), (0x0081)": one item per recorded character.
AnsiString InvCharsToString(const WideString& record);
