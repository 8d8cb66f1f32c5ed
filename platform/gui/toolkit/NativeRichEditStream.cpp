// The rich edit's streams: the whole text in and out as RTF or as plain
// text, through the program's callback (NativeRichEdit_p.h).

#include "NativeRichEdit_p.h"
#include "RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace winlayer::natives::rich {

namespace {

// Both directions use this size: it is what Take offers the callback for each read and the most
// Give hands over in one call.
constexpr LONG kChunk = 4096;

// Everything the callback hands over, up to its end or its error.
std::string Take(EDITSTREAM& es) {
    std::string bytes;
    // Without a callback dwError stays as the program left it, and StreamIn goes on with an empty
    // text.
    if (es.pfnCallback == nullptr) {
        return bytes;
    }
    for (;;) {
        // The callback writes straight into the string: it grows by a whole chunk and is then cut
        // back to the count reported. For a stream of 5000 bytes the first call fills 0 to 4095,
        // the second reports 904 and leaves 5000, and the third reports 0 and ends the loop.
        const size_t at = bytes.size();
        bytes.resize(at + kChunk);
        LONG done = 0;
        es.dwError =
            es.pfnCallback(es.dwCookie, reinterpret_cast<BYTE*>(bytes.data() + at), kChunk, &done);
        // The clamp keeps a negative count, or one above the chunk, from giving the string a wrong
        // size.
        bytes.resize(at + static_cast<size_t>(std::clamp<LONG>(done, 0, kChunk)));
        // A short count does not end the stream; only an error or a count of zero or less does.
        // Bytes that came with an error are kept, and the error stays in dwError for the program
        // to read.
        if (es.dwError != 0 || done <= 0) {
            return bytes;
        }
    }
}

// Hands the bytes to the callback, as much at a time as it takes.
void Give(EDITSTREAM& es, const std::string& bytes) {
    if (es.pfnCallback == nullptr) {
        return;
    }
    std::string chunk;
    for (size_t at = 0; at < bytes.size();) {
        // The minimum is taken in size_t before the cast, so a long text cannot overflow LONG.
        const LONG size = static_cast<LONG>(std::min<size_t>(bytes.size() - at, kChunk));
        // The callback gets a buffer of its own to keep the text whole.
        chunk.assign(bytes, at, static_cast<size_t>(size));
        LONG done = 0;
        es.dwError =
            es.pfnCallback(es.dwCookie, reinterpret_cast<BYTE*>(chunk.data()), size, &done);
        // A callback that takes nothing ends the writing; without this test the loop would offer
        // the same bytes forever.
        if (es.dwError != 0 || done <= 0) {
            return;
        }
        // The next chunk starts behind what was really taken: with 1000 of 4096 bytes accepted, it
        // begins at byte 1000. The minimum keeps a count above the size offered from skipping
        // text.
        at += static_cast<size_t>(std::min(done, size));
    }
}

// Only what the stream states is set on the format. An empty face, a size of 0, a negative flag or
// an Unstated script leaves its property out, so the document's default shows there.
QTextCharFormat FormatOf(const rtf::Format& f) {
    QTextCharFormat q;
    if (!f.face.empty()) {
        SetFace(q, QString::fromStdU16String(f.face));
    }
    if (f.halfPoints > 0) {
        // RTF counts sizes in half-points: 21 becomes 10.5 points.
        q.setFontPointSize(f.halfPoints / 2.0);
    }
    if (f.bold >= 0) {
        q.setFontWeight(f.bold != 0 ? QFont::Bold : QFont::Normal);
    }
    if (f.italic >= 0) {
        q.setFontItalic(f.italic != 0);
    }
    if (f.underline >= 0) {
        q.setFontUnderline(f.underline != 0);
    }
    if (f.strike >= 0) {
        q.setFontStrikeOut(f.strike != 0);
    }
    if (f.hasColour) {
        q.setForeground(QtColour(f.colour));
    }
    if (f.hasBack) {
        q.setBackground(QtColour(f.back));
    }
    if (f.script != rtf::Script::Unstated) {
        q.setVerticalAlignment(f.script == rtf::Script::Super ? QTextCharFormat::AlignSuperScript
                               : f.script == rtf::Script::Sub ? QTextCharFormat::AlignSubScript
                                                              : QTextCharFormat::AlignNormal);
    }
    // A half-point is 10 twips.
    SetOffset(q, f.offset * 10);
    return q;
}

// What a look says beyond the document's default.
rtf::Format FormatOf(const Effective& e, const Effective& d) {
    rtf::Format f;
    if (e.face != d.face) {
        f.face = e.face.toStdU16String();
    }
    if (e.points != d.points) {
        // Rounded to the nearest half-point, so 10.5 points give 21, then held within the sizes
        // the RTF side allows.
        f.halfPoints = std::clamp(static_cast<int>(std::lround(e.points * 2)), rtf::kMinHalfPoints,
                                  rtf::kMaxHalfPoints);
    }
    // Three answers: -1 where the run agrees with the default, else 1 for on and 0 for off. The 0
    // is needed when the default is bold and the run is not.
    const auto state = [](bool mine, bool theirs) -> int8_t {
        return mine == theirs ? int8_t{-1} : mine ? int8_t{1} : int8_t{0};
    };
    f.bold = state(e.bold, d.bold);
    f.italic = state(e.italic, d.italic);
    f.underline = state(e.underline, d.underline);
    f.strike = state(e.strike, d.strike);
    // Colours are not compared with the default's: a run with a colour of its own states it even
    // where the two are equal.
    if (!e.autoColour) {
        f.hasColour = true;
        f.colour = RGB(static_cast<BYTE>(e.colour.red()), static_cast<BYTE>(e.colour.green()),
                       static_cast<BYTE>(e.colour.blue()));
    }
    if (!e.autoBack) {
        f.hasBack = true;
        f.back = RGB(static_cast<BYTE>(e.back.red()), static_cast<BYTE>(e.back.green()),
                     static_cast<BYTE>(e.back.blue()));
    }
    f.script = e.script == 1   ? rtf::Script::Super
               : e.script == 2 ? rtf::Script::Sub
                               : rtf::Script::Unstated;
    // Twips to half-points, rounded: 45 twips give 5 half-points, which Load turns into 50 twips.
    f.offset = std::clamp(static_cast<int>(std::lround(e.offset / 10.0)), -rtf::kMaxOffset,
                          rtf::kMaxOffset);
    return f;
}

LONG Twips(qreal px) {
    return static_cast<LONG>(std::lround(px * kTwipsPerPixel));
}

rtf::Paragraph ParagraphOf(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    rtf::Paragraph p;
    // The mask drops the vertical alignment bits. A block with none of the three flags tested
    // below counts as left.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    p.align = (a & Qt::AlignHCenter) != 0   ? rtf::Align::Centre
              : (a & Qt::AlignRight) != 0   ? rtf::Align::Right
              : (a & Qt::AlignJustify) != 0 ? rtf::Align::Justify
                                            : rtf::Align::Left;
    p.left = Twips(f.leftMargin());
    p.right = Twips(f.rightMargin());
    p.first = Twips(f.textIndent());
    return p;
}

// The paragraph's format over what the block had.
QTextBlockFormat BlockFormatOf(const rtf::Paragraph& p, QTextBlockFormat f) {
    // The format comes in by value and only margins, indent and alignment are overwritten, so tab
    // stops and list membership pass through.
    f.setLeftMargin(p.left / kTwipsPerPixel);
    f.setRightMargin(p.right / kTwipsPerPixel);
    f.setTextIndent(p.first / kTwipsPerPixel);
    switch (p.align) {
    case rtf::Align::Right:
        // AlignAbsolute keeps Qt from swapping left and right in a right-to-left paragraph.
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case rtf::Align::Centre:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case rtf::Align::Justify:
        f.setAlignment(Qt::AlignJustify);
        break;
    case rtf::Align::Left:
        f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    }
    return f;
}

// The document as runs: paragraphs end with CR, the last one apart.
rtf::Document DocumentOf(QTextDocument* doc) {
    rtf::Document d;
    std::vector<rtf::Run>& runs = d.runs;
    // The look of an empty format is the yardstick: each run is stored as its difference from it.
    const Effective standard = EffectiveOf(QTextCharFormat(), doc);
    const auto add = [&](const QString& text, const rtf::Format& f) {
        // Neighbouring pieces of equal format join into one run, so a new run starts only where
        // the look changes.
        if (runs.empty() || !(runs.back().format == f)) {
            runs.push_back(rtf::Run{std::u16string(), f});
        }
        runs.back().text += text.toStdU16String();
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin()) {
            // The break takes the format of the run before it and so never starts a run, except
            // when the document opens with an empty paragraph and there is none yet.
            add(QStringLiteral("\r"), runs.empty() ? rtf::Format() : runs.back().format);
        }
        // One entry for each block, empty ones too, in document order; Load counts paragraphs the
        // same way.
        d.paragraphs.push_back(ParagraphOf(b));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            add(frag.text(), FormatOf(EffectiveOf(frag.charFormat(), doc), standard));
        }
    }
    return d;
}

