// "RICHEDIT20A": the rich edit on the toolkit's text edit. Character
// positions are the document's (a paragraph break counts one, as the rich
// edit's CR does); line queries answer visual lines. Formats live in the
// document and are read back from it. Notifications caused by a message are
// sent when its handling ends, once each; changes the widget makes by
// itself are announced later from the toolkit's queue, inside the barrier.

#include "Gdi_p.h"
#include "Natives_p.h"
#include "RichEdit.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/WideString.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace winlayer::natives {

namespace {

// The character offset in twips, kept with the format (the toolkit knows
// only a percentage of the font's height).
constexpr int kOffsetProperty = QTextFormat::UserProperty + 1;
constexpr double kTwipsPerPixel = 15.0; // at the document's 96 pixels per inch
// Character heights run from 1 to 1638 points, as the rich edit keeps
// them; lengths stay within 1000 inches.
constexpr LONG kMaxHeight = 32760;
constexpr LONG kMaxTwips = 1440000;

LONG ClampedHeight(LONG twips) {
    return std::clamp<LONG>(twips, 20, kMaxHeight);
}

LONG ClampedTwips(LONG twips) {
    return std::clamp<LONG>(twips, -kMaxTwips, kMaxTwips);
}

struct RichState {
    DWORD eventMask = 0;
    DWORD bars = 0;
    COLORREF background = CLR_INVALID; // CLR_INVALID: the system's window colour
    QColor textColour;                 // the default text colour; invalid: the system's
    int lastHeight = -1;               // the height last requested
    CHARRANGE lastSel{0, 0};
    int depth = 0;           // messages being handled
    bool formatting = false; // format changes are no change of the text
    // The program gave 8-bit text that is no UTF-8 (Windows-1252): 8-bit
    // answers keep that coding while every character has a byte in it.
    bool singleByte = false;
    bool changed = false;
    bool selMoved = false;
    bool flushPosted = false;
    // Attributes given to an empty selection apply to what is inserted there.
    bool hasInsertFormat = false;
    int insertPos = 0;
    QTextCharFormat insertFormat;
    int revision = 0;
    // The format-range cache: a copy of the document laid out at a width.
    std::unique_ptr<QTextDocument> cache;
    int cacheRevision = -1;
    qreal cacheWidth = -1;
};

std::unordered_map<HWND, RichState>& States() {
    static std::unordered_map<HWND, RichState> s;
    return s;
}

RichState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it != States().end() ? &it->second : nullptr;
}

// The widget pastes plain text from the layer's clipboard, whatever the
// toolkit offers.
class RichWidget : public QTextEdit {
public:
    explicit RichWidget(HWND hwnd) : hwnd_(hwnd) {}

protected:
    // The clipboard keys work on the layer's clipboard.
    void keyPressEvent(QKeyEvent* e) override {
        const std::pair<QKeySequence::StandardKey, UINT> keys[] = {{QKeySequence::Copy, WM_COPY},
                                                                   {QKeySequence::Cut, WM_CUT},
                                                                   {QKeySequence::Paste, WM_PASTE}};
        for (const auto& [key, command] : keys) {
            if (e->matches(key)) {
                e->accept();
                SendMessageA(hwnd_, command, 0, 0);
                return;
            }
        }
        QTextEdit::keyPressEvent(e);
    }
    bool canInsertFromMimeData(const QMimeData*) const override { return true; }
    void insertFromMimeData(const QMimeData*) override {
        // From a replayed key the paste is the message's doing; from the
        // widget's own menu it comes later, outside the toolkit's frames.
        const HWND hwnd = hwnd_;
        RichState* st = StateOf(hwnd);
        if (st != nullptr && st->depth > 0) {
            SendMessageA(hwnd, WM_PASTE, 0, 0);
        } else if (st != nullptr) {
            PostWork(hwnd, [hwnd] { SendMessageA(hwnd, WM_PASTE, 0, 0); });
        }
    }
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(textCursor().selectedText());
        return data;
    }

private:
    HWND hwnd_;
};

QTextEdit* EditOf(Native& n) {
    return qobject_cast<QTextEdit*>(n.widget.data());
}

// 8-bit text as the display edge shows it.
QString Decode(const char* bytes) {
    return bytes != nullptr ? gdi::DecodeText(bytes, static_cast<int>(std::strlen(bytes)))
                            : QString();
}

int TextLength(QTextDocument* doc) {
    return std::max(0, doc->characterCount() - 1);
}

