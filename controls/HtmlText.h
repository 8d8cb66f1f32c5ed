#pragma once
// Formatted text: a short string of HTML-like tags laid out, drawn, measured
// and hit-tested inside a rectangle of a canvas, and the routines that strip
// tags and insert or remove highlight tags. The text is consumed from the
// front, run by run and tag by tag; there is no document tree. Text is 8-bit,
// in the system code page.
//
// Tags (case-insensitive, recognised by their first letters): <A HREF="v">,
// <B>, <BR>, <BLINK>, <BODY BACKGROUND= BGCOLOR=>, <E> (error marking),
// <FONT FACE= COLOR= BGCOLOR= SIZE=>, <HI> (highlight), <HR>, <I>,
// <IND X=>, <IMG SRC= ALT= WIDTH= HEIGHT= ALIGN=>, <LI>, <P ALIGN= INDENT=
// BGCOLOR= BGCOLORTO=>, <R A="degrees"> (rotation), <S>, <SHAD>, <SUB>,
// <SUP>, <U>, <UL>, <Z> (hidden). Colours are "#RRGGBB" or the names of
// HtmlColorFromName. Entities: &amp; &quot; &sect; &permil; &reg; &copy;
// &para; &trade; &euro; &nbsp; &lt; &gt;, each decoded once, left to right.

#include "controls/HtmlPictures.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Types.h"

class TCustomImageList;

// The colour of a lower-case colour name ("clred", "clhighlight", ...): the
// sixteen plain colours, then the system colours; 0 (black) for any other.
TColor HtmlColorFromName(const AnsiString& lowerCaseName);

// Lays out `text` in `rect` of the canvas (from one pixel right of its left
// edge) and, unless measureOnly or hitTestOnly, draws it.
// - images: the image list of "IDX:n" sources; cache and container: the
//   pictures of sources holding "://" and of plain names. Each may be null.
// - (x, y): the point to hit-test, in canvas coordinates.
// - focusAnchor: the anchor (from 0) that gets a focus rectangle, -1 none;
//   hoverAnchor: the anchor (from 1) under the mouse, -1 none.
// - hitTestOnly: lines are measured and hit-tested, nothing is drawn.
//   measureOnly: one measuring pass per line, no hit-testing and no bottom
//   limit.
// - printing: images are stretched by resolutionFactor.
// - selected: colours from tags are not applied.
// - blinkOn: the visible phase of <BLINK> text.
// - hoverStyle: only the hovered anchor is underlined and hover-coloured.
// - wordWrap: lines break after blanks; off, a line that does not fit ends
//   in an ellipsis.
// - anchorColor: the text colour of anchors; hoverColor and hoverTextColor:
//   the background and text of the hovered anchor (clNone: unchanged);
//   shadowColor: the copy under <SHAD> text, shadowOffset pixels right and
//   down.
// Outputs: anchorValue (set only when an anchor is hit), plainText (every
// run after its entities, "&amp;" as "&&", a CR per <BR>),
// focusAnchorValue, width (of the widest line) and height (of all lines),
// anchorCount, anchorUnderPoint (from 1, -1 when none) and hoverRect (the
// hit anchor's part on the line where it ends). True when the point lies on
// an anchor's text or on an image inside an anchor.
// The canvas's font and brush are as they were on return; its pen keeps the
// colour last drawn with and its background mode is transparent.
bool DrawFormattedText(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                       TCustomImageList* images, int x, int y, int focusAnchor, int hoverAnchor,
                       int shadowOffset, bool hitTestOnly, bool measureOnly, bool printing,
                       bool selected, bool blinkOn, bool hoverStyle, bool wordWrap,
                       double resolutionFactor, TColor anchorColor, TColor hoverColor,
                       TColor hoverTextColor, TColor shadowColor, AnsiString& anchorValue,
                       AnsiString& plainText, AnsiString& focusAnchorValue, int& width, int& height,
                       int& anchorCount, int& anchorUnderPoint, TRect& hoverRect,
                       THtmlPictureCache* cache, THtmlPictureContainer* container);

// DrawFormattedText without focus or hover anchor, shadow offset 1 in gray,
// word wrap off, no hover colours and no picture cache or container.
bool DrawFormattedTextSimple(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                             TCustomImageList* images, int x, int y, bool hitTestOnly,
                             bool measureOnly, bool printing, bool selected, bool blinkOn,
                             double resolutionFactor, TColor anchorColor, AnsiString& anchorValue,
                             AnsiString& plainText, int& width, int& height);

// The status bar's variant: the same parameters and outputs without picture
// cache and container. Its texts draw without prefix characters and
// unclipped ("&amp;" is "&"); only &amp; &quot; &lt; &gt; are entities; CR
// and LF stay as they are; anchors take their HREF value; <I>, <IND, <IMG,
// <S>, <SUB>, <SUP>, <SHAD> count only written so from the tag's start; there
// is no <E>, no <HI> (every <H..> is a rule), no </LI>; <UL> does not end
// the line; <P> has no INDENT or BGCOLORTO. Image sources: "idx:n",
// "res://name" (a bitmap resource of the program) and "file://path" (a
// bitmap file); sizes in pixels. A body's background is a "file://" bitmap.
bool DrawStatusFormattedText(TCanvas* canvas, const AnsiString& text, const TRect& rect,
                             TCustomImageList* images, int x, int y, int focusAnchor,
                             int hoverAnchor, int shadowOffset, bool hitTestOnly, bool measureOnly,
                             bool printing, bool selected, bool blinkOn, bool hoverStyle,
                             bool wordWrap, double resolutionFactor, TColor anchorColor,
                             TColor hoverColor, TColor hoverTextColor, TColor shadowColor,
                             AnsiString& anchorValue, AnsiString& plainText,
                             AnsiString& focusAnchorValue, int& width, int& height,
                             int& anchorCount, int& anchorUnderPoint, TRect& hoverRect);

// The text without its tags (from each "<" to the next ">"); a "<" without
// a ">" after it ends the text.
AnsiString StripFormattingTags(const AnsiString& text);

// Wraps every occurrence of `pattern` in the visible text (as
// StripFormattingTags gives it) in "<tag>" and "</tag>", each search going on
// right after the previous match; matchCase off compares upper-cased. The
// opening tag goes directly after the visible character before the match
// (ahead of any tag there), the closing tag directly after the match's last
// visible character.
AnsiString InsertHighlightTags(const AnsiString& text, const AnsiString& pattern,
                               const AnsiString& tag, bool matchCase);

// Removes every "<tag>", then every "</tag>", ignoring case, until none is
// left.
AnsiString RemoveHighlightTags(const AnsiString& text, const AnsiString& tag);