// Replaces the whole text by the document, outside the undo history; each
// paragraph takes the stream's alignment and indents over what the first
// paragraph had beyond them (tab stops, a list).
void Load(RichState& st, QTextEdit* edit, const rtf::Document& d) {
    QTextDocument* doc = edit->document();
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    c.beginEditBlock();
    c.removeSelectedText();
    // The block left after the removal would otherwise keep the old text's character format.
    c.setBlockCharFormat(QTextCharFormat());
    size_t paragraph = 0;
    // Evaluated at each call, with the paragraph index and the cursor's block format of that
    // moment, so each new paragraph builds on the one before it. Past the stream's last entry it
    // falls back to a default paragraph.
    const auto format = [&] {
        return BlockFormatOf(paragraph < d.paragraphs.size() ? d.paragraphs[paragraph]
                                                             : rtf::Paragraph{},
                             c.blockFormat());
    };
    c.setBlockFormat(format());
    for (const rtf::Run& r : d.runs) {
        const QTextCharFormat f = FormatOf(r.format);
        const QString text = QString::fromStdU16String(r.text);
        qsizetype begin = 0;
        for (;;) {
            // Runs are cut at each CR: "a\rb" inserts "a", opens a block and inserts "b". A run
            // may end in the middle of a paragraph; the next one goes on in the same block.
            const qsizetype end = text.indexOf(QLatin1Char('\r'), begin);
            const QString piece = text.mid(begin, end < 0 ? -1 : end - begin);
            if (!piece.isEmpty()) {
                c.insertText(piece, f);
            }
            if (end < 0) {
                break;
            }
            // Counted up before insertBlock, since format() reads the index for the block about to
            // be opened.
            ++paragraph;
            c.insertBlock(format(), f);
            begin = end + 1;
        }
    }
    c.endEditBlock();
    // A pending insertion format belonged to a caret in the old text.
    st.hasInsertFormat = false;
    c.setPosition(0);
    edit->setTextCursor(c);
}

