// "EDIT": a single-line edit on the toolkit's line edit, a multi-line one
// (ES_MULTILINE) on its plain text edit. Character positions are Windows'
// own: a line break counts as the two characters CR LF.

#include "EditMask.h"
#include "Gdi_p.h"
#include "Natives_p.h"

#include "platform/rtl/SysUtils.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace winlayer::natives {

namespace {

// Answers the messages of a Windows edit control by driving a Qt line edit or plain text edit, and
// carries the widget's text back into the window record. EditProc takes WM_NCCREATE and then
// WM_CREATE itself, because the widget is built from the style facts the first one stored; later
// messages go through an EditMessage once the window has its Native. State per window sits in
// States() until WM_NCDESTROY. What the user types reaches the parent through the widget's
// textChanged signal, while program changes run with signals blocked and are announced by hand.
// Positions cross between the two ways of counting in WinPos and QtPos.
constexpr int kNoLimit = 0x7FFFFFFE;

struct EditState {
    bool multi = false;
    DWORD bars = 0; // WS_VSCROLL and WS_HSCROLL as created
    bool modified = false;
    // The text came as single-byte text (not valid UTF-8): what the user
    // makes of it goes back in single bytes while it can.
    bool singleByte = false;
    // Counted in Windows characters and checked for typing, through OverLimit. Text set or
    // inserted by the program may be longer.
    int limit = kNoLimit;
    // Both margins are in client pixels as the program gave them, and they give way to rect while
    // hasRect is set.
    int marginLeft = 0;
    int marginRight = 0;
    bool hasRect = false;
    RECT rect{}; // the formatting rectangle, client coordinates
};

// Looking a window up with [] creates a default entry when there is none. A reference survives the
// insertion of other windows but not the erase of its own entry, so ProgramChange and SetText look
// the state up again after other handlers may have run.
std::unordered_map<HWND, EditState>& States() {
    static std::unordered_map<HWND, EditState> s;
    return s;
}

// The plain text edit's margins are the viewport's, which only a subclass
// may set.
class PlainEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::setViewportMargins;
};

// Null for a multi-line edit or when there is no widget; callers use that to choose the branch.
QLineEdit* LineOf(Native& n) {
    return qobject_cast<QLineEdit*>(n.widget.data());
}
// PlainEdit has no meta-object of its own, so qobject_cast can test for the base class only. The
// static_cast holds because MakeWidget builds its plain text edits as PlainEdit; a bare
// QPlainTextEdit must not be put in a Native.
PlainEdit* PlainOf(Native& n) {
    return static_cast<PlainEdit*>(qobject_cast<QPlainTextEdit*>(n.widget.data()));
}

// The widget's text with its own line breaks ("\n").
QString QtText(Native& n) {
    if (QLineEdit* line = LineOf(n)) {
        // Under a mask every position counts, filled or not.
        return line->inputMask().isEmpty() ? line->text() : line->displayText();
    }
    if (PlainEdit* plain = PlainOf(n)) {
        return plain->toPlainText();
    }
    return QString();
}

QString ToQtBreaks(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Expects bare "\n" breaks. Text that already has CR LF would gain a second CR, so apply it to
// QtText results, not to text from the program.
QString ToWindowsBreaks(QString s) {
    s.replace(QChar('\n'), QStringLiteral("\r\n"));
    return s;
}

// Each break before q adds one. In "ab\ncd" the "c" is at 3 for the widget and at 3 + 1 = 4 for
// Windows. A position outside the text is moved to the nearer end.
int WinPos(const QString& t, int q) {
    q = std::clamp(q, 0, static_cast<int>(t.size()));
    return q + static_cast<int>(t.left(q).count(QChar('\n')));
}

// The inverse of WinPos: in "ab\ncd", 4 counts 1, 2, 4 and stops at 3, the "c". A position between
// CR and LF, here 3, also lands after the break. Zero or less gives 0, and a position past the end
// gives the text's size.
int QtPos(const QString& t, int win) {
    int pos = 0;
    int i = 0;
    while (i < t.size() && pos < win) {
        pos += t[i] == QChar('\n') ? 2 : 1;
        ++i;
    }
    return i;
}

// Selection as (anchor, active) in the widget's positions.
void QtSelection(Native& n, int& start, int& end) {
    // Both widgets report the ends in order, so start is not past end whichever way the selection
    // was made. Without a widget both stay 0.
    start = end = 0;
    if (QLineEdit* line = LineOf(n)) {
        // Without a selection the line edit's selectionStart() is -1, so the cursor has to stand
        // for both ends.
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = line->selectionEnd();
        } else {
            start = end = line->cursorPosition();
        }
    } else if (PlainEdit* plain = PlainOf(n)) {
        const QTextCursor c = plain->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
    }
}

