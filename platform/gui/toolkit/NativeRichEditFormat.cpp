// The rich edit's character and paragraph formats: the records of the
// program read from and applied to the document, the default format and
// the background (NativeRichEdit_p.h).

#include "Gdi_p.h"
#include "NativeRichEdit_p.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace winlayer::natives::rich {

namespace {

// The character offset in twips, kept with the format (the toolkit knows
// only a percentage of the font's height).
constexpr int kOffsetProperty = QTextFormat::UserProperty + 1;
// The face name as the program gave it; the toolkit's family is the face
// the layer shows that name in, as every other window does.
constexpr int kFaceProperty = QTextFormat::UserProperty + 2;
// The default font's face name as the program gave it, on the document.
constexpr char kDefaultFace[] = "programFace";
// Character heights run from 1 to 1638 points, as the rich edit keeps
// them; lengths stay within 1000 inches.
constexpr LONG kMaxHeight = 32760;
// The bound also keeps the sum of two clamped lengths far inside a LONG: 1440000 + 1440000 is
// 2880000.
constexpr LONG kMaxTwips = 1440000;

// Twenty twips make a point, so the floor of 20 is one point: a height of 5 becomes 20 and one of
// 40000 becomes 32760. Callers turn away zero and negative heights before they get here.
LONG ClampedHeight(LONG twips) {
    return std::clamp<LONG>(twips, 20, kMaxHeight);
}

// Negative lengths are legal, for hanging indents and lowered text, so the range is symmetric.
LONG ClampedTwips(LONG twips) {
    return std::clamp<LONG>(twips, -kMaxTwips, kMaxTwips);
}

} // namespace

// ---------------------------------------------------------------------------
// Character formats

void SetFace(QTextCharFormat& f, const QString& face) {
    // The family stays the program's own name unless the name can go through a LOGFONT below.
    QString family = face;
    // toLatin1 replaces what it cannot encode, so converting back and comparing shows whether the
    // name survived.
    const QByteArray latin = face.toLatin1();
    // A name beyond Latin-1 or longer than a face name is no font's name.
    if (QString::fromLatin1(latin) == face && latin.size() < LF_FACESIZE) {
        // The zeroed record supplies the terminator, because the copied name is at least one byte
        // shorter than the field.
        LOGFONTA lf{};
        std::memcpy(lf.lfFaceName, latin.constData(), static_cast<size_t>(latin.size()));
        family = gdi::FamilyOfFace(lf);
    }
    f.setFontFamilies(QStringList{family});
    // The name as given is kept beside the mapped family, so that EffectiveOf reports what the
    // program set and not the substitute.
    f.setProperty(kFaceProperty, face);
}

// Sets both forms of the offset: the exact twips for reading back and the percentage the toolkit
// draws with. The percentage depends on the point size in the format, so this must run again after
// the size changes, as Apply does at its end.
void SetOffset(QTextCharFormat& f, LONG twips) {
    // Zero is stored as the absence of both properties, so a format without an offset compares
    // equal to one that was reset.
    if (twips == 0) {
        f.clearProperty(kOffsetProperty);
        f.clearProperty(QTextFormat::TextBaselineOffset);
        return;
    }
    const int kept = static_cast<int>(ClampedTwips(twips));
    f.setProperty(kOffsetProperty, kept);
    // The toolkit raises by a share of the font's height.
    const double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 10.0;
    // For 60 twips in a 12 point format, 60 / 20 is 3 points, and 3 * 100 / 12 raises the text by
    // 25 percent. The lower bound of one point keeps the divisor away from zero.
    f.setBaselineOffset(kept / 20.0 * 100.0 / std::max(1.0, points));
}