// Document text with CR for paragraph breaks; CR LF when asked.
QString WinText(const QString& text, bool crlf) {
    QString out;
    out.reserve(text.size() + (crlf ? text.size() / 8 : 0));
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

QString RangeText(QTextDocument* doc, int from, int to) {
    QTextCursor c(doc);
    c.setPosition(std::clamp(from, 0, TextLength(doc)));
    c.setPosition(std::clamp(to, 0, TextLength(doc)), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// ---------------------------------------------------------------------------
// Character formats

struct Effective {
    QString face;
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool autoColour = true;
    QColor colour;
    int offset = 0;
};

Effective EffectiveOf(const QTextCharFormat& f, QTextDocument* doc) {
    const QFont d = doc->defaultFont();
    Effective e;
    e.face = f.hasProperty(QTextFormat::FontFamilies) && !f.fontFamilies().toStringList().isEmpty()
                 ? f.fontFamilies().toStringList().first()
                 : d.family();
    e.points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : d.pointSizeF();
    e.bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::Bold : d.bold();
    e.italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : d.italic();
    e.underline =
        f.hasProperty(QTextFormat::TextUnderlineStyle) ? f.fontUnderline() : d.underline();
    e.strike = f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : d.strikeOut();
    e.autoColour = !f.hasProperty(QTextFormat::ForegroundBrush);
    if (!e.autoColour) {
        e.colour = f.foreground().color();
    }
    e.offset = f.hasProperty(kOffsetProperty) ? f.intProperty(kOffsetProperty) : 0;
    return e;
}

COLORREF RefOf(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

QColor QtColour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// defaultColour is invalid while the default is the system's text colour.
void FillRecord(CHARFORMATA& cf, const Effective& e, const QColor& defaultColour) {
    cf.dwEffects = 0;
    cf.dwEffects |= e.bold ? CFE_BOLD : 0;
    cf.dwEffects |= e.italic ? CFE_ITALIC : 0;
    cf.dwEffects |= e.underline ? CFE_UNDERLINE : 0;
    cf.dwEffects |= e.strike ? CFE_STRIKEOUT : 0;
    const bool automatic = e.autoColour && !defaultColour.isValid();
    cf.dwEffects |= automatic ? CFE_AUTOCOLOR : 0;
    cf.yHeight = static_cast<LONG>(std::lround(e.points * 20));
    cf.yOffset = e.offset;
    cf.crTextColor = RefOf(!e.autoColour             ? e.colour
                           : defaultColour.isValid() ? defaultColour
                                                     : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
    cf.bCharSet = 0;
    cf.bPitchAndFamily = 0;
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    const std::string face = Utf8Of(e.face);
    std::strncpy(cf.szFaceName, face.c_str(), sizeof cf.szFaceName - 1);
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
    m |= (a.autoColour != b.autoColour || (!a.autoColour && a.colour != b.colour)) ? CFM_COLOR : 0;
    m |= a.offset != b.offset ? CFM_OFFSET : 0;
    return m;
}

// A record's changes applied to a format; properties a record resets
// (automatic colour, no offset) are removed.
void Apply(QTextCharFormat& f, const CHARFORMATA& cf) {
    const DWORD m = cf.dwMask;
    if ((m & CFM_FACE) != 0) {
        f.setFontFamilies(QStringList{TextOf(
            std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName)).c_str())});
    }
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
            f.clearForeground();
        } else {
            f.setForeground(QtColour(cf.crTextColor));
        }
    }
    if ((m & CFM_OFFSET) != 0) {
        if (cf.yOffset == 0) {
            f.clearProperty(kOffsetProperty);
            f.clearProperty(QTextFormat::TextBaselineOffset);
        } else {
            f.setProperty(kOffsetProperty, std::clamp<int>(cf.yOffset, -kMaxTwips, kMaxTwips));
        }
    }
    if (f.hasProperty(kOffsetProperty)) {
        // The toolkit raises by a share of the font's height.
        const double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 10.0;
        f.setBaselineOffset(f.intProperty(kOffsetProperty) / 20.0 * 100.0 / std::max(1.0, points));
    }
}

bool ValidCharRecord(LPARAM lParam) {
    const auto* cf = reinterpret_cast<const CHARFORMATA*>(lParam);
    return cf != nullptr && cf->cbSize >= sizeof(CHARFORMATA);
}

// The format an insertion at the caret takes.
QTextCharFormat CaretFormat(RichState& st, QTextEdit* edit) {
    const QTextCursor c = edit->textCursor();
    if (st.hasInsertFormat && st.insertPos == c.position() && !c.hasSelection()) {
        return st.insertFormat;
    }
    return c.charFormat();
}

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

LRESULT GetCharFormat(RichState& st, QTextEdit* edit, WPARAM wParam, LPARAM lParam) {
    if (!ValidCharRecord(lParam)) {
        return 0;
    }
    auto& cf = *reinterpret_cast<CHARFORMATA*>(lParam);
    QTextDocument* doc = edit->document();
    const QColor defaultColour = st.textColour;
    if (wParam == SCF_DEFAULT) {
        FillRecord(cf, EffectiveOf(QTextCharFormat(), doc), defaultColour);
        cf.dwMask = CFM_ALL;
        return cf.dwMask;
    }
    const QTextCursor c = edit->textCursor();
    if (!c.hasSelection()) {
        FillRecord(cf, EffectiveOf(CaretFormat(st, edit), doc), defaultColour);
        cf.dwMask = CFM_ALL;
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
    cf.dwMask = CFM_ALL & ~drop;
    return cf.dwMask;
}

void SetDefaultFormat(RichState& st, QTextEdit* edit, const CHARFORMATA& cf) {
    QTextDocument* doc = edit->document();
    QFont font = doc->defaultFont();
    QTextCharFormat f;
    Apply(f, cf);
    if ((cf.dwMask & CFM_FACE) != 0) {
        font.setFamilies(f.fontFamilies().toStringList());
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
        st.textColour = (cf.dwEffects & CFE_AUTOCOLOR) != 0 ? QColor() : QtColour(cf.crTextColor);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, st.textColour.isValid()
                                         ? st.textColour
                                         : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
        edit->setPalette(pal);
    }
    doc->setDefaultFont(font);
    edit->setFont(font);
    ++st.revision;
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
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
    ForEachRun(doc, from, to, [&](int a, int z, const QTextCharFormat& f) {
        QTextCharFormat changed = f;
        Apply(changed, cf);
        runs.push_back({{a, z}, changed});
    });
    QTextCursor w(doc);
    w.beginEditBlock();
    for (const auto& [range, f] : runs) {
        w.setPosition(range.first);
        w.setPosition(range.second, QTextCursor::KeepAnchor);
        w.setCharFormat(f);
    }
    w.endEditBlock();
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

Para ParaOf(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    Para p;
    p.offset = -Twips(f.textIndent());
    p.start = Twips(f.leftMargin()) - p.offset;
    p.right = Twips(f.rightMargin());
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    p.alignment = (a & Qt::AlignHCenter) != 0   ? PFA_CENTER
                  : (a & Qt::AlignRight) != 0   ? PFA_RIGHT
                  : (a & Qt::AlignJustify) != 0 ? PFA_JUSTIFY
                                                : PFA_LEFT;
    p.bullet = b.textList() != nullptr;
    for (const QTextOption::Tab& t : f.tabPositions()) {
        p.tabs.push_back(Twips(t.position));
    }
    return p;
}

bool ValidParaRecord(LPARAM lParam) {
    const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
    return pf != nullptr && pf->cbSize >= sizeof(PARAFORMAT);
}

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
    pf.dwMask = PFM_ALL & ~drop & ~PFM_OFFSETINDENT;
    pf.wNumbering = p.bullet ? PFN_BULLET : 0;
    pf.wEffects = 0;
    pf.dxStartIndent = p.start;
    pf.dxRightIndent = p.right;
    pf.dxOffset = p.offset;
    pf.wAlignment = p.alignment;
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
        Para p = ParaOf(b);
        QTextBlockFormat f = b.blockFormat();
        const DWORD m = pf.dwMask;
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
        f.setLeftMargin((p.start + p.offset) / kTwipsPerPixel);
        f.setTextIndent(-p.offset / kTwipsPerPixel);
        f.setRightMargin(p.right / kTwipsPerPixel);
        if ((m & PFM_ALIGNMENT) != 0) {
            switch (pf.wAlignment) {
            case PFA_RIGHT:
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
            const int count = std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS);
            for (int i = 0; i < count; ++i) {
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

// ---------------------------------------------------------------------------
// Visual lines

struct Line {
    int start = 0;
    int length = 0;
    qreal top = 0;
    qreal height = 0;
};

std::vector<Line> LinesOf(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize(); // lays everything out
    std::vector<Line> lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        QTextLayout* tl = b.layout();
        if (tl == nullptr || tl->lineCount() == 0) {
            lines.push_back(Line{b.position(), 0, box.top(), box.height()});
            continue;
        }
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine l = tl->lineAt(i);
            lines.push_back(
                Line{b.position() + l.textStart(), l.textLength(), box.top() + l.y(), l.height()});
        }
    }
    return lines;
}

int LineOfChar(const std::vector<Line>& lines, int pos) {
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start <= pos) {
            found = static_cast<int>(i);
        } else {
            break;
        }
    }
    return found;
}

int FirstVisibleLine(QTextEdit* edit, const std::vector<Line>& lines) {
    const int y = edit->verticalScrollBar()->value();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].top + lines[i].height > y + 0.5) {
            return static_cast<int>(i);
        }
    }
    return std::max(0, static_cast<int>(lines.size()) - 1);
}