void SetQtSelection(Native& n, int anchor, int active) {
    if (QLineEdit* line = LineOf(n)) {
        // The second argument is a length, not an end; a negative one puts the cursor before the
        // anchor.
        line->setSelection(anchor, active - anchor);
    } else if (PlainEdit* plain = PlainOf(n)) {
        QTextCursor c = plain->textCursor();
        // The first call moves anchor and cursor together; the second, with KeepAnchor, moves the
        // cursor alone and so opens the selection.
        c.setPosition(anchor);
        c.setPosition(active, QTextCursor::KeepAnchor);
        plain->setTextCursor(c);
    }
}

// An edit mask as the toolkit's input mask: the same positions, each kind
// by the toolkit's letter for it, literals escaped where the toolkit would
// read them as kinds.
QString InputMaskOf(const EditMask& mask) {
    // The two tables are matched by index, so they must keep the same length and order, and a kind
    // must be one of these nine letters. The digits swap: '0' is at index 6 and becomes Qt's '9',
    // a required digit, while '9' becomes '0', a digit that may stay blank.
    static const char* const kKinds = "LlAaCc09#";
    static const char* const kQtKinds = "AaNnXx90#";
    static const QString kQtSpecial = QStringLiteral("AaNnXx90DdHhBb#><!\\;[]{}");
    QString out;
    char shift = 0;
    for (const EditMaskPosition& p : mask.positions) {
        // A case mark holds for all that follows it in a Qt mask, so one is written only where the
        // case changes, and '!' ends it.
        if (p.caseShift != shift) {
            out += p.caseShift == 0 ? QLatin1Char('!') : QLatin1Char(p.caseShift);
            shift = p.caseShift;
        }
        if (p.kind != 0) {
            out += QLatin1Char(kQtKinds[std::strchr(kKinds, p.kind) - kKinds]);
        } else {
            const QChar c = QLatin1Char(p.literal);
            // A literal "D" is written as "\D", for example, while "/" goes in as it is.
            if (kQtSpecial.contains(c)) {
                out += QLatin1Char('\\');
            }
            out += c;
        }
    }
    // Two '0' positions, a literal "/" and two more '0' positions with the blank "_" give
    // "99/99;_". A mask without positions stays an empty string, which removes masking from the
    // widget; SetMask tests for that.
    if (!out.isEmpty()) {
        out += QLatin1Char(';');
        out += QLatin1Char(mask.blank);
    }
    return out;
}

// Decoding puts U+FFFD in place of bytes that are not valid UTF-8, so finding one marks the text
// as single-byte. The lone byte E9 gives true, the pair C3 A9 gives false. Null counts as empty
// text.
bool SingleByteText(const char* bytes) {
    return QString::fromUtf8(bytes != nullptr ? bytes : "").contains(QChar::ReplacementCharacter);
}

// Copies the widget's text into the window record, with Windows line breaks for a multi-line edit.
// Anything that alters the widget's text with signals blocked must call this itself, or the record
// keeps the old text.
void SyncText(HWND hwnd, Native& n) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    EditState& st = States()[hwnd];
    const QString text = st.multi ? ToWindowsBreaks(QtText(n)) : QtText(n);
    // U+00FF is the last character toLatin1() can represent; beyond it the conversion would lose
    // text.
    const bool fits =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (st.singleByte && fits) {
        const QByteArray bytes = text.toLatin1();
        w->text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    } else {
        // One character that does not fit turns the whole text to UTF-8: with a euro sign added,
        // an "é" kept as E9 is written as C3 A9. Deleting that character does not switch back; the
        // flag returns when the program sets or inserts single-byte text or sets a mask.
        st.singleByte = false;
        w->text = Utf8Of(text);
    }
}

void SendCommand(HWND hwnd, WORD code) {
    WindowRecord* w = Find(hwnd);
    if (w != nullptr && w->parent != nullptr) {
        // SendMessageA runs the parent's handler before it returns, and that handler may destroy
        // the edit. Callers therefore send last and do not touch the Native or its state
        // afterwards.
        SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), code),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

// Runs a change of the program's (or of a command the program sent) with
// the widget's signals held, then announces it once when the text changed.
template <class F> void ProgramChange(HWND hwnd, Native& n, F&& change) {
    const QString before = QtText(n);
    {
        // Without this the textChanged handler would announce the change too, and the parent would
        // get EN_CHANGE twice. The inner scope releases the signals before the parent's handler
        // runs.
        QSignalBlocker block(n.widget.data());
        change();
    }
    Native* me = NativeOf(hwnd);
    // A change that leaves the text as it was, such as a copy or an undo with nothing to undo,
    // sends nothing and leaves the modified flag alone.
    if (me == nullptr || QtText(*me) == before) {
        return;
    }
    States()[hwnd].modified = true;
    // The record is brought up to date before the command goes out, so that a parent reading the
    // text in its EN_CHANGE handler gets the new one.
    SyncText(hwnd, *me);
    SendCommand(hwnd, EN_CHANGE);
}

