// The rich edit's text: its conversions between the document and the
// program's text (8-bit or UTF-16, CR or CR LF breaks), the selection,
// replacing, and the layer's clipboard (NativeRichEdit_p.h).

#include "Gdi_p.h"
#include "NativeRichEdit_p.h"
#include "platform/rtl/WideString.h"

#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstring>

namespace winlayer::natives::rich {

namespace {

// Goes through the widget's own cursor, so that edit->textCursor() covers the whole text
// afterwards, as ReplaceAll needs.
void SelectAll(QTextEdit* edit) {
    QTextCursor c(edit->document());
    c.select(QTextCursor::Document);
    edit->setTextCursor(c);
}

} // namespace

QString Decode(const char* bytes) {
    return bytes != nullptr ? gdi::DecodeText(bytes, static_cast<int>(std::strlen(bytes)))
                            : QString();
}

int TextLength(QTextDocument* doc) {
    // Qt counts the closing paragraph separator as a character, so an empty document has one and
    // gives 0 here.
    return std::max(0, doc->characterCount() - 1);
}

QString WinText(const QString& text, bool crlf) {
    QString out;
    out.reserve(text.size() + (crlf ? text.size() / 8 : 0));
    // Each break character is taken by itself, which suits document text, where a break is one
    // character: "a", U+2029, "b" becomes "a\r\nb" with crlf set and "a\rb" without.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2029: // paragraph separator
        case 0x2028: // line separator
        case '\n':
        case '\r':
            out += QLatin1Char('\r');
            if (crlf) {
                out += QLatin1Char('\n');
            }
            break;
        case 0x00A0:
            out += QLatin1Char(' ');
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Both ends are held inside the text, and their order does not matter. Paragraph breaks come back
// as U+2029, which WinText turns into CR.
QString RangeText(QTextDocument* doc, int from, int to) {
    QTextCursor c(doc);
    c.setPosition(std::clamp(from, 0, TextLength(doc)));
    c.setPosition(std::clamp(to, 0, TextLength(doc)), QTextCursor::KeepAnchor);
    return c.selectedText();
}

void SetSelection(RichState& st, QTextEdit* edit, int from, int to) {
    QTextDocument* doc = edit->document();
    const int length = TextLength(doc);
    if (from < 0) {
        // No selection: the caret stays at the selection's end.
        const int end = edit->textCursor().selectionEnd();
        from = end;
        to = end;
    }
    // A negative end means the end of the text, so 0 and -1 select everything. A start above the
    // end is kept as it is: the caret then stands before the anchor.
    if (to < 0 || to > length) {
        to = length;
    }
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    const QTextCursor now = edit->textCursor();
    if (now.anchor() == from && now.position() == to) {
        return; // an unchanged caret keeps its insertion format
    }
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    // The caret really moved, so attributes waiting at the old place no longer apply.
    st.hasInsertFormat = false;
}

int Replace(RichState& st, QTextEdit* edit, const QString& text) {
    QTextCursor c = edit->textCursor();
    QTextCharFormat format = CaretFormat(st, edit);
    if (c.hasSelection()) {
        QTextCursor probe(edit->document());
        // charFormat() describes the character before the cursor, hence one past the start: for a
        // selection from 3 to 7 the probe stands at 4 and reads character 3. The new text takes
        // the look of the first character it replaces.
        probe.setPosition(c.selectionStart() + 1);
        format = probe.charFormat();
    }
    // Counts document positions, a break of any kind as one: "ab\r\ncd" gives 2 + 1 + 2 = 5.
    int inserted = 0;
    c.beginEditBlock();
    c.removeSelectedText();
    qsizetype begin = 0;
    // The loop runs one step past the last character so that the final piece is inserted too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            if (i > begin) {
                c.insertText(text.mid(begin, i - begin), format);
                inserted += static_cast<int>(i - begin);
            }
            if (i == text.size()) {
                break;
            }
            // Steps onto the LF, so that begin lands behind the pair and CR LF makes one
            // paragraph.
            if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
                text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            c.insertBlock(c.blockFormat(), format);
            ++inserted;
            begin = i + 1;
        }
    }
    c.endEditBlock();
    edit->setTextCursor(c);
    // The format stays pending at the new caret, so what is inserted next goes on in the same
    // look.
    st.hasInsertFormat = true;
    st.insertPos = c.position();
    st.insertFormat = format;
    return inserted;
}