void ScrollToLine(QTextEdit* edit, const std::vector<Line>& lines, int line) {
    if (lines.empty()) {
        return;
    }
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    edit->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(lines[static_cast<size_t>(line)].top)));
}

// ---------------------------------------------------------------------------
// Text

void SetSelection(RichState& st, QTextEdit* edit, int from, int to) {
    QTextDocument* doc = edit->document();
    const int length = TextLength(doc);
    if (from < 0) {
        // No selection: the caret stays at the selection's end.
        const int end = edit->textCursor().selectionEnd();
        from = end;
        to = end;
    }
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
    st.hasInsertFormat = false;
}

// Replaces the selection with text whose line breaks (CR LF, CR or LF)
// become paragraph breaks; answers the characters inserted.
int Replace(RichState& st, QTextEdit* edit, const QString& text) {
    QTextCursor c = edit->textCursor();
    QTextCharFormat format = CaretFormat(st, edit);
    if (c.hasSelection()) {
        QTextCursor probe(edit->document());
        probe.setPosition(c.selectionStart() + 1);
        format = probe.charFormat();
    }
    int inserted = 0;
    c.beginEditBlock();
    c.removeSelectedText();
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            if (i > begin) {
                c.insertText(text.mid(begin, i - begin), format);
                inserted += static_cast<int>(i - begin);
            }
            if (i == text.size()) {
                break;
            }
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
    st.hasInsertFormat = true;
    st.insertPos = c.position();
    st.insertFormat = format;
    return inserted;
}

void SelectAll(QTextEdit* edit) {
    QTextCursor c(edit->document());
    c.select(QTextCursor::Document);
    edit->setTextCursor(c);
}

// The whole text replaced: it takes the default character format; the
// paragraph format of the first paragraph stays (tab stops set before the
// lines were cleared).
void ReplaceAll(RichState& st, QTextEdit* edit, const QString& text) {
    SelectAll(edit);
    QTextCursor c = edit->textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    c.setBlockCharFormat(QTextCharFormat());
    c.endEditBlock();
    edit->setTextCursor(c);
    st.hasInsertFormat = true;
    st.insertPos = c.position();
    st.insertFormat = QTextCharFormat();
    Replace(st, edit, text);
    SetSelection(st, edit, 0, 0);
}

QString ClipboardText() {
    std::u16string units;
    if (GetClipboardUnicodeText(units) && !units.empty()) {
        return QString::fromStdU16String(units);
    }
    return Decode(GetClipboardText().c_str());
}

void PastePlain(RichState& st, QTextEdit* edit) {
    if (edit->isReadOnly()) {
        return;
    }
    const QString text = ClipboardText();
    if (!text.isEmpty()) {
        Replace(st, edit, text);
    }
}