// Resolves a format to concrete values: a property present on the format wins, an absent one falls
// back to the document's default font. An empty format therefore yields the default format itself,
// which is how GetCharFormat answers SCF_DEFAULT.
Effective EffectiveOf(const QTextCharFormat& f, QTextDocument* doc) {
    const QFont d = doc->defaultFont();
    Effective e;
    const QVariant defaultFace = doc->property(kDefaultFace);
    // Tried in order: the name the program set on the run, the first family of a format that has
    // no such name, the program's name for the default font, and last the family of the default
    // font.
    e.face =
        f.hasProperty(kFaceProperty) ? f.stringProperty(kFaceProperty)
        : f.hasProperty(QTextFormat::FontFamilies) && !f.fontFamilies().toStringList().isEmpty()
            ? f.fontFamilies().toStringList().first()
        : defaultFace.isValid() ? defaultFace.toString()
                                : d.family();
    e.points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : d.pointSizeF();
    // Only weights from QFont::Bold up count, so a demi-bold run is reported as not bold.
    e.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::Bold : d.bold();
    e.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : d.italic();
    e.underline =
        f.hasProperty(QTextFormat::TextUnderlineStyle) ? f.fontUnderline() : d.underline();
    e.strike = f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : d.strikeOut();
    // Automatic means that the format has no brush of its own. The colour member is filled only in
    // the other case, so readers must look at the flag first.
    e.autoColour = !f.hasProperty(QTextFormat::ForegroundBrush);
    if (!e.autoColour) {
        e.colour = f.foreground().color();
    }
    e.offset = f.hasProperty(kOffsetProperty) ? f.intProperty(kOffsetProperty) : 0;
    e.autoBack = !f.hasProperty(QTextFormat::BackgroundBrush);
    if (!e.autoBack) {
        e.back = f.background().color();
    }
    e.script = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
               : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                          : 0;
    return e;
}