void ApplyMargins(HWND hwnd, Native& n) {
    const EditState& st = States()[hwnd];
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    int left = st.marginLeft;
    int right = st.marginRight;
    int top = 0;
    int bottom = 0;
    // The rectangle's edges become distances from the client's edges: with a client width of 200
    // and Right at 190, the right margin is 10. An edge outside the client area gives 0, not a
    // negative margin.
    if (st.hasRect) {
        left = std::max(0, static_cast<int>(st.rect.Left));
        top = std::max(0, static_cast<int>(st.rect.Top));
        right = std::max(0, ClientWidth(*w) - static_cast<int>(st.rect.Right));
        bottom = std::max(0, ClientHeight(*w) - static_cast<int>(st.rect.Bottom));
    }
    // Margins are kept in device pixels while the widget measures in units of Scale() pixels. The
    // division rounds down, so 3 pixels at a scale of 2 become 1 unit.
    const int s = Scale();
    if (QLineEdit* line = LineOf(n)) {
        line->setTextMargins(left / s, top / s, right / s, bottom / s);
    } else if (PlainEdit* plain = PlainOf(n)) {
        plain->setViewportMargins(left / s, top / s, right / s, bottom / s);
    }
}

// The colours the parent gives through WM_CTLCOLOREDIT, or for a read-only
// or disabled edit WM_CTLCOLORSTATIC, as the widget's palette.
void UpdateColours(HWND hwnd, Native& n) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || !n.widget) {
        return;
    }
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool readOnly = (w->style & ES_READONLY) != 0;
    // A disabled edit is coloured like a read-only one, starting from the button face instead of
    // the window colour.
    const bool isStatic = readOnly || !enabled;
    COLORREF base = GetSysColor(isStatic ? COLOR_BTNFACE : COLOR_WINDOW);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    ParentColours(hwnd, w->parent, isStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, base, text);
    // Asking the parent for colours runs its handler, so the Native is looked up again instead of
    // trusting n.
    Native* me = NativeOf(hwnd);
    if (me == nullptr || !me->widget) {
        return;
    }
    const QColor qBase(GetRValue(base), GetGValue(base), GetBValue(base));
    const QColor qText(GetRValue(text), GetGValue(text), GetBValue(text));
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    QPalette pal = me->widget->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, qBase);
        pal.setColor(g, QPalette::Window, qBase);
        // The disabled group takes the system's grey text whatever text colour the parent gave;
        // the background is still the parent's.
        pal.setColor(g, QPalette::Text,
                     g == QPalette::Disabled
                         ? QColor(GetRValue(grey), GetGValue(grey), GetBValue(grey))
                         : qText);
        const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
        const COLORREF ht = GetSysColor(COLOR_HIGHLIGHTTEXT);
        pal.setColor(g, QPalette::Highlight, QColor(GetRValue(h), GetGValue(h), GetBValue(h)));
        pal.setColor(g, QPalette::HighlightedText,
                     QColor(GetRValue(ht), GetGValue(ht), GetBValue(ht)));
    }
    // Only a change repaints.
    if (pal != me->widget->palette()) {
        me->widget->setPalette(pal);
    }
}

// Each message number is reported once for the whole process, not once per edit, since the set is
// shared and insert() tells whether the number is new.
void LogUnsupported(UINT msg) {
    static std::set<UINT> logged;
    if (logged.insert(msg).second) {
        std::fprintf(stderr, "EDIT: message 0x%04X is not supported; it answers 0\n", msg);
    }
}

// The widget's own menu, opened without waiting for it (the command runs
// later from the toolkit's queue, as the widget's own doing).
void OpenOwnMenu(HWND hwnd, Native& n, LPARAM lParam) {
    QMenu* menu = nullptr;
    QPoint local;
    if (QLineEdit* line = LineOf(n)) {
        menu = line->createStandardContextMenu();
        local = QPoint(line->width() / 2, line->height() / 2);
    } else if (PlainEdit* plain = PlainOf(n)) {
        menu = plain->createStandardContextMenu();
        // The cursor rectangle is relative to the viewport, which the margins shift inside the
        // widget, hence the mapping.
        local = plain->viewport()->mapTo(plain, plain->cursorRect().center());
    }
    if (menu == nullptr) {
        return;
    }
    // An lParam of -1 means the menu was asked for from the keyboard, so it opens at the middle of
    // the line edit or at the text cursor. Otherwise lParam holds screen pixels, which are turned
    // into client pixels and then into widget units.
    if (lParam != -1) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        local = QPoint(p.x / Scale(), p.y / Scale());
    }
    // popup() returns while the menu is still open, so the menu cannot be deleted here and has to
    // free itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(n.widget->mapToGlobal(local));
}