QString UnitsOf(const std::string& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 units. The bytes are copied because a char
    // buffer need not be aligned for char16_t.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
    // The text ends at the first NUL unit, or at the end of the bytes if there is none.
    return QString::fromStdU16String(units.substr(0, units.find(u'\0')));
}

} // namespace

LRESULT StreamIn(RichState& st, QTextEdit* edit, WPARAM format, EDITSTREAM* es) {
    if (es == nullptr) {
        return 0;
    }
    const std::string bytes = Take(*es);
    QTextDocument* doc = edit->document();
    // A text put in whole is no step the user can undo.
    doc->setUndoRedoEnabled(false);
    // SF_RTF alone is not enough: bytes that are no RTF fall through and are read as plain text,
    // UTF-16 or 8-bit by the SF_UNICODE flag.
    if ((format & SF_RTF) != 0 && rtf::IsRtf(bytes)) {
        Load(st, edit, rtf::Read(bytes));
        st.singleByte = false;
    } else if ((format & SF_UNICODE) != 0) {
        ReplaceAll(st, edit, UnitsOf(bytes));
    } else {
        // The coding is noted from the whole text, so it also clears a single-byte state left by
        // an earlier one. Both calls stop at the first NUL byte.
        Took8Bit(st, bytes.c_str(), true);
        ReplaceAll(st, edit, Decode(bytes.c_str()));
    }
    // Switching undo off also dropped the steps recorded earlier, so the user's undo starts afresh
    // from the loaded text.
    doc->setUndoRedoEnabled(true);
    return TextLength(doc);
}

LRESULT StreamOut(RichState& st, QTextEdit* edit, WPARAM format, EDITSTREAM* es) {
    if (es == nullptr) {
        return 0;
    }
    QTextDocument* doc = edit->document();
    if ((format & SF_RTF) != 0) {
        // The default face by the name the program gave, as the runs' are.
        Give(*es, rtf::Write(DocumentOf(doc),
                             EffectiveOf(QTextCharFormat(), doc).face.toStdU16String()));
    } else {
        const QString text = WinText(doc->toPlainText(), true);
        if ((format & SF_UNICODE) != 0) {
            // The units go out in memory order with no terminating NUL; the byte count is twice
            // the number of units.
            Give(*es, std::string(reinterpret_cast<const char*>(text.utf16()),
                                  static_cast<size_t>(text.size()) * sizeof(char16_t)));
        } else {
            Give(*es, Bytes(st, text));
        }
    }
    return TextLength(doc);
}

} // namespace winlayer::natives::rich