namespace {

COLORREF RefOf(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

// defaultColour is invalid while the default is the system's text colour.
void FillRecord(CHARFORMATA& cf, const Effective& e, const QColor& defaultColour) {
    cf.dwEffects = 0;
    cf.dwEffects |= e.bold ? CFE_BOLD : 0;
    cf.dwEffects |= e.italic ? CFE_ITALIC : 0;
    cf.dwEffects |= e.underline ? CFE_UNDERLINE : 0;
    cf.dwEffects |= e.strike ? CFE_STRIKEOUT : 0;
    // Text without a colour of its own counts as automatic only while the default is the system's
    // too. Once the program has set a default colour, that colour is returned and the flag stays
    // clear.
    const bool automatic = e.autoColour && !defaultColour.isValid();
    cf.dwEffects |= automatic ? CFE_AUTOCOLOR : 0;
    // Half points survive the conversion: 10.5 points become 210 twips.
    cf.yHeight = static_cast<LONG>(std::lround(e.points * 20));
    cf.yOffset = e.offset;
    cf.crTextColor = RefOf(!e.autoColour             ? e.colour
                           : defaultColour.isValid() ? defaultColour
                                                     : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
    cf.bCharSet = 0;
    cf.bPitchAndFamily = 0;
    // strncpy stops one byte short of the field, so the cleared last byte ends a name that had to
    // be cut.
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    const std::string face = Utf8Of(e.face);
    std::strncpy(cf.szFaceName, face.c_str(), sizeof cf.szFaceName - 1);
    // The caller's memory may end after the smaller record, so nothing beyond it is touched unless
    // cbSize covers the larger one.
    if (cf.cbSize >= sizeof(CHARFORMAT2A)) {
        auto& cf2 = static_cast<CHARFORMAT2A&>(cf);
        cf.dwEffects |= e.autoBack ? CFE_AUTOBACKCOLOR : 0;
        cf.dwEffects |= e.script == 1 ? CFE_SUPERSCRIPT : e.script == 2 ? CFE_SUBSCRIPT : 0;
        cf2.crBackColor = e.autoBack ? RefOf(QtColour(GetSysColor(COLOR_WINDOW))) : RefOf(e.back);
    }
}

// The members a record of this size answers.
DWORD RecordMask(const CHARFORMATA& cf) {
    // CFM_SUPERSCRIPT stands for subscript as well, since the two effects exclude each other and
    // share their mask bits.
    return cf.cbSize >= sizeof(CHARFORMAT2A) ? CFM_ALL | CFM_BACKCOLOR | CFM_SUPERSCRIPT : CFM_ALL;
}

// What differs between two runs, as mask bits to drop.
DWORD Differences(const Effective& a, const Effective& b) {
    DWORD m = 0;
    m |= a.face != b.face ? CFM_FACE : 0;
    m |= a.points != b.points ? CFM_SIZE : 0;
    m |= a.bold != b.bold ? CFM_BOLD : 0;
    m |= a.italic != b.italic ? CFM_ITALIC : 0;
    m |= a.underline != b.underline ? CFM_UNDERLINE : 0;
    m |= a.strike != b.strike ? CFM_STRIKEOUT : 0;
    // Two automatic colours are equal whatever their colour members hold. The background below
    // follows the same rule.
    m |= (a.autoColour != b.autoColour || (!a.autoColour && a.colour != b.colour)) ? CFM_COLOR : 0;
    m |= a.offset != b.offset ? CFM_OFFSET : 0;
    m |= (a.autoBack != b.autoBack || (!a.autoBack && a.back != b.back)) ? CFM_BACKCOLOR : 0;
    m |= a.script != b.script ? CFM_SUPERSCRIPT : 0;
    return m;
}

// A record's changes applied to a format; properties a record resets
// (automatic colour, no offset) are removed.
void Apply(QTextCharFormat& f, const CHARFORMATA& cf) {
    const DWORD m = cf.dwMask;
    if ((m & CFM_FACE) != 0) {
        // The program's array may lack a terminator, so the length is bounded by the field before
        // the name is read as a string.
        SetFace(
            f,
            TextOf(
                std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName)).c_str()));
    }
    // A height of zero or less leaves the size alone even with its mask bit set.
    if ((m & CFM_SIZE) != 0 && cf.yHeight > 0) {
        f.setFontPointSize(ClampedHeight(cf.yHeight) / 20.0);
    }
    if ((m & CFM_BOLD) != 0) {
        f.setFontWeight((cf.dwEffects & CFE_BOLD) != 0 ? QFont::Bold : QFont::Normal);
    }
    if ((m & CFM_ITALIC) != 0) {
        f.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
    }
    if ((m & CFM_UNDERLINE) != 0) {
        f.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
    }
    if ((m & CFM_STRIKEOUT) != 0) {
        f.setFontStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
    }
    if ((m & CFM_COLOR) != 0) {
        if ((cf.dwEffects & CFE_AUTOCOLOR) != 0) {
            // Removing the brush, instead of setting the system colour, lets the text follow later
            // changes of the default colour.
            f.clearForeground();
        } else {
            f.setForeground(QtColour(cf.crTextColor));
        }
    }
    if ((m & CFM_OFFSET) != 0) {
        SetOffset(f, cf.yOffset);
    }
    if (cf.cbSize >= sizeof(CHARFORMAT2A)) {
        const auto& cf2 = static_cast<const CHARFORMAT2A&>(cf);
        if ((m & CFM_BACKCOLOR) != 0) {
            if ((cf.dwEffects & CFE_AUTOBACKCOLOR) != 0) {
                f.clearBackground();
            } else {
                f.setBackground(QtColour(cf2.crBackColor));
            }
        }
        if ((m & CFM_SUPERSCRIPT) != 0) {
            // Superscript wins if a record carries both effects, and neither effect brings the
            // text back to the baseline.
            f.setVerticalAlignment(
                (cf.dwEffects & CFE_SUPERSCRIPT) != 0 ? QTextCharFormat::AlignSuperScript
                : (cf.dwEffects & CFE_SUBSCRIPT) != 0 ? QTextCharFormat::AlignSubScript
                                                      : QTextCharFormat::AlignNormal);
        }
    }
    // The percentage is worked out again because the size may have changed above. An offset of 60
    // twips is 25 percent at 12 points but 12.5 percent at 24 points.
    if (f.hasProperty(kOffsetProperty)) {
        SetOffset(f, f.intProperty(kOffsetProperty));
    }
}

// Calls f for each stretch of one format within [from, to), cut to that range: a run over 5 to 15
// asked for 8 to 12 arrives as 8, 12. Empty paragraphs hold no fragment and give no call. The
// callback must not edit the document, since that would upset the fragment iterator, and the
// format it is handed lives only during the call.
void ForEachRun(QTextDocument* doc, int from, int to,
                const std::function<void(int, int, const QTextCharFormat&)>& f) {
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int a = std::max(from, frag.position());
            const int z = std::min(to, frag.position() + frag.length());
            if (a < z) {
                f(a, z, frag.charFormat());
            }
        }
    }
}