QWidget* MakeWidget(HWND hwnd, WindowRecord& w, EditState& st) {
    const QString text = TextOf(w.text.c_str());
    const bool readOnly = (w.style & ES_READONLY) != 0;
    if (st.multi) {
        auto* plain = new PlainEdit;
        // The edit has no frame of its own in either form; what it shows is text and, if asked
        // for, scroll bars.
        plain->setFrameShape(QFrame::NoFrame);
        plain->setLineWrapMode((w.style & ES_AUTOHSCROLL) != 0 ? QPlainTextEdit::NoWrap
                                                               : QPlainTextEdit::WidgetWidth);
        plain->setPlainText(ToQtBreaks(text));
        plain->setReadOnly(readOnly);
        // Read-only text can still be selected and copied, as on the desktop.
        if (readOnly) {
            plain->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
        }
        // Connected after the first text is set, so creation neither marks the edit modified nor
        // sends EN_CHANGE. The handler captures the window handle and looks everything up at each
        // call, because the window's Native may be gone by then.
        QObject::connect(plain, &QPlainTextEdit::textChanged, [hwnd] {
            Native* me = NativeOf(hwnd);
            if (me == nullptr) {
                return;
            }
            States()[hwnd].modified = true;
            SyncText(hwnd, *me);
            WindowRecord* rec = Find(hwnd);
            Notify(*me, WM_COMMAND,
                   MAKEWPARAM(static_cast<int>(rec != nullptr ? rec->id : 0), EN_CHANGE),
                   reinterpret_cast<LPARAM>(hwnd));
        });
        return plain;
    }
    auto* line = new QLineEdit;
    line->setFrame(false);
    // The widget would cut any text at 32767 characters; the edit's own
    // limit holds typing only.
    line->setMaxLength(kNoLimit / 2);
    line->setText(text);
    line->setReadOnly(readOnly);
    if ((w.style & ES_PASSWORD) != 0) {
        line->setEchoMode(QLineEdit::Password);
    }
    if ((w.style & ES_RIGHT) != 0) {
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if ((w.style & ES_CENTER) != 0) {
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // As above, connected only after setText(), and working from the handle alone.
    QObject::connect(line, &QLineEdit::textChanged, [hwnd](const QString&) {
        Native* me = NativeOf(hwnd);
        WindowRecord* rec = Find(hwnd);
        if (me == nullptr || rec == nullptr) {
            return;
        }
        States()[hwnd].modified = true;
        SyncText(hwnd, *me);
        Notify(*me, WM_COMMAND, MAKEWPARAM(static_cast<int>(rec->id), EN_CHANGE),
               reinterpret_cast<LPARAM>(hwnd));
    });
    return line;
}

// Whether typing `added` characters would pass the limit.
bool OverLimit(HWND hwnd, Native& n, int added) {
    const EditState& st = States()[hwnd];
    const QString t = QtText(n);
    int start = 0;
    int end = 0;
    QtSelection(n, start, end);
    const int length = WinPos(t, static_cast<int>(t.size()));
    // The selection is replaced by what is typed, so its characters do not count. In "ab\ncd", 6
    // characters long with the break selected, one more character gives 6 - 2 + 1 = 5, and a limit
    // of 5 still lets it in.
    const int selected = WinPos(t, std::max(start, end)) - WinPos(t, std::min(start, end));
    return length - selected + added > st.limit;
}

// WM_NCCREATE: whether the edit is multi-line, and the bars asked for,
// which the widget shows instead of the layer.
LRESULT PrepareEdit(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (WindowRecord* w = Find(hwnd)) {
        EditState& st = States()[hwnd];
        // The kind is settled here for the life of the window: changing ES_MULTILINE in the style
        // later does not change the widget or this flag.
        st.multi = (w->style & ES_MULTILINE) != 0;
        st.bars = TakeScrollBars(*w);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CreateEdit(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        // An answer of -1 to WM_CREATE refuses the window.
        return -1;
    }
    EditState& st = States()[hwnd];
    st.singleByte = SingleByteText(w->text.c_str());
    QWidget* widget = MakeWidget(hwnd, *w, st);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAcceptDrops(false);
    // The widget must not open a menu by itself; WM_CONTEXTMENU does that through OpenOwnMenu. A
    // plain text edit's viewport is a widget of its own and needs the same setting below.
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    ApplySystemLook(widget);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        // A bar the program asked for is shown even when there is nothing to scroll, and one it
        // did not ask for stays hidden.
        const DWORD bars = st.bars;
        plain->setVerticalScrollBarPolicy((bars & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy((bars & WS_HSCROLL) != 0 ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
        plain->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    }
    Native n;
    n.hwnd = hwnd;
    n.widget = widget;
    n.edit = true;
    // The map holds a copy, so the calls below must work on the stored Native and not on the local
    // one.
    Natives()[hwnd] = n;
    Place(Natives()[hwnd]);
    UpdateColours(hwnd, Natives()[hwnd]);
    return 0;
}

// Handles a single message for an edit that has its Native. n_ and st_ point at shared state, so a
// handler that has let other code run must look both up again before using them.
class EditMessage : NativeMessage<EditState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_ENABLE:
            return Enable();
        case WM_NCDESTROY:
            return Forget();
        case WM_SIZE:
        case WM_WINDOWPOSCHANGED:
            return Resize();
        case WM_KEYDOWN:
            return PressKey();
        case WM_KEYUP:
            return ReplayKeyMessage();
        case WM_CHAR:
            return TypeCharacter();
        case WM_PAINT:
            return Paint();
        case WM_SETTEXT:
            return SetText();
        case WM_GETDLGCODE:
            return DialogCode();
        case WM_CONTEXTMENU:
            return OpenMenu();
        case EM_SETSEL:
            return SetSelection();
        case EM_GETSEL:
            return GetSelection();
        case EM_REPLACESEL:
            return ReplaceSelection();
        case EM_SETEDITMASK:
            return SetMask();
        case EM_SETLIMITTEXT:
            return SetLimit();
        case EM_GETLIMITTEXT:
            return st_->limit;
        case EM_SETREADONLY:
            return SetReadOnly();
        case EM_SETRECT:
        case EM_SETRECTNP:
            return SetFormattingRect();
        case EM_GETRECT:
            return GetFormattingRect();
        case EM_SETMARGINS:
            return SetMargins();
        case EM_GETMARGINS:
            return MAKELRESULT(st_->marginLeft, st_->marginRight);
        case EM_GETMODIFY:
            return st_->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            return SetModified();
        case EM_CANUNDO:
            return CanUndo();
        case EM_EMPTYUNDOBUFFER:
            return EmptyUndo();
        case EM_UNDO:
        case WM_UNDO:
            return Undo();
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR:
            return ClipboardCommand();
        case EM_GETLINECOUNT:
            return LineCount();
        case EM_LINEINDEX:
            return LineIndex();
        case EM_LINEFROMCHAR:
            return LineFromChar();
        case EM_LINELENGTH:
            return LineLength();
        default:
            // Numbers from EM_GETSEL to 0x00FF are flagged as the edit's own, with LogUnsupported
            // as the report for those that have no case above.
            return CommonOrUnknown(msg_ >= EM_GETSEL && msg_ <= 0x00FF, LogUnsupported);
        }
    }

private:
    LRESULT Enable() {
        if (n_->widget) {
            n_->widget->setEnabled(wParam_ != 0);
        }
        // Whether the edit is enabled decides which colour message the parent gets, so the colours
        // are fetched again.
        UpdateColours(hwnd_, *n_);
        return 0;
    }

    LRESULT Forget() {
        // From here on st_ points at nothing, so what follows must not read the state.
        States().erase(hwnd_);
        return CommonOrDefault();
    }

    // The formatting rectangle follows the client area.
    LRESULT Resize() {
        bool handled = false;
        const LRESULT r = Common(handled);
        // A margin on the right or bottom depends on the client size. With Right at 190, a width
        // growing from 200 to 220 turns a margin of 10 into 30, which keeps the rectangle where
        // the program put it.
        if (Native* me = NativeOf(hwnd_)) {
            ApplyMargins(hwnd_, *me);
        }
        return r;
    }

    // Return in a multi-line edit is two characters against the limit.
    LRESULT PressKey() {
        if (st_->multi && wParam_ == VK_RETURN && OverLimit(hwnd_, *n_, 2)) {
            SendCommand(hwnd_, EN_MAXTEXT);
            return 0;
        }
        ReplayKey(*n_, msg_, wParam_);
        return 0;
    }

    LRESULT TypeCharacter() {
        // Other control characters skip the check: Return was already counted in PressKey, and
        // Backspace adds nothing. A tab in a multi-line edit is text and counts as one character.
        if (wParam_ >= 0x20 || (st_->multi && wParam_ == '\t')) {
            if (OverLimit(hwnd_, *n_, 1)) {
                SendCommand(hwnd_, EN_MAXTEXT);
                return 0;
            }
        }
        if (st_->multi && wParam_ == '\t' && PlainOf(*n_) != nullptr &&
            !PlainOf(*n_)->isReadOnly()) {
            // The toolkit announces the change from inside the insertion: a
            // handler's exception waits until the insertion is done.
            n_->replaying = true;
            EnterToolkit();
            PlainOf(*n_)->insertPlainText(QStringLiteral("\t"));
            // The parent's EN_CHANGE handler runs during the insertion and may destroy the edit,
            // so the flag is cleared through a fresh lookup and not through n_.
            if (Native* me = NativeOf(hwnd_)) {
                me->replaying = false;
            }
            LeaveToolkit();
            return 0;
        }
        ReplayKey(*n_, msg_, wParam_);
        return 0;
    }

    LRESULT Paint() {
        // The parent may answer with other colours at any time, so it is asked at each paint.
        // UpdateColours sets the palette only when it differs; setting it regardless would cause
        // another paint from within this one.
        UpdateColours(hwnd_, *n_);
        return Default();
    }

    LRESULT SetText() {
        Default();
        st_->singleByte = SingleByteText(reinterpret_cast<const char*>(lParam_));
        const QString text = TextOf(reinterpret_cast<const char*>(lParam_));
        Native* n = NativeOf(hwnd_);
        if (n != nullptr && n->widget) {
            // Keeps the textChanged handler quiet, as it would mark the edit modified and announce
            // the change a second time.
            QSignalBlocker block(n->widget.data());
            if (QLineEdit* line = LineOf(*n)) {
                line->setText(text);
                // The mask shows the text its own way.
                if (!line->inputMask().isEmpty()) {
                    States()[hwnd_].singleByte = true;
                    SyncText(hwnd_, *n);
                }
            } else if (PlainEdit* plain = PlainOf(*n)) {
                plain->setPlainText(ToQtBreaks(text));
            }
        }
        // Unlike ProgramChange, setting the text leaves the edit unmodified and sends EN_CHANGE
        // even when the new text equals the old.
        States()[hwnd_].modified = false;
        SendCommand(hwnd_, EN_CHANGE);
        return TRUE;
    }

    // The text is fitted to the new mask, as the user would have typed it.
    LRESULT SetMask() {
        QLineEdit* line = LineOf(*n_);
        if (line == nullptr) {
            return FALSE;
        }
        const EditMask mask =
            ParseEditMask(reinterpret_cast<const char*>(lParam_), FormatSettings.DateSeparator,
                          FormatSettings.TimeSeparator);
        const QString qtMask = InputMaskOf(mask);
        // A mask counts positions as single bytes.
        st_->singleByte = !qtMask.isEmpty();
        ProgramChange(hwnd_, *n_, [&] {
            // Read before the mask changes, since the old mask decides what text() gives. QtText
            // counts a mask's blanks as text, so putting "99/99;_" on an empty edit changes it to
            // "__/__" and EN_CHANGE is sent.
            const QString text = line->text();
            line->setInputMask(qtMask);
            line->setText(text);
        });
        return TRUE;
    }

    LRESULT DialogCode() {
        WindowRecord* w = Find(hwnd_);
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // A read-only multi-line edit leaves Return and Escape to the
        // dialog's default and cancel buttons.
        if (st_->multi && w != nullptr && (w->style & ES_READONLY) == 0) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }

    LRESULT OpenMenu() {
        OpenOwnMenu(hwnd_, *n_, lParam_);
        return 0;
    }

    LRESULT SetSelection() {
        const QString t = QtText(*n_);
        const int length = WinPos(t, static_cast<int>(t.size()));
        int from = static_cast<int>(static_cast<intptr_t>(wParam_));
        int to = static_cast<int>(lParam_);
        // A negative start removes the selection and leaves the caret at its end; the other
        // argument is ignored.
        if (from < 0) {
            int start = 0;
            int end = 0;
            QtSelection(*n_, start, end);
            SetQtSelection(*n_, end, end);
            return 0;
        }
        // A negative or too large end means the end of the text, so 0 and -1 select everything.
        // The start may lie after the end, which puts the caret before the anchor.
        if (to < 0 || to > length) {
            to = length;
        }
        from = std::min(from, length);
        SetQtSelection(*n_, QtPos(t, from), QtPos(t, to));
        return 0;
    }

    LRESULT GetSelection() {
        const QString t = QtText(*n_);
        int start = 0;
        int end = 0;
        QtSelection(*n_, start, end);
        const DWORD a = static_cast<DWORD>(WinPos(t, std::min(start, end)));
        const DWORD b = static_cast<DWORD>(WinPos(t, std::max(start, end)));
        if (wParam_ != 0) {
            *reinterpret_cast<DWORD*>(wParam_) = a;
        }
        if (lParam_ != 0) {
            *reinterpret_cast<DWORD*>(lParam_) = b;
        }
        // The result has room for 16 bits per end, so larger positions are reported as 0xFFFF; a
        // caller with long text has to pass pointers. Either pointer may be null.
        return MAKELRESULT(static_cast<int>(std::min<DWORD>(a, 0xFFFF)),
                           static_cast<int>(std::min<DWORD>(b, 0xFFFF)));
    }

    LRESULT ReplaceSelection() {
        const QString text = TextOf(reinterpret_cast<const char*>(lParam_));
        if (SingleByteText(reinterpret_cast<const char*>(lParam_))) {
            // This only turns the flag on. Inserting valid UTF-8 leaves single-byte text as it is,
            // and SyncText gives the flag up if the result does not fit.
            st_->singleByte = true;
        }
        Native& n = *n_;
        ProgramChange(hwnd_, n, [&] {
            if (QLineEdit* line = LineOf(n)) {
                line->insert(text);
            } else if (PlainEdit* plain = PlainOf(n)) {
                plain->textCursor().insertText(ToQtBreaks(text));
            }
        });
        return 0;
    }

    // Zero removes the limit. Larger values are capped so that they fit an int, and text already
    // longer than the new limit is not cut.
    LRESULT SetLimit() {
        st_->limit =
            wParam_ == 0 ? kNoLimit : static_cast<int>(std::min<WPARAM>(wParam_, kNoLimit));
        return 0;
    }

    LRESULT SetReadOnly() {
        if (WindowRecord* w = Find(hwnd_)) {
            // The style must follow, because UpdateColours and DialogCode read the read-only state
            // from the record and not from the widget.
            w->style = wParam_ != 0 ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        }
        if (QLineEdit* line = LineOf(*n_)) {
            line->setReadOnly(wParam_ != 0);
        } else if (PlainEdit* plain = PlainOf(*n_)) {
            plain->setReadOnly(wParam_ != 0);
            // Has to come after setReadOnly(), which sets interaction flags of its own and would
            // replace these.
            plain->setTextInteractionFlags(wParam_ != 0 ? Qt::TextSelectableByMouse |
                                                              Qt::TextSelectableByKeyboard
                                                        : Qt::TextEditorInteraction);
        }
        UpdateColours(hwnd_, *n_);
        return TRUE;
    }

    LRESULT SetFormattingRect() {
        // The formatting rectangle belongs to multi-line edits only.
        if (!st_->multi) {
            return 0;
        }
        // A null rectangle drops the earlier one, and the left and right margins apply again.
        st_->hasRect = lParam_ != 0;
        if (st_->hasRect) {
            st_->rect = *reinterpret_cast<const RECT*>(lParam_);
        }
        ApplyMargins(hwnd_, *n_);
        return 0;
    }

    LRESULT GetFormattingRect() {
        auto* r = reinterpret_cast<RECT*>(lParam_);
        WindowRecord* w = Find(hwnd_);
        // Without a rectangle the answer is built from the margins: a client area of 200 by 20
        // with margins 3 and 5 gives 3, 0, 195, 20.
        if (r != nullptr && w != nullptr) {
            *r = st_->hasRect ? st_->rect
                              : RECT(st_->marginLeft, 0, ClientWidth(*w) - st_->marginRight,
                                     ClientHeight(*w));
        }
        return 0;
    }

    LRESULT SetMargins() {
        const int font = 1; // the margin the font asks for
        // EC_USEFONTINFO contains both margin bits, so it passes both tests and sets both sides.
        // With EC_LEFTMARGIN alone, an lParam of 0x00050003 sets the left margin to 3 and leaves
        // the right one as it was.
        if ((wParam_ & EC_LEFTMARGIN) != 0) {
            st_->marginLeft =
                wParam_ == EC_USEFONTINFO ? font : LOWORD(static_cast<uintptr_t>(lParam_));
        }
        if ((wParam_ & EC_RIGHTMARGIN) != 0) {
            st_->marginRight =
                wParam_ == EC_USEFONTINFO ? font : HIWORD(static_cast<uintptr_t>(lParam_));
        }
        ApplyMargins(hwnd_, *n_);
        return 0;
    }

    LRESULT SetModified() {
        st_->modified = wParam_ != 0;
        return 0;
    }

    LRESULT CanUndo() {
        if (QLineEdit* line = LineOf(*n_)) {
            return line->isUndoAvailable() ? TRUE : FALSE;
        }
        return PlainOf(*n_) != nullptr && PlainOf(*n_)->document()->isUndoAvailable() ? TRUE
                                                                                      : FALSE;
    }

    LRESULT EmptyUndo() {
        if (PlainOf(*n_) != nullptr) {
            PlainOf(*n_)->document()->clearUndoRedoStacks();
        }
        return 0;
    }

    LRESULT Undo() {
        Native& n = *n_;
        // The undo counts as a program change, so it marks the edit modified and sends EN_CHANGE
        // when it alters the text.
        ProgramChange(hwnd_, n, [&] {
            if (QLineEdit* line = LineOf(n)) {
                line->undo();
            } else if (PlainEdit* plain = PlainOf(n)) {
                plain->undo();
            }
        });
        return TRUE;
    }

    LRESULT ClipboardCommand() {
        Native& n = *n_;
        const UINT msg = msg_;
        ProgramChange(hwnd_, n, [&] {
            QLineEdit* line = LineOf(n);
            PlainEdit* plain = PlainOf(n);
            const bool readOnly = line != nullptr ? line->isReadOnly() : plain->isReadOnly();
            // Copying comes before the read-only test, as it is the one command a read-only edit
            // still carries out.
            if (msg == WM_COPY) {
                line != nullptr ? line->copy() : plain->copy();
            } else if (readOnly) {
                return;
            } else if (msg == WM_CUT) {
                line != nullptr ? line->cut() : plain->cut();
            } else if (msg == WM_PASTE) {
                line != nullptr ? line->paste() : plain->paste();
            } else if (line != nullptr) {
                line->del();
            } else {
                plain->textCursor().removeSelectedText();
            }
        });
        return 0;
    }

    // Lines are counted by their breaks, so wrapping adds none: "ab\ncd" has two lines at any
    // width, and empty text has one.
    LRESULT LineCount() { return st_->multi ? QtText(*n_).count(QChar('\n')) + 1 : 1; }

    LRESULT LineIndex() {
        const QString t = QtText(*n_);
        int line = static_cast<int>(static_cast<intptr_t>(wParam_));
        // A negative number asks for the line at the end of the selection, or at the caret when
        // nothing is selected.
        if (line < 0) {
            int start = 0;
            int end = 0;
            QtSelection(*n_, start, end);
            line = static_cast<int>(t.left(end).count(QChar('\n')));
        }
        int q = 0;
        for (int i = 0; i < line; ++i) {
            const qsizetype next = t.indexOf(QChar('\n'), q);
            if (next < 0) {
                return -1;
            }
            q = static_cast<int>(next) + 1;
        }
        return WinPos(t, q);
    }

    LRESULT LineFromChar() {
        const QString t = QtText(*n_);
        int q = 0;
        if (static_cast<intptr_t>(wParam_) < 0) {
            int start = 0;
            int end = 0;
            QtSelection(*n_, start, end);
            q = std::min(start, end);
        } else {
            // A position past the end stops at the text's size and so gives the last line.
            q = QtPos(t, static_cast<int>(wParam_));
        }
        return t.left(q).count(QChar('\n'));
    }

    LRESULT LineLength() {
        const QString t = QtText(*n_);
        const int q = QtPos(t, static_cast<int>(static_cast<intptr_t>(wParam_) < 0 ? 0 : wParam_));
        const qsizetype begin = t.lastIndexOf(QChar('\n'), q - 1) + 1;
        qsizetype end = t.indexOf(QChar('\n'), q);
        // The last line has no break to end it. For the others the break itself is not part of the
        // length.
        if (end < 0) {
            end = t.size();
        }
        return static_cast<LRESULT>(end - begin);
    }
};

} // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        return PrepareEdit(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        return CreateEdit(hwnd);
    }
    Native* n = NativeOf(hwnd);
    // Messages can arrive before WM_CREATE has made the widget or after the Native is gone; they
    // are answered without one.
    if (n == nullptr) {
        return WithoutNative(States(), hwnd, msg, wParam, lParam);
    }
    return EditMessage(hwnd, *n, States()[hwnd], msg, wParam, lParam).Dispatch();
}