void ReplaceAll(RichState& st, QTextEdit* edit, const QString& text) {
    SelectAll(edit);
    QTextCursor c = edit->textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    c.setBlockCharFormat(QTextCharFormat());
    c.endEditBlock();
    edit->setTextCursor(c);
    // An empty pending format at the caret makes Replace insert in the default look instead of the
    // one the old text had.
    st.hasInsertFormat = true;
    st.insertPos = c.position();
    st.insertFormat = QTextCharFormat();
    Replace(st, edit, text);
    // With text inserted the caret moves and the pending format is cleared. After an empty text it
    // already stands at 0, SetSelection returns early, and the default format stays pending.
    SetSelection(st, edit, 0, 0);
}

QString ClipboardText() {
    std::u16string units;
    // UTF-16 text is preferred; a missing or empty one falls back to the 8-bit text.
    if (GetClipboardUnicodeText(units) && !units.empty()) {
        return QString::fromStdU16String(units);
    }
    return Decode(GetClipboardText().c_str());
}

bool PastePlain(RichState& st, QTextEdit* edit) {
    if (edit->isReadOnly()) {
        // Nothing was cut by the limit, so a read-only edit counts as success.
        return true;
    }
    const QString text = ClipboardText();
    const QString fits = WithinRoom(text, Room(st, edit));
    // If nothing fits, the selection is left alone rather than deleted.
    if (!fits.isEmpty()) {
        Replace(st, edit, fits);
    }
    return fits.size() == text.size();
}

int Room(const RichState& st, QTextEdit* edit) {
    const QTextCursor c = edit->textCursor();
    // The selection is about to be replaced, so its length does not count: with a limit of 100, 95
    // characters and 10 of them selected, 85 are kept and 15 may come in. A text already over the
    // limit gives 0.
    const int kept = TextLength(edit->document()) - (c.selectionEnd() - c.selectionStart());
    return std::max(0, st.limit - kept);
}

QString WithinRoom(const QString& text, int room) {
    qsizetype i = 0;
    // i walks the source units while taken counts document positions. For "a\r\nb" and a room of
    // 2, i ends at 3 and the result is "a\r\n".
    for (int taken = 0; i < text.size() && taken < room; ++taken) {
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() &&
            text[i + 1] == QLatin1Char('\n')) {
            i += 2;
        } else if (text[i].isHighSurrogate() && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            // A pair is two of the document's positions: both or neither.
            if (taken + 2 > room) {
                break;
            }
            // The second position of the pair; the loop's own step counts the first.
            ++taken;
            i += 2;
        } else {
            ++i;
        }
    }
    return text.left(i);
}

bool SingleByte(const char* bytes) {
    bool utf8 = false;
    if (bytes == nullptr) {
        return false;
    }
    gdi::DecodeText(bytes, static_cast<int>(std::strlen(bytes)), &utf8);
    // Pure ASCII answers false, since it reads the same in both codings and tells nothing about
    // the program's choice.
    return !utf8 && std::any_of(bytes, bytes + std::strlen(bytes),
                                [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

void Took8Bit(RichState& st, const char* bytes, bool whole) {
    const bool single = SingleByte(bytes);
    if (whole) {
        st.singleByte = single;
    } else if (single) {
        st.singleByte = true;
    }
}

std::string Bytes(const RichState& st, const QString& s) {
    // All or nothing: one character without a byte of its own sends the whole string out as UTF-8,
    // so the two codings never mix in one answer.
    if (st.singleByte) {
        std::string out;
        out.reserve(static_cast<size_t>(s.size()));
        bool fits = true;
        for (QChar c : s) {
            char b = 0;
            if (!WideCharToAnsi(c.unicode(), b)) {
                fits = false;
                break;
            }
            out += b;
        }
        if (fits) {
            return out;
        }
    }
    return Utf8Of(s);
}

LRESULT CopyOut(const std::string& bytes, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // One byte is kept for the NUL: "hello" into a buffer of 4 gives "hel" and answers 3, the
    // count without the NUL.
    const size_t n = std::min(bytes.size(), size - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

} // namespace winlayer::natives::rich