void SetDefaultFormat(RichState& st, QTextEdit* edit, const CHARFORMATA& cf) {
    QTextDocument* doc = edit->document();
    QFont font = doc->defaultFont();
    // A scratch format, used to let Apply map the face name to a family. Nothing else is read from
    // it.
    QTextCharFormat f;
    Apply(f, cf);
    if ((cf.dwMask & CFM_FACE) != 0) {
        font.setFamilies(f.fontFamilies().toStringList());
        // EffectiveOf reads this name back for text that has no face of its own.
        doc->setProperty(kDefaultFace, f.stringProperty(kFaceProperty));
    }
    if ((cf.dwMask & CFM_SIZE) != 0 && cf.yHeight > 0) {
        font.setPointSizeF(ClampedHeight(cf.yHeight) / 20.0);
    }
    if ((cf.dwMask & CFM_BOLD) != 0) {
        font.setBold((cf.dwEffects & CFE_BOLD) != 0);
    }
    if ((cf.dwMask & CFM_ITALIC) != 0) {
        font.setItalic((cf.dwEffects & CFE_ITALIC) != 0);
    }
    if ((cf.dwMask & CFM_UNDERLINE) != 0) {
        font.setUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
    }
    if ((cf.dwMask & CFM_STRIKEOUT) != 0) {
        font.setStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
    }
    if ((cf.dwMask & CFM_COLOR) != 0) {
        // An invalid colour records that the default follows the system, and GetCharFormat passes
        // it on to FillRecord in that sense. The palette still needs a real colour, so it gets the
        // current system one.
        st.textColour = (cf.dwEffects & CFE_AUTOCOLOR) != 0 ? QColor() : QtColour(cf.crTextColor);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, st.textColour.isValid()
                                         ? st.textColour
                                         : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
        edit->setPalette(pal);
    }
    doc->setDefaultFont(font);
    // The widget gets the same font as its document, so the two agree on the default.
    edit->setFont(font);
    ++st.revision;
}

// ---------------------------------------------------------------------------
// Paragraph formats

struct Para {
    LONG start = 0;
    LONG offset = 0;
    LONG right = 0;
    WORD alignment = PFA_LEFT;
    bool bullet = false;
    std::vector<LONG> tabs;
};

LONG Twips(qreal px) {
    return static_cast<LONG>(std::lround(px * kTwipsPerPixel));
}

// The first line begins at margin plus text indent. With a margin of 720 twips and a text indent
// of -360, offset is 360 and start is 720 - 360 = 360. SetParaFormat turns this round: the margin
// is start + offset and the text indent is -offset.
Para ParaOf(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    Para p;
    p.offset = -Twips(f.textIndent());
    p.start = Twips(f.leftMargin()) - p.offset;
    p.right = Twips(f.rightMargin());
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    // Leading or unset alignment falls through to left.
    p.alignment = (a & Qt::AlignHCenter) != 0   ? PFA_CENTER
                  : (a & Qt::AlignRight) != 0   ? PFA_RIGHT
                  : (a & Qt::AlignJustify) != 0 ? PFA_JUSTIFY
                                                : PFA_LEFT;
    // Membership of a list of whatever style is reported as a bullet.
    p.bullet = b.textList() != nullptr;
    for (const QTextOption::Tab& t : f.tabPositions()) {
        p.tabs.push_back(Twips(t.position));
    }
    return p;
}

} // namespace

QColor QtColour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Must be asked before a record is read or written. Larger sizes pass, as the extended record
// starts with the same members.
bool ValidCharRecord(LPARAM lParam) {
    const auto* cf = reinterpret_cast<const CHARFORMATA*>(lParam);
    return cf != nullptr && cf->cbSize >= sizeof(CHARFORMATA);
}

// The format the next typed character would take. A format set at a bare caret is kept in the
// state and holds only while the caret stays at that position with nothing selected; otherwise the
// document's own format there applies.
QTextCharFormat CaretFormat(RichState& st, QTextEdit* edit) {
    const QTextCursor c = edit->textCursor();
    if (st.hasInsertFormat && st.insertPos == c.position() && !c.hasSelection()) {
        return st.insertFormat;
    }
    return c.charFormat();
}