bool EditCaretPos(HWND hwnd, POINT& at) {
    Native* n = NativeOf(hwnd);
    // The edit flag is set in CreateEdit and tells an edit's Native from others. On a false return
    // the output point is left unchanged.
    if (n == nullptr || !n->edit || !n->widget) {
        return false;
    }
    // The widget covers the client area, in device pixels of Scale().
    QPoint cursor;
    if (QLineEdit* line = LineOf(*n)) {
        // The line edit's rectangle pads the cursor on both sides, its
        // middle is the cursor; the line lies centred in the edit.
        const QRect padded = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // In a line edit 24 high with a font 16 high, the caret's top is at 4. A font taller than
        // the edit gives 0 instead of a negative position.
        cursor = QPoint(padded.center().x(),
                        std::max(0, (line->height() - line->fontMetrics().height()) / 2));
    } else if (PlainEdit* plain = PlainOf(*n)) {
        cursor = plain->viewport()->mapTo(plain, plain->cursorRect().topLeft());
    } else {
        return false;
    }
    // Widget units go back to client pixels, the reverse of the division in ApplyMargins: a top of
    // 4 at a scale of 2 is reported as 8.
    const int s = Scale();
    at = POINT{cursor.x() * s, cursor.y() * s};
    return true;
}

} // namespace winlayer::natives