// Whether 8-bit text from the program is Windows-1252 rather than UTF-8.
bool SingleByte(const char* bytes) {
    bool utf8 = false;
    if (bytes == nullptr) {
        return false;
    }
    gdi::DecodeText(bytes, static_cast<int>(std::strlen(bytes)), &utf8);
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

// Text as 8-bit bytes, in the coding the program used.
std::string Bytes(const RichState& st, const QString& s) {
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
    const size_t n = std::min(bytes.size(), size - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

// ---------------------------------------------------------------------------
// Notifications

void SendNotifications(HWND hwnd) {
    RichState* st = StateOf(hwnd);
    Native* n = NativeOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || n == nullptr || w == nullptr || EditOf(*n) == nullptr) {
        return;
    }
    const HWND parent = w->parent;
    const UINT_PTR id = static_cast<UINT_PTR>(w->id);
    QTextEdit* edit = EditOf(*n);
    const bool changed = st->changed;
    const bool selMoved = st->selMoved;
    st->changed = false;
    st->selMoved = false;
    if (parent == nullptr) {
        return;
    }
    if (changed && (st->eventMask & ENM_CHANGE) != 0) {
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), EN_CHANGE),
                     reinterpret_cast<LPARAM>(hwnd));
        if ((st = StateOf(hwnd)) == nullptr || (n = NativeOf(hwnd)) == nullptr ||
            (edit = EditOf(*n)) == nullptr) {
            return;
        }
    }
    if (selMoved && (st->eventMask & ENM_SELCHANGE) != 0) {
        const QTextCursor c = edit->textCursor();
        const CHARRANGE now{c.selectionStart(), c.selectionEnd()};
        if (now.cpMin != st->lastSel.cpMin || now.cpMax != st->lastSel.cpMax) {
            st->lastSel = now;
            SELCHANGE sc{};
            sc.nmhdr = NMHDR{hwnd, id, EN_SELCHANGE};
            sc.chrg = now;
            const int length = now.cpMax - now.cpMin;
            sc.seltyp = length == 0 ? SEL_EMPTY : length == 1 ? SEL_TEXT : SEL_TEXT | SEL_MULTICHAR;
            SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&sc));
            if ((st = StateOf(hwnd)) == nullptr || (n = NativeOf(hwnd)) == nullptr ||
                (edit = EditOf(*n)) == nullptr) {
                return;
            }
        }
    }
    if (changed && (st->eventMask & ENM_REQUESTRESIZE) != 0) {
        const int height = static_cast<int>(
            std::ceil(edit->document()->documentLayout()->documentSize().height() * Scale()));
        if (height != st->lastHeight) {
            st->lastHeight = height;
            REQRESIZE rr{};
            rr.nmhdr = NMHDR{hwnd, id, EN_REQUESTRESIZE};
            rr.rc = RECT(0, 0, ClientWidth(*w), height);
            SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&rr));
        }
    }
}

void RequestResize(HWND hwnd) {
    RichState* st = StateOf(hwnd);
    Native* n = NativeOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || n == nullptr || w == nullptr || w->parent == nullptr ||
        EditOf(*n) == nullptr || (st->eventMask & ENM_REQUESTRESIZE) == 0) {
        return;
    }
    const int height = static_cast<int>(
        std::ceil(EditOf(*n)->document()->documentLayout()->documentSize().height() * Scale()));
    st->lastHeight = height;
    REQRESIZE rr{};
    rr.nmhdr = NMHDR{hwnd, static_cast<UINT_PTR>(w->id), EN_REQUESTRESIZE};
    rr.rc = RECT(0, 0, ClientWidth(*w), height);
    SendMessageA(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&rr));
}

// The widget changed by itself (outside any message): announced from the
// toolkit's queue.
void PostFlush(HWND hwnd) {
    RichState* st = StateOf(hwnd);
    if (st == nullptr || st->depth > 0 || st->flushPosted) {
        return;
    }
    st->flushPosted = true;
    PostWork(hwnd, [hwnd] {
        if (RichState* s = StateOf(hwnd)) {
            s->flushPosted = false;
            SendNotifications(hwnd);
        }
    });
}

// ---------------------------------------------------------------------------
// Format ranges

const QTextDocument* FormatCache(RichState& st, QTextEdit* edit, qreal width) {
    if (!st.cache || st.cacheRevision != st.revision || st.cacheWidth != width) {
        st.cache.reset(edit->document()->clone());
        st.cache->setDefaultFont(edit->document()->defaultFont());
        st.cache->setDocumentMargin(0);
        QTextOption option = st.cache->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        st.cache->setDefaultTextOption(option);
        st.cache->setTextWidth(width);
        st.cache->documentLayout()->documentSize();
        st.cacheRevision = st.revision;
        st.cacheWidth = width;
    }
    return st.cache.get();
}

// Copies a picture onto a context's pixels at a device position, within
// its clip.
void PutImage(gdi::Target& t, int64_t dx, int64_t dy, const QImage& img) {
    for (int row = 0; row < img.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
        const int64_t py = dy + row;
        t.area->Runs(py, dx, dx + img.width() - 1, [&](int a, int b) {
            for (int px = a; px <= b; ++px) {
                const QRgb c = line[px - dx];
                t.s.Put(px, py, gdi::ToDevice(t.s.bpp, RGB(qRed(c), qGreen(c), qBlue(c))));
            }
        });
    }
}