// Fills the caller's record and returns its mask, or 0 for a record that is missing or too small.
// A mask bit is set only where the value holds for the whole selection.
LRESULT GetCharFormat(RichState& st, QTextEdit* edit, WPARAM wParam, LPARAM lParam) {
    if (!ValidCharRecord(lParam)) {
        return 0;
    }
    auto& cf = *reinterpret_cast<CHARFORMATA*>(lParam);
    QTextDocument* doc = edit->document();
    const QColor defaultColour = st.textColour;
    if (wParam == SCF_DEFAULT) {
        FillRecord(cf, EffectiveOf(QTextCharFormat(), doc), defaultColour);
        cf.dwMask = RecordMask(cf);
        return cf.dwMask;
    }
    const QTextCursor c = edit->textCursor();
    if (!c.hasSelection()) {
        FillRecord(cf, EffectiveOf(CaretFormat(st, edit), doc), defaultColour);
        cf.dwMask = RecordMask(cf);
        return cf.dwMask;
    }
    bool first = true;
    Effective e;
    DWORD drop = 0;
    ForEachRun(doc, c.selectionStart(), c.selectionEnd(), [&](int, int, const QTextCharFormat& f) {
        const Effective r = EffectiveOf(f, doc);
        if (first) {
            e = r;
            first = false;
        } else {
            drop |= Differences(e, r);
        }
    });
    FillRecord(cf, e, defaultColour);
    // The values come from the first run. Where a later run differs, the value is still in the
    // record but its mask bit is cleared.
    cf.dwMask = RecordMask(cf) & ~drop;
    return cf.dwMask;
}

void SetCharFormat(RichState& st, QTextEdit* edit, WPARAM wParam, const CHARFORMATA& cf) {
    QTextDocument* doc = edit->document();
    if (wParam == SCF_DEFAULT) {
        SetDefaultFormat(st, edit, cf);
        return;
    }
    QTextCursor c = edit->textCursor();
    int from = c.selectionStart();
    int to = c.selectionEnd();
    if ((wParam & SCF_ALL) != 0) {
        from = 0;
        to = TextLength(doc);
    }
    // No range means a bare caret, or SCF_ALL on an empty document. The change then goes into the
    // insert format, which CaretFormat returns for this position. Starting from CaretFormat lets
    // successive calls add up, such as bold and then italic.
    if (from == to) {
        QTextCharFormat f = CaretFormat(st, edit);
        Apply(f, cf);
        st.hasInsertFormat = true;
        st.insertPos = c.position();
        st.insertFormat = f;
        // An empty paragraph carries the format too, so that the document
        // shows it at that place.
        if (c.block().length() == 1 && c.blockCharFormat() != f) {
            c.setBlockCharFormat(f);
        }
        return;
    }
    // The changed formats are gathered first and written afterwards, because setting a format
    // splits and joins the fragments that ForEachRun is walking. Positions stay valid meanwhile,
    // since no text is added or removed.
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
    ForEachRun(doc, from, to, [&](int a, int z, const QTextCharFormat& f) {
        QTextCharFormat changed = f;
        Apply(changed, cf);
        runs.push_back({{a, z}, changed});
    });
    // A cursor of its own leaves the user's selection where it is, and the edit block makes all
    // runs a single undo step.
    QTextCursor w(doc);
    w.beginEditBlock();
    for (const auto& [range, f] : runs) {
        w.setPosition(range.first);
        w.setPosition(range.second, QTextCursor::KeepAnchor);
        // The whole format is replaced, not merged. A merge could not take away properties that
        // Apply has removed, such as the brush of a colour made automatic.
        w.setCharFormat(f);
    }
    w.endEditBlock();
}

bool ValidParaRecord(LPARAM lParam) {
    const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
    return pf != nullptr && pf->cbSize >= sizeof(PARAFORMAT);
}

