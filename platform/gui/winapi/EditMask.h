#pragma once
// Edit masks: a text that says, position by position, what a single-line
// edit holds. Written as the class library's masked edit takes it, in up to
// three fields separated by ";": the mask, whether the literals are kept in
// the control's text ("0": not kept; anything else or no field: kept), and
// the character shown in a position not yet filled (default "_").
//
// Mask characters: L a letter, l a letter or nothing, A a letter or digit,
// a a letter, digit or nothing, C any character, c any character or
// nothing, 0 a digit, 9 a digit or nothing, # a digit, a sign or nothing;
// > makes what follows upper case, < lower case, <> neither; \ takes the
// next character as a literal; : and / are the locale's time and date
// separators, _ a blank; ! is accepted and changes nothing here. Any other
// character is a literal.

#include "WinUser.h"

#include <string>
#include <vector>

struct EditMaskPosition {
    // 0 for a literal, else the mask character: L l A a C c 0 9 #.
    char kind = 0;
    char literal = 0;
    // '>' upper case, '<' lower case, 0 as typed.
    char caseShift = 0;
};

struct EditMask {
    std::vector<EditMaskPosition> positions;
    bool saveLiterals = true;
    char blank = '_';
};

// The mask of a mask text; an empty mask has no positions.
EditMask ParseEditMask(const char* text, char dateSeparator, char timeSeparator);
// Whether a position of this kind must be filled.
bool EditMaskRequired(char kind);
// Whether c (a Windows-1252 character) may fill a position of this kind.
bool EditMaskAccepts(char kind, char c);
// Whether every required position of text (an edit's text under the mask,
// blank characters in the positions not filled) is filled and every filled
// one holds what its kind accepts.
bool EditMaskComplete(const EditMask& mask, const std::string& text);
// A text under the mask as the control's text: blank characters become
// spaces, and the literals are left out unless the mask keeps them; a text
// with no position filled gives the empty text.
std::string EditMaskText(const EditMask& mask, const std::string& text);

// The layer's own "EDIT" message: the single-line edit keeps its text to the
// mask given as a mask text (lParam: const char*; null or empty: no mask);
// its window text then shows every position, blank characters in those not
// filled. Answers TRUE when the edit took it.
inline constexpr UINT EM_SETEDITMASK = WM_USER + 0x700;