LRESULT FormatRange(RichState& st, QTextEdit* edit, bool render, FORMATRANGE* fr) {
    if (fr == nullptr) {
        st.cache.reset();
        st.cacheRevision = -1;
        return 0;
    }
    HDC measureDc = fr->hdcTarget != nullptr ? fr->hdcTarget : fr->hdc;
    const int dpiX = GetDeviceCaps(measureDc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(measureDc, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) {
        return 0; // no context to format for
    }
    const int left = MulDiv(fr->rc.Left, dpiX, 1440);
    const int top = MulDiv(fr->rc.Top, dpiY, 1440);
    const int right = MulDiv(fr->rc.Right, dpiX, 1440);
    const int bottom = MulDiv(fr->rc.Bottom, dpiY, 1440);
    const int widthPx = std::max(0, right - left);
    const int heightPx = std::max(0, bottom - top);
    // The document is laid out at 96 pixels per inch and scaled to the
    // device.
    const double sx = dpiX / 96.0;
    const double sy = dpiY / 96.0;
    const QTextDocument* doc = FormatCache(st, edit, std::max(1.0, widthPx / sx));
    const int length = TextLength(const_cast<QTextDocument*>(doc));
    const int from = std::clamp<int>(fr->chrg.cpMin, 0, length);
    const int to = fr->chrg.cpMax < 0 ? length : std::clamp<int>(fr->chrg.cpMax, from, length);
    const std::vector<Line> lines = LinesOf(const_cast<QTextDocument*>(doc));
    const int firstLine = LineOfChar(lines, from);
    const qreal startTop = lines.empty() ? 0 : lines[static_cast<size_t>(firstLine)].top;
    int next = from;
    qreal used = 0;
    for (size_t i = static_cast<size_t>(firstLine); i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.start >= to && l.start > from) {
            break;
        }
        const qreal lineBottom = l.top + l.height - startTop;
        if (lineBottom * sy > heightPx + 0.01) {
            break;
        }
        used = lineBottom;
        next = i + 1 < lines.size() ? lines[i + 1].start : length;
    }
    next = std::min(next, length);
    const int usedPx = static_cast<int>(std::ceil(used * sy - 0.01));
    fr->rc.Bottom = fr->rc.Top + MulDiv(usedPx, 1440, dpiY);
    gdi::Target t;
    if (render && usedPx > 0 && widthPx > 0 && gdi::Open(fr->hdc, t) && t.s.bits != nullptr) {
        // Only the part of the range on the context's pixels is drawn.
        int64_t dx = left;
        int64_t dy = top;
        gdi::ToDevicePoint(*t.dc, dx, dy);
        const int64_t x0 = std::max<int64_t>(dx, 0);
        const int64_t y0 = std::max<int64_t>(dy, 0);
        const int64_t x1 = std::min<int64_t>(dx + widthPx, t.s.w);
        const int64_t y1 = std::min<int64_t>(dy + usedPx, t.s.h);
        if (x1 <= x0 || y1 <= y0) {
            return next;
        }
        QImage img(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), QImage::Format_RGB32);
        const COLORREF bg =
            st.background != CLR_INVALID ? st.background : GetSysColor(COLOR_WINDOW);
        img.fill(QtColour(bg));
        {
            QPainter p(&img);
            p.translate(static_cast<qreal>(dx - x0), static_cast<qreal>(dy - y0));
            p.scale(sx, sy);
            p.translate(0, -startTop);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, startTop, widthPx / sx, used);
            ctx.palette.setColor(QPalette::Text, st.textColour.isValid()
                                                     ? st.textColour
                                                     : QtColour(GetSysColor(COLOR_WINDOWTEXT)));
            p.setClipRect(ctx.clip);
            doc->documentLayout()->draw(&p, ctx);
        }
        PutImage(t, x0, y0, img);
    }
    return next;
}

// ---------------------------------------------------------------------------

void OpenOwnMenu(HWND hwnd, Native& n, LPARAM lParam) {
    QTextEdit* edit = EditOf(n);
    if (edit == nullptr) {
        return;
    }
    QMenu* menu = edit->createStandardContextMenu();
    // The clipboard items work on the layer's clipboard, after the menu closed.
    const std::pair<const char*, UINT> clipboardItems[] = {
        {"edit-cut", WM_CUT}, {"edit-copy", WM_COPY}, {"edit-paste", WM_PASTE}};
    for (const auto& [name, command] : clipboardItems) {
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        if (action == nullptr) {
            continue;
        }
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        if (command == WM_PASTE) {
            action->setEnabled(!edit->isReadOnly() && !ClipboardText().isEmpty());
        }
        QObject::connect(action, &QAction::triggered, [hwnd, command = command] {
            PostWork(hwnd, [hwnd, command] { SendMessageA(hwnd, command, 0, 0); });
        });
    }
    QPoint local = edit->viewport()->mapTo(edit, edit->cursorRect().center());
    if (lParam != -1) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        local = QPoint(p.x / Scale(), p.y / Scale());
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit->mapToGlobal(local));
}

void SetFontFrom(RichState& st, QTextEdit* edit, HFONT font) {
    LOGFONTA lf{};
    if (font == nullptr || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
        return;
    }
    HDC screen = GetDC(nullptr);
    const int ppi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    const int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    cf.yHeight = MulDiv(pixels, 1440, ppi);
    cf.dwEffects = (lf.lfWeight >= 600 ? CFE_BOLD : 0) | (lf.lfItalic != 0 ? CFE_ITALIC : 0) |
                   (lf.lfUnderline != 0 ? CFE_UNDERLINE : 0) |
                   (lf.lfStrikeOut != 0 ? CFE_STRIKEOUT : 0);
    std::memcpy(cf.szFaceName, lf.lfFaceName, strnlen(lf.lfFaceName, sizeof cf.szFaceName - 1));
    SetDefaultFormat(st, edit, cf);
}

void SetBackground(RichState& st, QTextEdit* edit, COLORREF colour) {
    st.background = colour;
    QPalette pal = edit->palette();
    const QColor c = QtColour(colour != CLR_INVALID ? colour : GetSysColor(COLOR_WINDOW));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
    }
    edit->setPalette(pal);
}