// Answers from the first selected paragraph and clears the mask bit of each member in which a
// later one differs. With a bare caret, first and last are the same paragraph and the loop does
// not run.
LRESULT GetParaFormat(QTextEdit* edit, LPARAM lParam) {
    if (!ValidParaRecord(lParam)) {
        return 0;
    }
    auto& pf = *reinterpret_cast<PARAFORMAT*>(lParam);
    QTextDocument* doc = edit->document();
    const QTextCursor c = edit->textCursor();
    const QTextBlock first = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    const Para p = ParaOf(first);
    DWORD drop = 0;
    for (QTextBlock b = first.next(); b.isValid() && b.blockNumber() <= last.blockNumber();
         b = b.next()) {
        const Para q = ParaOf(b);
        drop |= q.start != p.start ? PFM_STARTINDENT : 0;
        drop |= q.offset != p.offset ? PFM_OFFSET : 0;
        drop |= q.right != p.right ? PFM_RIGHTINDENT : 0;
        drop |= q.alignment != p.alignment ? PFM_ALIGNMENT : 0;
        drop |= q.bullet != p.bullet ? PFM_NUMBERING : 0;
        drop |= q.tabs != p.tabs ? PFM_TABSTOPS : 0;
    }
    // PFM_OFFSETINDENT asks for a relative change when setting, so it has no meaning in an answer.
    pf.dwMask = PFM_ALL & ~drop & ~PFM_OFFSETINDENT;
    pf.wNumbering = p.bullet ? PFN_BULLET : 0;
    pf.wEffects = 0;
    pf.dxStartIndent = p.start;
    pf.dxRightIndent = p.right;
    pf.dxOffset = p.offset;
    pf.wAlignment = p.alignment;
    // The record has room for MAX_TAB_STOPS stops; further ones are left out of the answer.
    pf.cTabCount = static_cast<int16_t>(std::min<size_t>(p.tabs.size(), MAX_TAB_STOPS));
    std::fill(std::begin(pf.rgxTabs), std::end(pf.rgxTabs), 0);
    for (int i = 0; i < pf.cTabCount; ++i) {
        pf.rgxTabs[i] = p.tabs[static_cast<size_t>(i)];
    }
    return pf.dwMask;
}

void SetParaFormat(RichState& st, QTextEdit* edit, const PARAFORMAT& pf) {
    QTextDocument* doc = edit->document();
    const QTextCursor sel = edit->textCursor();
    const QTextBlock first = doc->findBlock(sel.selectionStart());
    const QTextBlock last = doc->findBlock(sel.selectionEnd());
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = first; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next()) {
        // Starting from the paragraph's present values keeps those members the mask does not name.
        Para p = ParaOf(b);
        QTextBlockFormat f = b.blockFormat();
        const DWORD m = pf.dwMask;
        // An absolute indent takes precedence if both bits are set. The relative one adds to each
        // paragraph's own start: 360 plus 360 gives 720, while another paragraph at 0 moves to
        // 360. The inner clamp keeps the addition from overflowing.
        if ((m & PFM_STARTINDENT) != 0) {
            p.start = ClampedTwips(pf.dxStartIndent);
        } else if ((m & PFM_OFFSETINDENT) != 0) {
            p.start = ClampedTwips(p.start + ClampedTwips(pf.dxStartIndent));
        }
        if ((m & PFM_OFFSET) != 0) {
            p.offset = ClampedTwips(pf.dxOffset);
        }
        if ((m & PFM_RIGHTINDENT) != 0) {
            p.right = ClampedTwips(pf.dxRightIndent);
        }
        // The margin depends on both values, so a change of start alone moves all lines together.
        // Start 720 with offset 360 gives a margin of 1080 twips and a text indent of -360.
        f.setLeftMargin((p.start + p.offset) / kTwipsPerPixel);
        f.setTextIndent(-p.offset / kTwipsPerPixel);
        f.setRightMargin(p.right / kTwipsPerPixel);
        if ((m & PFM_ALIGNMENT) != 0) {
            switch (pf.wAlignment) {
            case PFA_RIGHT:
                // AlignAbsolute keeps the side literal; without it the toolkit swaps left and
                // right in right-to-left paragraphs.
                f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                break;
            case PFA_CENTER:
                f.setAlignment(Qt::AlignHCenter);
                break;
            case PFA_JUSTIFY:
                f.setAlignment(Qt::AlignJustify);
                break;
            default:
                f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
                break;
            }
        }
        if ((m & PFM_TABSTOPS) != 0) {
            QList<QTextOption::Tab> tabs;
            // The count is signed and comes from the program, so it is held within the array. A
            // count of zero removes the paragraph's tab stops.
            const int count = std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS);
            for (int i = 0; i < count; ++i) {
                // Only the low 24 bits are taken as the position, and every stop becomes a left
                // tab.
                tabs.append(QTextOption::Tab(
                    ClampedTwips(pf.rgxTabs[i] & 0xFFFFFF) / kTwipsPerPixel, QTextOption::LeftTab));
            }
            f.setTabPositions(tabs);
        }
        c.setPosition(b.position());
        // An unchanged paragraph is not laid out again.
        if (f != b.blockFormat()) {
            c.setBlockFormat(f);
        }
        // The list step comes after setBlockFormat, because membership is stored in the block
        // format: writing f later would undo it. As paragraphs are handled in order, each one
        // joins the list its predecessor has just entered, and a selection becomes one list.
        if ((m & PFM_NUMBERING) != 0) {
            const bool bullet = pf.wNumbering == PFN_BULLET;
            QTextList* list = b.textList();
            if (bullet && list == nullptr) {
                // Joins the bulleted paragraph just before, as one list.
                QTextList* previous = b.previous().isValid() ? b.previous().textList() : nullptr;
                if (previous != nullptr) {
                    previous->add(b);
                } else {
                    QTextListFormat lf;
                    lf.setStyle(QTextListFormat::ListDisc);
                    c.createList(lf);
                }
            } else if (!bullet && list != nullptr) {
                // Leaving a list puts the list's indent on the paragraph itself, so the format is
                // read afresh and that level is cleared.
                list->remove(b);
                QTextBlockFormat plain = b.blockFormat();
                plain.setIndent(0);
                plain.setObjectIndex(-1);
                c.setBlockFormat(plain);
            }
        }
    }
    c.endEditBlock();
    ++st.revision;
}

// Turns a GDI font into a record and makes it the default format. A null handle, or one that does
// not yield a full LOGFONT, changes nothing. Colour is not in the mask, so the default text colour
// stays.
void SetFontFrom(RichState& st, QTextEdit* edit, HFONT font) {
    LOGFONTA lf{};
    if (font == nullptr || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
        return;
    }
    HDC screen = GetDC(nullptr);
    // The lower bound keeps the divisor in the height conversion from being zero.
    const int ppi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    // The sign of lfHeight tells character height from cell height; here only the magnitude
    // counts. At 96 pixels per inch, -16 gives 16 * 1440 / 96 = 240 twips, or 12 points. A height
    // of 0 gives 0, which SetDefaultFormat ignores, so the size stays.
    const int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    cf.yHeight = MulDiv(pixels, 1440, ppi);
    cf.dwEffects = (lf.lfWeight >= 600 ? CFE_BOLD : 0) | (lf.lfItalic != 0 ? CFE_ITALIC : 0) |
                   (lf.lfUnderline != 0 ? CFE_UNDERLINE : 0) |
                   (lf.lfStrikeOut != 0 ? CFE_STRIKEOUT : 0);
    // One byte less than the field is copied at most, so the zeroed record keeps its terminator.
    std::memcpy(cf.szFaceName, lf.lfFaceName, strnlen(lf.lfFaceName, sizeof cf.szFaceName - 1));
    SetDefaultFormat(st, edit, cf);
}

void SetBackground(RichState& st, QTextEdit* edit, COLORREF colour) {
    // The state keeps the colour as given, CLR_INVALID included, while the palette gets the
    // system's window colour in that case.
    st.background = colour;
    QPalette pal = edit->palette();
    const QColor c = QtColour(colour != CLR_INVALID ? colour : GetSysColor(COLOR_WINDOW));
    // The disabled and inactive groups are set too, so the background does not change when the
    // window loses focus or is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
    }
    edit->setPalette(pal);
}

} // namespace winlayer::natives::rich