LRESULT Handle(HWND hwnd, Native& n, RichState& st, UINT msg, WPARAM wParam, LPARAM lParam) {
    QTextEdit* edit = EditOf(n);
    if (edit == nullptr) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    QTextDocument* doc = edit->document();
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        ReplayKey(n, msg, wParam);
        return 0;
    case WM_GETDLGCODE: {
        WindowRecord* w = Find(hwnd);
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (w != nullptr && (w->style & ES_MULTILINE) != 0) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_CONTEXTMENU:
        OpenOwnMenu(hwnd, n, lParam);
        return 0;
    case WM_SETFONT:
        st.formatting = true;
        SetFontFrom(st, edit, reinterpret_cast<HFONT>(wParam));
        st.formatting = false;
        return 0;
    case WM_SETTEXT:
        Took8Bit(st, reinterpret_cast<const char*>(lParam), true);
        ReplaceAll(st, edit, Decode(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return CopyOut(Bytes(st, WinText(doc->toPlainText(), true)),
                       reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Bytes(st, WinText(doc->toPlainText(), true)).size());
    case EM_SETTEXTEX: {
        const auto* stx = reinterpret_cast<const SETTEXTEX*>(wParam);
        if (stx == nullptr) {
            return 0;
        }
        QString text;
        if (lParam != 0 && stx->codepage == CP_UNICODE) {
            text = QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam));
        } else if (lParam != 0) {
            Took8Bit(st, reinterpret_cast<const char*>(lParam), (stx->flags & ST_SELECTION) == 0);
            text = Decode(reinterpret_cast<const char*>(lParam));
        }
        if ((stx->flags & ST_SELECTION) != 0) {
            // The characters taken from the text (a CR LF counts two).
            Replace(st, edit, text);
            return static_cast<LRESULT>(text.size());
        }
        ReplaceAll(st, edit, text);
        return 1;
    }
    case EM_GETTEXTEX: {
        const auto* gt = reinterpret_cast<const GETTEXTEX*>(wParam);
        if (gt == nullptr || lParam == 0 || gt->cb == 0) {
            return 0;
        }
        const QTextCursor c = edit->textCursor();
        const QString text =
            WinText((gt->flags & GT_SELECTION) != 0 ? c.selectedText() : doc->toPlainText(),
                    (gt->flags & GT_USECRLF) != 0);
        if (gt->codepage == CP_UNICODE) {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            const size_t room = gt->cb / sizeof(char16_t);
            if (room == 0) {
                return 0;
            }
            const size_t count = std::min(static_cast<size_t>(text.size()), room - 1);
            std::memcpy(out, text.utf16(), count * sizeof(char16_t));
            out[count] = 0;
            return static_cast<LRESULT>(count);
        }
        return CopyOut(Bytes(st, text), reinterpret_cast<char*>(lParam), gt->cb);
    }
    case EM_GETTEXTLENGTHEX: {
        const auto* gl = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
        const DWORD flags = gl != nullptr ? gl->flags : GTL_DEFAULT;
        const bool bytes =
            gl != nullptr && gl->codepage != CP_UNICODE && (flags & GTL_NUMBYTES) != 0;
        if (!bytes && (flags & GTL_USECRLF) == 0) {
            return TextLength(doc); // one unit for each character and break
        }
        const QString text = WinText(doc->toPlainText(), (flags & GTL_USECRLF) != 0);
        if (bytes) {
            return static_cast<LRESULT>(Bytes(st, text).size());
        }
        return static_cast<LRESULT>(text.size());
    }
    case EM_GETSEL: {
        const QTextCursor c = edit->textCursor();
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(c.selectionStart());
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(c.selectionEnd());
        }
        return MAKELRESULT(std::min(c.selectionStart(), 0xFFFF),
                           std::min(c.selectionEnd(), 0xFFFF));
    }
    case EM_SETSEL:
        SetSelection(st, edit, static_cast<int>(static_cast<intptr_t>(wParam)),
                     static_cast<int>(lParam));
        return 0;
    case EM_EXGETSEL:
        if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam)) {
            const QTextCursor c = edit->textCursor();
            cr->cpMin = c.selectionStart();
            cr->cpMax = c.selectionEnd();
        }
        return 0;
    case EM_EXSETSEL: {
        const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
        if (cr == nullptr) {
            return 0;
        }
        SetSelection(st, edit, cr->cpMin, cr->cpMax);
        return edit->textCursor().selectionEnd();
    }
    case EM_REPLACESEL:
        Took8Bit(st, reinterpret_cast<const char*>(lParam), false);
        Replace(st, edit, Decode(reinterpret_cast<const char*>(lParam)));
        return 0;
    case EM_GETSELTEXT: {
        const QString text = WinText(edit->textCursor().selectedText(), false);
        auto* out = reinterpret_cast<char*>(lParam);
        const std::string bytes = Bytes(st, text);
        return out != nullptr ? CopyOut(bytes, out, bytes.size() + 1) : 0;
    }
    case EM_GETTEXTRANGE: {
        auto* tr = reinterpret_cast<TEXTRANGEA*>(lParam);
        if (tr == nullptr || tr->lpstrText == nullptr) {
            return 0;
        }
        const int to = tr->chrg.cpMax < 0 ? TextLength(doc) : tr->chrg.cpMax;
        const QString text = WinText(RangeText(doc, tr->chrg.cpMin, to), false);
        const std::string bytes = Bytes(st, text);
        return CopyOut(bytes, tr->lpstrText, bytes.size() + 1);
    }
    case EM_FINDTEXT:
    case EM_FINDTEXTEX: {
        auto* ft = reinterpret_cast<FINDTEXTEXA*>(lParam);
        if (ft == nullptr || ft->lpstrText == nullptr || ft->lpstrText[0] == '\0') {
            return -1;
        }
        const int length = TextLength(doc);
        const int a = std::clamp<int>(ft->chrg.cpMin, 0, length);
        const int b = ft->chrg.cpMax < 0 ? length : std::clamp<int>(ft->chrg.cpMax, 0, length);
        QTextDocument::FindFlags flags;
        if ((wParam & FR_MATCHCASE) != 0) {
            flags |= QTextDocument::FindCaseSensitively;
        }
        if ((wParam & FR_WHOLEWORD) != 0) {
            flags |= QTextDocument::FindWholeWords;
        }
        const bool down = (wParam & FR_DOWN) != 0;
        if (!down) {
            flags |= QTextDocument::FindBackward;
        }
        const QString what = Decode(ft->lpstrText);
        const int lo = std::min(a, b);
        const int hi = std::max(a, b);
        const QTextCursor found = doc->find(what, down ? lo : hi, flags);
        LONG at = -1;
        LONG end = -1;
        if (!found.isNull() && found.selectionStart() >= lo && found.selectionEnd() <= hi) {
            at = found.selectionStart();
            end = found.selectionEnd();
        }
        if (msg == EM_FINDTEXTEX) {
            ft->chrgText = CHARRANGE{at, end};
        }
        return at;
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(std::max<size_t>(1, LinesOf(doc).size()));
    case EM_LINEINDEX: {
        const std::vector<Line> lines = LinesOf(doc);
        int line = static_cast<int>(static_cast<intptr_t>(wParam));
        if (line < 0) {
            line = LineOfChar(lines, edit->textCursor().position());
        }
        return line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)].start : -1;
    }
    case EM_LINELENGTH: {
        const std::vector<Line> lines = LinesOf(doc);
        int pos = static_cast<int>(static_cast<intptr_t>(wParam));
        if (pos < 0) {
            pos = edit->textCursor().position();
        }
        if (lines.empty() || pos > TextLength(doc)) {
            return 0;
        }
        return lines[static_cast<size_t>(LineOfChar(lines, pos))].length;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
        const std::vector<Line> lines = LinesOf(doc);
        int pos = static_cast<int>(msg == EM_LINEFROMCHAR ? static_cast<intptr_t>(wParam) : lParam);
        if (pos < 0) {
            pos = edit->textCursor().selectionStart();
        }
        return LineOfChar(lines, std::min(pos, TextLength(doc)));
    }
    case EM_GETFIRSTVISIBLELINE:
        return FirstVisibleLine(edit, LinesOf(doc));
    case EM_POSFROMCHAR: {
        auto* p = reinterpret_cast<POINTL*>(wParam);
        if (p == nullptr) {
            return -1;
        }
        QTextCursor c(doc);
        c.setPosition(std::clamp(static_cast<int>(lParam), 0, TextLength(doc)));
        const QRect r = edit->cursorRect(c);
        const QPoint at = edit->viewport()->mapTo(edit, r.topLeft());
        p->x = at.x() * Scale();
        p->y = at.y() * Scale();
        return 0;
    }
    case EM_CHARFROMPOS: {
        const auto* p = reinterpret_cast<const POINTL*>(lParam);
        if (p == nullptr) {
            return 0;
        }
        const QPoint local =
            edit->viewport()->mapFrom(edit, QPoint(p->x / Scale(), p->y / Scale()));
        return edit->cursorForPosition(local).position();
    }
    case EM_LINESCROLL: {
        const std::vector<Line> lines = LinesOf(doc);
        ScrollToLine(edit, lines, FirstVisibleLine(edit, lines) + static_cast<int>(lParam));
        if (wParam != 0) {
            QScrollBar* bar = edit->horizontalScrollBar();
            bar->setValue(bar->value() + static_cast<int>(static_cast<intptr_t>(wParam)) *
                                             edit->fontMetrics().averageCharWidth());
        }
        return TRUE;
    }
    case EM_SCROLL: {
        const std::vector<Line> lines = LinesOf(doc);
        const int first = FirstVisibleLine(edit, lines);
        int target = first;
        int page = 1;
        for (size_t i = static_cast<size_t>(first); i < lines.size(); ++i) {
            if (lines[i].top + lines[i].height - lines[static_cast<size_t>(first)].top >
                edit->viewport()->height()) {
                break;
            }
            page = std::max(1, static_cast<int>(i) - first + 1);
        }
        switch (wParam) {
        case SB_LINEUP:
            target = first - 1;
            break;
        case SB_LINEDOWN:
            target = first + 1;
            break;
        case SB_PAGEUP:
            target = first - page;
            break;
        case SB_PAGEDOWN:
            target = first + page;
            break;
        default:
            return 0;
        }
        ScrollToLine(edit, lines, target);
        const int moved = FirstVisibleLine(edit, LinesOf(doc)) - first;
        return MAKELRESULT(static_cast<WORD>(moved), TRUE);
    }
    case EM_SCROLLCARET:
        edit->ensureCursorVisible();
        return 0;
    case EM_GETSCROLLPOS:
        if (auto* p = reinterpret_cast<POINT*>(lParam)) {
            p->x = edit->horizontalScrollBar()->value() * Scale();
            p->y = edit->verticalScrollBar()->value() * Scale();
        }
        return 1;
    case EM_SETSCROLLPOS:
        if (const auto* p = reinterpret_cast<const POINT*>(lParam)) {
            edit->horizontalScrollBar()->setValue(p->x / Scale());
            edit->verticalScrollBar()->setValue(p->y / Scale());
        }
        return 1;
    case EM_SETEVENTMASK: {
        const DWORD previous = st.eventMask;
        st.eventMask = static_cast<DWORD>(lParam);
        return static_cast<LRESULT>(previous);
    }
    case EM_GETEVENTMASK:
        return static_cast<LRESULT>(st.eventMask);
    case EM_REQUESTRESIZE:
        RequestResize(hwnd);
        return 0;
    case EM_SETCHARFORMAT:
        if (!ValidCharRecord(lParam)) {
            return 0;
        }
        st.formatting = true;
        SetCharFormat(st, edit, wParam, *reinterpret_cast<const CHARFORMATA*>(lParam));
        st.formatting = false;
        return 1;
    case EM_GETCHARFORMAT:
        return GetCharFormat(st, edit, wParam, lParam);
    case EM_SETPARAFORMAT:
        if (!ValidParaRecord(lParam)) {
            return 0;
        }
        st.formatting = true;
        SetParaFormat(st, edit, *reinterpret_cast<const PARAFORMAT*>(lParam));
        st.formatting = false;
        return 1;
    case EM_GETPARAFORMAT:
        return GetParaFormat(edit, lParam);
    case EM_FORMATRANGE:
        return FormatRange(st, edit, wParam != 0, reinterpret_cast<FORMATRANGE*>(lParam));
    case EM_SETBKGNDCOLOR: {
        const COLORREF previous =
            st.background != CLR_INVALID ? st.background : GetSysColor(COLOR_WINDOW);
        SetBackground(st, edit, wParam != 0 ? CLR_INVALID : static_cast<COLORREF>(lParam));
        return static_cast<LRESULT>(previous);
    }
    case EM_SETTARGETDEVICE:
        if (lParam == 0) {
            edit->setLineWrapMode(QTextEdit::WidgetWidth);
        } else if (lParam == 1) {
            edit->setLineWrapMode(QTextEdit::NoWrap);
        } else {
            edit->setLineWrapMode(QTextEdit::FixedPixelWidth);
            edit->setLineWrapColumnOrWidth(static_cast<int>(lParam / kTwipsPerPixel));
        }
        return TRUE;
    case EM_SETREADONLY:
        edit->setReadOnly(wParam != 0);
        if (WindowRecord* w = Find(hwnd)) {
            w->style = wParam != 0 ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        }
        return TRUE;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
        return 0;
    case EM_CANPASTE:
        return ClipboardText().isEmpty() ? FALSE : TRUE;
    case WM_PASTE:
    case EM_PASTESPECIAL:
        PastePlain(st, edit);
        return 0;
    case WM_COPY:
    case WM_CUT: {
        const QString text = WinText(edit->textCursor().selectedText(), true);
        if (!text.isEmpty()) {
            SetClipboardText(Bytes(st, text));
            if (msg == WM_CUT && !edit->isReadOnly()) {
                Replace(st, edit, QString());
            }
        }
        return 0;
    }
    case WM_CLEAR:
        if (!edit->isReadOnly()) {
            Replace(st, edit, QString());
        }
        return 0;
    default:
        return OtherMessage(n, hwnd, msg, wParam, lParam, RICHEDIT_CLASSA,
                            (msg >= EM_GETSEL && msg <= EM_CHARFROMPOS) ||
                                (msg >= WM_USER && msg < WM_USER + 0x100));
    }
}

} // namespace

LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        if (WindowRecord* w = Find(hwnd)) {
            States()[hwnd].bars = TakeScrollBars(*w);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        WindowRecord* w = Find(hwnd);
        if (w == nullptr) {
            return -1;
        }
        RichState& st = States()[hwnd];
        auto* edit = new RichWidget(hwnd);
        edit->setAttribute(Qt::WA_DontCreateNativeAncestors);
        edit->setAcceptDrops(false);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptRichText(false);
        edit->setTabChangesFocus(false);
        edit->document()->setDocumentMargin(1);
        edit->setReadOnly((w->style & ES_READONLY) != 0);
        const bool disableNoScroll = (w->style & ES_DISABLENOSCROLL) != 0;
        edit->setVerticalScrollBarPolicy((st.bars & WS_VSCROLL) == 0 ? Qt::ScrollBarAlwaysOff
                                         : disableNoScroll           ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
        edit->setHorizontalScrollBarPolicy((st.bars & WS_HSCROLL) == 0 ? Qt::ScrollBarAlwaysOff
                                           : disableNoScroll           ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
        if ((w->style & WS_HSCROLL) != 0 || (st.bars & WS_HSCROLL) != 0) {
            edit->setLineWrapMode(QTextEdit::NoWrap);
        }
        ApplySystemLook(edit);
        SetBackground(st, edit, CLR_INVALID);
        {
            QSignalBlocker block(edit);
            QSignalBlocker blockDoc(edit->document());
            edit->setPlainText(Decode(w->text.c_str()));
            st.singleByte = SingleByte(w->text.c_str());
        }
        QObject::connect(edit->document(), &QTextDocument::contentsChange, [hwnd](int, int, int) {
            if (RichState* s = StateOf(hwnd)) {
                ++s->revision;
                if (!s->formatting) {
                    s->changed = true;
                    PostFlush(hwnd);
                }
            }
        });
        QObject::connect(edit, &QTextEdit::cursorPositionChanged, [hwnd] {
            if (RichState* s = StateOf(hwnd)) {
                s->selMoved = true;
                PostFlush(hwnd);
            }
        });
        QObject::connect(edit, &QTextEdit::selectionChanged, [hwnd] {
            if (RichState* s = StateOf(hwnd)) {
                s->selMoved = true;
                PostFlush(hwnd);
            }
        });
        Native& n = Adopt(hwnd, edit);
        n.edit = true;
        return 0;
    }
    Native* n = NativeOf(hwnd);
    RichState* st = StateOf(hwnd);
    if (n == nullptr || st == nullptr) {
        return WithoutNative(States(), hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        States().erase(hwnd);
        bool handled = false;
        return CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    }
    ++st->depth;
    bool handled = false;
    LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (msg == WM_SETFONT) {
        // The font is also the default character format, in points.
        handled = false;
    }
    if (!handled && (n = NativeOf(hwnd)) != nullptr && (st = StateOf(hwnd)) != nullptr) {
        r = Handle(hwnd, *n, *st, msg, wParam, lParam);
    }
    if ((st = StateOf(hwnd)) != nullptr && --st->depth == 0) {
        SendNotifications(hwnd);
    }
    return r;
}

} // namespace winlayer::natives
