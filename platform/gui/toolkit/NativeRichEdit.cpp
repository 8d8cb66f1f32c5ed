// "RICHEDIT20A": the rich edit on the toolkit's text edit. Character
// positions are the document's (a paragraph break counts one, as the rich
// edit's CR does); line queries answer visual lines. Formats live in the
// document and are read back from it. Notifications caused by a message are
// sent when its handling ends, once each; changes the widget makes by
// itself are announced later from the toolkit's queue, inside the barrier.

#include "NativeRichEdit_p.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace winlayer::natives {
namespace rich {

namespace {

// Runs a rich edit window on a text widget, with one RichState per window shared by the window
// procedure, the widget's overrides and its signals. RichEditProc first decides whether the
// message needs the text laid out, then offers it to the common handling and then to RichMessage.
// Signals raised meanwhile only set flags; when the outermost message ends, depth is back at 0 and
// SendNotifications tells the parent. Changes outside a message take the same route through
// PostFlush. A parent may destroy the window while it is being notified, so state is looked up
// again after such calls.
std::unordered_map<HWND, RichState>& States() {
    static std::unordered_map<HWND, RichState> s;
    return s;
}

// The pointer stays good while other windows are added, since the map does not move its elements,
// but not after this window's entry is erased. Code that sends a message must therefore ask again
// before using the state.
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
        // The shortcut is sent to the window as a message rather than done by the toolkit, so it
        // passes through RichEditProc, its limit check and its notifications. Accepting the event
        // keeps it from going on to a parent widget.
        for (const auto& [key, command] : keys) {
            if (e->matches(key)) {
                e->accept();
                SendMessageA(hwnd_, command, 0, 0);
                return;
            }
        }
        QTextEdit::keyPressEvent(e);
    }
    // What the toolkit offers says nothing about the layer's clipboard, so paste is not refused
    // here; WM_PASTE finds out what there is.
    bool canInsertFromMimeData(const QMimeData*) const override { return true; }
    void insertFromMimeData(const QMimeData*) override {
        // From a replayed key the paste is the message's doing; from the
        // widget's own menu it comes later, outside the toolkit's frames.
        const HWND hwnd = hwnd_;
        RichState* st = StateOf(hwnd);
        // A depth above 0 means that a window message is being handled, so the paste may be sent
        // at once and is announced when that message ends. Otherwise it is posted; the handle is
        // copied because the widget may be gone by then.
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
    // What shows is laid out when it is painted (a page shown and left
    // before the next paint never is); a new size waits for that too.
    void resizeEvent(QResizeEvent* e) override {
        // While the text is unlaid the base class would lay it out for the new size, which is the
        // work being put off.
        RichState* st = StateOf(hwnd_);
        if (st == nullptr || !st->unlaid) {
            QTextEdit::resizeEvent(e);
        }
    }
    void showEvent(QShowEvent* e) override {
        // The first show brings the caret into view.
        RichState* st = StateOf(hwnd_);
        // Runs for the first show alone. If the text is still unlaid, the caret is marked as
        // unseen, so that the layout made later can take it into account.
        if (st != nullptr && !st->shown) {
            st->shown = true;
            st->caretUnseen = st->caretUnseen || st->unlaid;
        }
        QTextEdit::showEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        // The layout has to exist before the base class paints from it, so this comes first.
        if (RichState* st = StateOf(hwnd_)) {
            Materialize(*st, this);
        }
        QTextEdit::paintEvent(e);
    }

private:
    HWND hwnd_;
};

// Null when the widget is gone or is no text edit; callers check for it before use.
QTextEdit* EditOf(Native& n) {
    return qobject_cast<QTextEdit*>(n.widget.data());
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
    // The flags are copied and cleared before anything is sent. A parent that changes the text in
    // its handler sets them anew, and that nested message announces its own change instead of
    // finding the old flags and repeating them. Without a parent they are simply dropped.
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
        // The parent's handler may have destroyed the control, so the state, the native record and
        // the widget are fetched again before the next notification.
        if ((st = StateOf(hwnd)) == nullptr || (n = NativeOf(hwnd)) == nullptr ||
            (edit = EditOf(*n)) == nullptr) {
            return;
        }
    }
    if (selMoved && (st->eventMask & ENM_SELCHANGE) != 0) {
        const QTextCursor c = edit->textCursor();
        const CHARRANGE now{c.selectionStart(), c.selectionEnd()};
        // The selection is compared with the last one announced, because the flag tells only that
        // it moved at some time. A caret that went from 5 to 8 and back to 5 within one message
        // sends nothing.
        if (now.cpMin != st->lastSel.cpMin || now.cpMax != st->lastSel.cpMax) {
            st->lastSel = now;
            SELCHANGE sc{};
            sc.nmhdr = NMHDR{hwnd, id, EN_SELCHANGE};
            sc.chrg = now;
            const int length = now.cpMax - now.cpMin;
            // An empty selection has its own type, one character is plain text, and two or more
            // add the multi-character flag.
            sc.seltyp = length == 0 ? SEL_EMPTY : length == 1 ? SEL_TEXT : SEL_TEXT | SEL_MULTICHAR;
            SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&sc));
            if ((st = StateOf(hwnd)) == nullptr || (n = NativeOf(hwnd)) == nullptr ||
                (edit = EditOf(*n)) == nullptr) {
                return;
            }
        }
    }
    if (changed && (st->eventMask & ENM_REQUESTRESIZE) != 0) {
        Materialize(*st, edit);
        // Document heights are logical and fractional, so they are scaled first and rounded up
        // after: 33.3 at scale 2 is 66.6 and gives 67. Rounding first would give 68.
        const int height = static_cast<int>(
            std::ceil(edit->document()->documentLayout()->documentSize().height() * Scale()));
        if (height != st->lastHeight) {
            // Stored before sending, so a handler that resizes the window or changes the text is
            // compared with this height and not with the one before.
            st->lastHeight = height;
            REQRESIZE rr{};
            rr.nmhdr = NMHDR{hwnd, id, EN_REQUESTRESIZE};
            rr.rc = RECT(0, 0, ClientWidth(*w), height);
            SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&rr));
        }
    }
}

// Answers an explicit request: unlike SendNotifications it reports the height even when it is the
// same as last time. It still records it, so that the next change of the text does not report the
// same height again.
void RequestResize(HWND hwnd) {
    RichState* st = StateOf(hwnd);
    Native* n = NativeOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || n == nullptr || w == nullptr || w->parent == nullptr ||
        EditOf(*n) == nullptr || (st->eventMask & ENM_REQUESTRESIZE) == 0) {
        return;
    }
    Materialize(*st, EditOf(*n));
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
    // Inside a message the end of RichEditProc sends the notifications, so nothing is posted.
    // flushPosted joins several changes into one piece of work: ten changes before the queue runs
    // give one flush.
    if (st == nullptr || st->depth > 0 || st->flushPosted) {
        return;
    }
    st->flushPosted = true;
    PostWork(hwnd, [hwnd] {
        if (RichState* s = StateOf(hwnd)) {
            // Cleared before sending, so a change made during the notifications can post a new
            // flush.
            s->flushPosted = false;
            SendNotifications(hwnd);
        }
    });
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
        // The toolkit gives its standard menu items these object names. An item that is missing
        // from the menu, as some are for read-only text, is skipped.
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        if (action == nullptr) {
            continue;
        }
        // The toolkit's own handler is taken off first; otherwise one click would run both its
        // clipboard command and the layer's.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        if (command == WM_PASTE) {
            // The toolkit enables paste by its own clipboard, so the state is set again from the
            // layer's clipboard and the read-only flag.
            action->setEnabled(!edit->isReadOnly() && !ClipboardText().isEmpty());
        }
        // The command is copied into the handler, which runs long after this loop has ended, and
        // the message is then posted rather than sent from within the menu.
        QObject::connect(action, &QAction::triggered, [hwnd, command = command] {
            PostWork(hwnd, [hwnd, command] { SendMessageA(hwnd, command, 0, 0); });
        });
    }
    QPoint local = edit->viewport()->mapTo(edit, edit->cursorRect().center());
    // An lParam of -1 means the menu was asked for by keyboard and opens at the caret. Otherwise
    // it holds a screen position, which becomes client device pixels and then logical ones: client
    // (41, 20) at scale 2 gives (20, 10).
    if (lParam != -1) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        local = QPoint(p.x / Scale(), p.y / Scale());
    }
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit->mapToGlobal(local));
}

// The bars the widget shows: while the text overflows, or always with
// ES_DISABLENOSCROLL.
void ApplyScrollBars(QTextEdit* edit, const RichState& st, DWORD style) {
    const bool disableNoScroll = (style & ES_DISABLENOSCROLL) != 0;
    // A bar the window did not ask for stays off whatever the style says; the style only chooses
    // between always and as needed for the others.
    edit->setVerticalScrollBarPolicy((st.bars & WS_VSCROLL) == 0 ? Qt::ScrollBarAlwaysOff
                                     : disableNoScroll           ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy((st.bars & WS_HSCROLL) == 0 ? Qt::ScrollBarAlwaysOff
                                       : disableNoScroll           ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAsNeeded);
}

// Builds the widget for WM_CREATE; -1 makes the creation fail. The state already holds the scroll
// bars noted at WM_NCCREATE, which is why it is looked up and not reset. The signals are connected
// after the first text is set, and Unlay comes last, when the widget has been adopted.
LRESULT CreateRichEdit(HWND hwnd) {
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
    ApplyScrollBars(edit, st, w->style);
    // A text that can scroll sideways does not wrap. The bit is looked for in the style and in the
    // stored bars, since the bars are taken from the window record earlier.
    if ((w->style & WS_HSCROLL) != 0 || (st.bars & WS_HSCROLL) != 0) {
        edit->setLineWrapMode(QTextEdit::NoWrap);
    }
    ApplySystemLook(edit);
    SetBackground(st, edit, CLR_INVALID);
    {
        // The window's initial text is not a change of the user's or the program's, so neither the
        // widget nor its document may signal it.
        QSignalBlocker block(edit);
        QSignalBlocker blockDoc(edit->document());
        edit->setPlainText(Decode(w->text.c_str()));
        st.singleByte = SingleByte(w->text.c_str());
    }
    QObject::connect(edit->document(), &QTextDocument::contentsChange, [hwnd](int, int, int) {
        if (RichState* s = StateOf(hwnd)) {
            // The document raises this for text and for formats alike. The revision counts both,
            // while only a change outside a formatting call is marked to be announced as
            // EN_CHANGE.
            ++s->revision;
            if (!s->formatting) {
                s->changed = true;
                PostFlush(hwnd);
            }
        }
    });
    QObject::connect(edit, &QTextEdit::cursorPositionChanged, [hwnd] {
        if (RichState* s = StateOf(hwnd)) {
            // With no layout the caret cannot be scrolled to, so the move is remembered until
            // there is one.
            s->caretUnseen = s->caretUnseen || s->unlaid;
            s->selMoved = true;
            PostFlush(hwnd);
        }
    });
    // A selection can change while the caret stays where it is, for instance when only the anchor
    // moves, so this signal is needed beside the one above. Both set the same flag, so a move that
    // raises both is still announced once.
    QObject::connect(edit, &QTextEdit::selectionChanged, [hwnd] {
        if (RichState* s = StateOf(hwnd)) {
            s->caretUnseen = s->caretUnseen || s->unlaid;
            s->selMoved = true;
            PostFlush(hwnd);
        }
    });
    Native& n = Adopt(hwnd, edit);
    n.edit = true;
    Unlay(st, edit);
    return 0;
}

// Messages that never read the layout: those that change the text or its
// formats leave it unlaid until it is painted or asked about (changes);
// the rest keep it as it is. Any other message lays the text out first.
enum class LayoutUse { none, changes, reads };

// Sorts messages by what they need of the layout; RichEditProc acts on the answer before the
// message is handled. An unlisted message counts as reading, which costs a layout but never works
// on an unlaid text. A message may be listed as none only if its handler asks for no line,
// position or scroll value.
LayoutUse LayoutUseOf(UINT msg) {
    switch (msg) {
    case WM_SETTEXT:
    case EM_SETTEXTEX:
    case EM_REPLACESEL:
    case EM_SETCHARFORMAT:
    case EM_SETPARAFORMAT:
    case EM_STREAMIN:
    case WM_SETFONT:
    case WM_PASTE:
    case EM_PASTESPECIAL:
    case WM_CUT:
    case WM_CLEAR:
    case EM_UNDO:
    case WM_UNDO:
        return LayoutUse::changes;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETTEXTEX:
    case EM_GETTEXTLENGTHEX:
    case EM_GETSEL:
    case EM_SETSEL:
    case EM_EXGETSEL:
    case EM_EXSETSEL:
    case EM_GETSELTEXT:
    case EM_GETTEXTRANGE:
    case EM_FINDTEXT:
    case EM_FINDTEXTEX:
    case EM_FINDTEXTEXW:
    case EM_SETEVENTMASK:
    case EM_GETEVENTMASK:
    case EM_GETCHARFORMAT:
    case EM_GETPARAFORMAT:
    case EM_FORMATRANGE: // lays out a copy of its own
    case EM_SETBKGNDCOLOR:
    case EM_SETREADONLY:
    case EM_SETTARGETDEVICE:
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
    case EM_GETLIMITTEXT:
    case EM_CANUNDO:
    case EM_EMPTYUNDOBUFFER:
    case EM_STREAMOUT:
    case EM_CANPASTE:
    case WM_COPY:
    case WM_GETFONT:
    case WM_GETDLGCODE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_MOVE:
    case WM_SIZE:
    case WM_NCCALCSIZE:
    case WM_SHOWWINDOW:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_DESTROY:
        return LayoutUse::none;
    default:
        // The class library's own messages and notifications go on to the
        // default procedure.
        return msg >= 0xB000 && msg < 0xC000 ? LayoutUse::none : LayoutUse::reads;
    }
}

// Handles one message: the object is built with the message's arguments, Dispatch is called once,
// and the object is dropped. The handlers share the widget, its document and the window's state
// through the members, so they take no arguments of their own. Values returned are those the
// message promises its sender.
class RichMessage : NativeMessage<RichState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        // The document is fetched only after this check, so handlers may use both pointers without
        // testing them.
        if (edit_ == nullptr) {
            return Default();
        }
        doc_ = edit_->document();
        switch (msg_) {
        case WM_KEYDOWN:
            return PressKey();
        case WM_KEYUP:
            return ReplayKeyMessage();
        case WM_CHAR:
            return TypeCharacter();
        case WM_GETDLGCODE:
            return DialogCode();
        case WM_CONTEXTMENU:
            return OpenMenu();
        case WM_SETFONT:
            return SetFont();
        case WM_SETTEXT:
            return SetText();
        case WM_GETTEXT:
            return GetText();
        case WM_GETTEXTLENGTH:
            return GetTextLength();
        case EM_SETTEXTEX:
            return SetTextEx();
        case EM_GETTEXTEX:
            return GetTextEx();
        case EM_GETTEXTLENGTHEX:
            return GetTextLengthEx();
        case EM_GETSEL:
            return GetSelection();
        case EM_SETSEL:
            return Select();
        case EM_EXGETSEL:
            return GetSelectionRange();
        case EM_EXSETSEL:
            return SelectRange();
        case EM_REPLACESEL:
            return ReplaceSelection();
        case EM_GETSELTEXT:
            return GetSelectedText();
        case EM_GETTEXTRANGE:
            return GetTextRange();
        case EM_FINDTEXT:
        case EM_FINDTEXTEX:
            return FindText();
        case EM_FINDTEXTEXW:
            return FindTextWide();
        case EM_GETLINECOUNT:
            return LineCount();
        case EM_LINEINDEX:
            return LineIndex();
        case EM_LINELENGTH:
            return LineLength();
        case EM_LINEFROMCHAR:
        case EM_EXLINEFROMCHAR:
            return LineFromChar();
        case EM_GETFIRSTVISIBLELINE:
            return FirstVisibleLine(edit_, LinesOf(doc_));
        case EM_POSFROMCHAR:
            return PositionOfChar();
        case EM_CHARFROMPOS:
            return CharAtPosition();
        case EM_LINESCROLL:
            return ScrollLines();
        case EM_SCROLL:
            return Scroll();
        case EM_SCROLLCARET:
            return ScrollToCaret();
        case EM_GETSCROLLPOS:
            return GetScrollPosition();
        case EM_SETSCROLLPOS:
            return SetScrollPosition();
        case EM_SETEVENTMASK:
            return SetEventMask();
        case EM_GETEVENTMASK:
            return static_cast<LRESULT>(st_->eventMask);
        case EM_REQUESTRESIZE:
            return AskToResize();
        case EM_SETCHARFORMAT:
            return ChangeCharFormat();
        case EM_GETCHARFORMAT:
            return GetCharFormat(*st_, edit_, wParam_, lParam_);
        case EM_SETPARAFORMAT:
            return ChangeParaFormat();
        case EM_GETPARAFORMAT:
            return GetParaFormat(edit_, lParam_);
        case EM_FORMATRANGE:
            return FormatPage();
        case EM_SETBKGNDCOLOR:
            return SetBackgroundColour();
        case EM_SETTARGETDEVICE:
            return SetLineWrap();
        case EM_SETREADONLY:
            return SetReadOnly();
        case EM_LIMITTEXT:
        case EM_EXLIMITTEXT:
            return SetLimit();
        case EM_GETLIMITTEXT:
            return st_->limit;
        case EM_CANUNDO:
            return doc_->isUndoAvailable() ? TRUE : FALSE;
        case EM_UNDO:
        case WM_UNDO:
            return Undo();
        case EM_EMPTYUNDOBUFFER:
            doc_->clearUndoRedoStacks();
            return 0;
        case EM_STREAMIN:
            return StreamIn(*st_, edit_, wParam_, reinterpret_cast<EDITSTREAM*>(lParam_));
        case EM_STREAMOUT:
            return StreamOut(*st_, edit_, wParam_, reinterpret_cast<EDITSTREAM*>(lParam_));
        case EM_GETIMECOMPTEXT:
            return CompositionText();
        case EM_SHOWSCROLLBAR:
            return ShowScrollBar();
        case EM_CANPASTE:
            return ClipboardText().isEmpty() ? FALSE : TRUE;
        case WM_PASTE:
        case EM_PASTESPECIAL:
            return Paste();
        case WM_COPY:
        case WM_CUT:
            return CopyOrCut();
        case WM_CLEAR:
            return Clear();
        default:
            // Messages without a handler here go on together with a flag that is true for the edit
            // control's numbers, from EM_GETSEL to EM_CHARFROMPOS, and for the first 0x100 numbers
            // from WM_USER, where the rich edit's own messages lie.
            return OtherMessage(*n_, hwnd_, msg_, wParam_, lParam_, RICHEDIT_CLASSA,
                                (msg_ >= EM_GETSEL && msg_ <= EM_CHARFROMPOS) ||
                                    (msg_ >= WM_USER && msg_ < WM_USER + 0x100));
        }
    }

private:
    LRESULT DialogCode() {
        WindowRecord* w = Find(hwnd_);
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (w != nullptr && (w->style & ES_MULTILINE) != 0) {
            // A multiline edit asks the dialog for all keys, so Enter and Tab reach the text
            // instead of pressing the default button or moving the focus.
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }

    LRESULT OpenMenu() {
        OpenOwnMenu(hwnd_, *n_, lParam_);
        return 0;
    }

    // The font is also the default character format, in points.
    LRESULT SetFont() {
        // While this is set the document's change signal raises the revision but does not mark the
        // text as changed, so a new font sends no EN_CHANGE.
        st_->formatting = true;
        SetFontFrom(*st_, edit_, reinterpret_cast<HFONT>(wParam_));
        st_->formatting = false;
        return 0;
    }

    // Return is a paragraph break: one character against the limit.
    LRESULT PressKey() {
        // Read-only text is left out of the check, since the key would insert nothing and the
        // parent should not hear of a full text.
        if (wParam_ == VK_RETURN && !edit_->isReadOnly() && Room(*st_, edit_) < 1) {
            NotifyFull();
            return 0;
        }
        return ReplayKeyMessage();
    }

    // A character typed or committed by an input method (one WM_CHAR per
    // unit): a surrogate pair comes in whole or not at all.
    LRESULT TypeCharacter() {
        const auto unit = static_cast<char16_t>(wParam_);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The second half of a pair whose first half was refused is swallowed without another
        // EN_MAXTEXT, so the parent hears once for one character.
        if (low && st_->refusedHigh) {
            st_->refusedHigh = false;
            return 0;
        }
        st_->refusedHigh = false;
        // The first half of a pair asks for both units and the second for none. With room for one
        // unit left, U+1F600 arrives as 0xD83D, which needs 2 and is refused, and 0xDE00 is then
        // dropped. With room for two, both go through.
        const int needs = high ? 2 : low ? 0 : 1;
        // Control characters and 0x7F are not held to the limit, so Backspace still works in a
        // full text.
        if (unit >= 0x20 && unit != 0x7F && !edit_->isReadOnly() && Room(*st_, edit_) < needs) {
            // Set before the parent is told, because its handler may do anything with this window,
            // even destroy it.
            st_->refusedHigh = high;
            NotifyFull();
            return 0;
        }
        return ReplayKeyMessage();
    }

    // EN_MAXTEXT: the user's text reached the limit.
    void NotifyFull() {
        WindowRecord* w = Find(hwnd_);
        if (w != nullptr && w->parent != nullptr) {
            SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), EN_MAXTEXT),
                         reinterpret_cast<LPARAM>(hwnd_));
        }
    }

    // 0 lifts the limit; text set by the program is never cut.
    LRESULT SetLimit() {
        const LPARAM value = msg_ == EM_EXLIMITTEXT ? lParam_ : static_cast<LPARAM>(wParam_);
        // Zero and negative values lift the limit, and a value above kNoLimit is cut to it, so the
        // cast to int cannot overflow.
        st_->limit = value <= 0 ? kNoLimit : static_cast<int>(std::min<LPARAM>(value, kNoLimit));
        return 0;
    }

    LRESULT Undo() {
        if (!doc_->isUndoAvailable()) {
            return FALSE;
        }
        edit_->undo();
        st_->hasInsertFormat = false;
        return TRUE;
    }

    LRESULT CompositionText() {
        const QTextLayout* layout = edit_->textCursor().block().layout();
        const QString text = layout != nullptr ? layout->preeditAreaText() : QString();
        const auto* ict = reinterpret_cast<const IMECOMPTEXT*>(wParam_);
        auto* out = reinterpret_cast<char16_t*>(lParam_);
        if (ict != nullptr && out != nullptr && ict->cb >= static_cast<LONG>(sizeof(char16_t))) {
            // cb counts bytes and includes the terminator: 10 bytes hold five units, four of text
            // and the zero. The test above guarantees one unit at least; without it the
            // subtraction would wrap to a huge size.
            const size_t room = static_cast<size_t>(ict->cb) / sizeof(char16_t) - 1;
            const size_t n = std::min(room, static_cast<size_t>(text.size()));
            std::memcpy(out, text.utf16(), n * sizeof(char16_t));
            out[n] = u'\0';
        }
        return static_cast<LRESULT>(text.size());
    }

    LRESULT ShowScrollBar() {
        const DWORD bar = wParam_ == static_cast<WPARAM>(SB_VERT)   ? WS_VSCROLL
                          : wParam_ == static_cast<WPARAM>(SB_HORZ) ? WS_HSCROLL
                                                                    : 0;
        if (bar == 0) {
            return 0;
        }
        // The choice is kept in the state and the policy worked out from it again, so showing one
        // bar leaves the other as it was.
        st_->bars = lParam_ != 0 ? (st_->bars | bar) : (st_->bars & ~bar);
        WindowRecord* w = Find(hwnd_);
        ApplyScrollBars(edit_, *st_, w != nullptr ? w->style : 0);
        return 0;
    }

    // The program's whole text: no step the user can undo.
    LRESULT SetText() {
        Took8Bit(*st_, reinterpret_cast<const char*>(lParam_), true);
        // Turning undo off also empties the history, so steps recorded for the old text cannot be
        // applied to the new one. It is turned on again after the replacement, which is therefore
        // not recorded.
        doc_->setUndoRedoEnabled(false);
        ReplaceAll(*st_, edit_, Decode(reinterpret_cast<const char*>(lParam_)));
        doc_->setUndoRedoEnabled(true);
        return TRUE;
    }

    LRESULT GetText() {
        // GetTextLength converts the text in the same way, with CR LF breaks and the same 8-bit
        // form. The two must stay alike, or a buffer of the answered length plus one would not fit
        // the text.
        return CopyOut(Bytes(*st_, WinText(doc_->toPlainText(), true)),
                       reinterpret_cast<char*>(lParam_), static_cast<size_t>(wParam_));
    }

    LRESULT GetTextLength() {
        return static_cast<LRESULT>(Bytes(*st_, WinText(doc_->toPlainText(), true)).size());
    }

    // The whole text or the selection, in 8-bit or UTF-16 text.
    LRESULT SetTextEx() {
        const auto* stx = reinterpret_cast<const SETTEXTEX*>(wParam_);
        if (stx == nullptr) {
            return 0;
        }
        QString text;
        // The code page tells how to read the pointer: UTF-16 for CP_UNICODE, 8-bit text for the
        // others. A null pointer leaves the text empty, so the selection or the whole document is
        // cleared.
        if (lParam_ != 0 && stx->codepage == CP_UNICODE) {
            text = QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam_));
        } else if (lParam_ != 0) {
            Took8Bit(*st_, reinterpret_cast<const char*>(lParam_),
                     (stx->flags & ST_SELECTION) == 0);
            text = Decode(reinterpret_cast<const char*>(lParam_));
        }
        // Without ST_KEEPUNDO the undo history goes.
        const bool keep = (stx->flags & ST_KEEPUNDO) != 0;
        // Must come before the replacement: turned off, it drops the history and keeps the new
        // text from being recorded. With ST_KEEPUNDO it stays on and the replacement can be
        // undone.
        doc_->setUndoRedoEnabled(keep);
        if ((stx->flags & ST_SELECTION) != 0) {
            // The characters taken from the text (a CR LF counts two).
            Replace(*st_, edit_, text);
        } else {
            ReplaceAll(*st_, edit_, text);
        }
        doc_->setUndoRedoEnabled(true);
        // For a selection the length of the given text is the answer, before its breaks become the
        // document's: "a", CR, LF, "b" answers 4. Replacing the whole text answers 1.
        return (stx->flags & ST_SELECTION) != 0 ? static_cast<LRESULT>(text.size()) : 1;
    }

    LRESULT GetTextEx() {
        const auto* gt = reinterpret_cast<const GETTEXTEX*>(wParam_);
        if (gt == nullptr || lParam_ == 0 || gt->cb == 0) {
            return 0;
        }
        const QTextCursor c = edit_->textCursor();
        const QString text =
            WinText((gt->flags & GT_SELECTION) != 0 ? c.selectedText() : doc_->toPlainText(),
                    (gt->flags & GT_USECRLF) != 0);
        if (gt->codepage == CP_UNICODE) {
            auto* out = reinterpret_cast<char16_t*>(lParam_);
            // cb is in bytes for UTF-16 too: 8 bytes are four units, three of text and the
            // terminator. A single byte holds no unit, and room - 1 would wrap, so it answers 0.
            const size_t room = gt->cb / sizeof(char16_t);
            if (room == 0) {
                return 0;
            }
            const size_t count = std::min(static_cast<size_t>(text.size()), room - 1);
            std::memcpy(out, text.utf16(), count * sizeof(char16_t));
            out[count] = 0;
            return static_cast<LRESULT>(count);
        }
        return CopyOut(Bytes(*st_, text), reinterpret_cast<char*>(lParam_), gt->cb);
    }

    LRESULT GetTextLengthEx() {
        const auto* gl = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam_);
        const DWORD flags = gl != nullptr ? gl->flags : GTL_DEFAULT;
        // Bytes are counted only when asked for and only for an 8-bit code page; otherwise the
        // answer is in UTF-16 units. Without a structure the default flags apply.
        const bool bytes =
            gl != nullptr && gl->codepage != CP_UNICODE && (flags & GTL_NUMBYTES) != 0;
        // The common case needs no converted copy of the text. Two letters with a break between
        // them count 3 here, and 4 below when breaks count as CR LF.
        if (!bytes && (flags & GTL_USECRLF) == 0) {
            return TextLength(doc_); // one unit for each character and break
        }
        const QString text = WinText(doc_->toPlainText(), (flags & GTL_USECRLF) != 0);
        if (bytes) {
            return static_cast<LRESULT>(Bytes(*st_, text).size());
        }
        return static_cast<LRESULT>(text.size());
    }

    LRESULT GetSelection() {
        const QTextCursor c = edit_->textCursor();
        if (wParam_ != 0) {
            *reinterpret_cast<DWORD*>(wParam_) = static_cast<DWORD>(c.selectionStart());
        }
        if (lParam_ != 0) {
            *reinterpret_cast<DWORD*>(lParam_) = static_cast<DWORD>(c.selectionEnd());
        }
        // The packed answer has 16 bits for each end, so larger positions are answered as 65535.
        // The pointers above get the full values, and a selection from 70000 to 70010 can be read
        // only there.
        return MAKELRESULT(std::min(c.selectionStart(), 0xFFFF),
                           std::min(c.selectionEnd(), 0xFFFF));
    }

    LRESULT Select() {
        // The cast through a signed type keeps -1 as -1 where wParam is unsigned and wider than
        // int.
        SetSelection(*st_, edit_, static_cast<int>(static_cast<intptr_t>(wParam_)),
                     static_cast<int>(lParam_));
        return 0;
    }

    LRESULT GetSelectionRange() {
        if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam_)) {
            const QTextCursor c = edit_->textCursor();
            cr->cpMin = c.selectionStart();
            cr->cpMax = c.selectionEnd();
        }
        return 0;
    }

    LRESULT SelectRange() {
        const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam_);
        if (cr == nullptr) {
            return 0;
        }
        SetSelection(*st_, edit_, cr->cpMin, cr->cpMax);
        // Answers where the selection really ends, which may differ from the range asked for.
        return edit_->textCursor().selectionEnd();
    }

    // wParam: whether the user may undo the replacement; when not, the
    // undo history goes.
    LRESULT ReplaceSelection() {
        Took8Bit(*st_, reinterpret_cast<const char*>(lParam_), false);
        // Turned off before the replacement, so that the new text stays out of the history that is
        // emptied here. When wParam allows undo the call changes nothing and the step is recorded.
        doc_->setUndoRedoEnabled(wParam_ != 0);
        Replace(*st_, edit_, Decode(reinterpret_cast<const char*>(lParam_)));
        doc_->setUndoRedoEnabled(true);
        return 0;
    }

    LRESULT GetSelectedText() {
        const QString text = WinText(edit_->textCursor().selectedText(), false);
        auto* out = reinterpret_cast<char*>(lParam_);
        const std::string bytes = Bytes(*st_, text);
        // The message carries no buffer size, so the whole selection and its terminator are
        // written. The sender has to provide that much room, counted in bytes of the 8-bit text.
        return out != nullptr ? CopyOut(bytes, out, bytes.size() + 1) : 0;
    }

    LRESULT GetTextRange() {
        auto* tr = reinterpret_cast<TEXTRANGEA*>(lParam_);
        if (tr == nullptr || tr->lpstrText == nullptr) {
            return 0;
        }
        // A negative end means the end of the text, so the range 0 to -1 is the whole document. As
        // with the selected text, the buffer must hold the range and a terminator.
        const int to = tr->chrg.cpMax < 0 ? TextLength(doc_) : tr->chrg.cpMax;
        const QString text = WinText(RangeText(doc_, tr->chrg.cpMin, to), false);
        const std::string bytes = Bytes(*st_, text);
        return CopyOut(bytes, tr->lpstrText, bytes.size() + 1);
    }

    // EM_FINDTEXT and EM_FINDTEXTEX: the first match within the range, down
    // or up from its start; -1 when there is none.
    LRESULT FindText() {
        // EM_FINDTEXT passes a shorter structure that begins with the same fields. Reading it
        // through the longer type is right only as long as chrgText is left alone, which is why
        // its address is handed on for EM_FINDTEXTEX alone.
        auto* ft = reinterpret_cast<FINDTEXTEXA*>(lParam_);
        if (ft == nullptr || ft->lpstrText == nullptr || ft->lpstrText[0] == '\0') {
            return -1;
        }
        return FindIn(ft->chrg, Decode(ft->lpstrText),
                      msg_ == EM_FINDTEXTEX ? &ft->chrgText : nullptr);
    }

    // EM_FINDTEXTEXW: the same search for a 16-bit text, so characters
    // outside the 8-bit code page are found too.
    LRESULT FindTextWide() {
        auto* ft = reinterpret_cast<FINDTEXTEXW*>(lParam_);
        if (ft == nullptr) {
            return -1;
        }
        if (ft->lpstrText == nullptr || ft->lpstrText[0] == u'\0') {
            // An empty search still fills in the match, so a sender that reads the range instead
            // of the answer also sees that nothing was found.
            ft->chrgText = CHARRANGE{-1, -1};
            return -1;
        }
        return FindIn(ft->chrg, QString::fromUtf16(ft->lpstrText), &ft->chrgText);
    }

    // Shared by the 8-bit and the wide search. Both ends are clamped to the text and put in order,
    // so a range given backwards works: 10 to 2 without FR_DOWN searches upward from 10 and
    // accepts matches from 2 to 10.
    LRESULT FindIn(const CHARRANGE& range, const QString& what, CHARRANGE* match) {
        const int length = TextLength(doc_);
        const int a = std::clamp<int>(range.cpMin, 0, length);
        const int b = range.cpMax < 0 ? length : std::clamp<int>(range.cpMax, 0, length);
        QTextDocument::FindFlags flags;
        if ((wParam_ & FR_MATCHCASE) != 0) {
            flags |= QTextDocument::FindCaseSensitively;
        }
        if ((wParam_ & FR_WHOLEWORD) != 0) {
            flags |= QTextDocument::FindWholeWords;
        }
        const bool down = (wParam_ & FR_DOWN) != 0;
        if (!down) {
            flags |= QTextDocument::FindBackward;
        }
        const int lo = std::min(a, b);
        const int hi = std::max(a, b);
        const QTextCursor found = doc_->find(what, down ? lo : hi, flags);
        LONG at = -1;
        LONG end = -1;
        // The document searches on beyond the range, so a match that does not lie wholly within it
        // counts as none. Both ends then stay -1.
        if (!found.isNull() && found.selectionStart() >= lo && found.selectionEnd() <= hi) {
            at = found.selectionStart();
            end = found.selectionEnd();
        }
        if (match != nullptr) {
            *match = CHARRANGE{at, end};
        }
        return at;
    }

    LRESULT LineCount() { return static_cast<LRESULT>(std::max<size_t>(1, LinesOf(doc_).size())); }

    LRESULT LineIndex() {
        const std::vector<Line> lines = LinesOf(doc_);
        int line = static_cast<int>(static_cast<intptr_t>(wParam_));
        // A negative number asks for the line with the caret. A number past the last line answers
        // -1.
        if (line < 0) {
            line = LineOfChar(lines, edit_->textCursor().position());
        }
        return line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)].start : -1;
    }

    LRESULT LineLength() {
        const std::vector<Line> lines = LinesOf(doc_);
        int pos = static_cast<int>(static_cast<intptr_t>(wParam_));
        if (pos < 0) {
            pos = edit_->textCursor().position();
        }
        // The argument is a character position, not a line number. A position beyond the text has
        // no line and answers 0, and the test for no lines keeps the index below valid.
        if (lines.empty() || pos > TextLength(doc_)) {
            return 0;
        }
        return lines[static_cast<size_t>(LineOfChar(lines, pos))].length;
    }

    LRESULT LineFromChar() {
        const std::vector<Line> lines = LinesOf(doc_);
        int pos =
            static_cast<int>(msg_ == EM_LINEFROMCHAR ? static_cast<intptr_t>(wParam_) : lParam_);
        if (pos < 0) {
            pos = edit_->textCursor().selectionStart();
        }
        return LineOfChar(lines, std::min(pos, TextLength(doc_)));
    }

    LRESULT PositionOfChar() {
        auto* p = reinterpret_cast<POINTL*>(wParam_);
        if (p == nullptr) {
            return -1;
        }
        QTextCursor c(doc_);
        c.setPosition(std::clamp(static_cast<int>(lParam_), 0, TextLength(doc_)));
        const QRect r = edit_->cursorRect(c);
        // The caret's rectangle is relative to the viewport, while the message speaks of the
        // window's client area. The point is mapped to the widget before it is scaled to device
        // pixels; CharAtPosition goes the opposite way.
        const QPoint at = edit_->viewport()->mapTo(edit_, r.topLeft());
        p->x = at.x() * Scale();
        p->y = at.y() * Scale();
        return 0;
    }

    LRESULT CharAtPosition() {
        const auto* p = reinterpret_cast<const POINTL*>(lParam_);
        if (p == nullptr) {
            return 0;
        }
        const QPoint local =
            edit_->viewport()->mapFrom(edit_, QPoint(p->x / Scale(), p->y / Scale()));
        return edit_->cursorForPosition(local).position();
    }

    // Lines down (lParam) and average characters right (wParam).
    LRESULT ScrollLines() {
        const std::vector<Line> lines = LinesOf(doc_);
        ScrollToLine(edit_, lines, FirstVisibleLine(edit_, lines) + static_cast<int>(lParam_));
        if (wParam_ != 0) {
            QScrollBar* bar = edit_->horizontalScrollBar();
            // The count is signed, so a negative one scrolls left. The bar's value is in logical
            // pixels, as is the average character width, so no scaling is needed.
            bar->setValue(bar->value() + static_cast<int>(static_cast<intptr_t>(wParam_)) *
                                             edit_->fontMetrics().averageCharWidth());
        }
        return TRUE;
    }

    // A line or a page up or down; answers the lines moved.
    LRESULT Scroll() {
        const std::vector<Line> lines = LinesOf(doc_);
        const int first = FirstVisibleLine(edit_, lines);
        int target = first;
        int page = 1;
        for (size_t i = static_cast<size_t>(first); i < lines.size(); ++i) {
            if (lines[i].top + lines[i].height - lines[static_cast<size_t>(first)].top >
                edit_->viewport()->height()) {
                break;
            }
            page = std::max(1, static_cast<int>(i) - first + 1);
        }
        switch (wParam_) {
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
        ScrollToLine(edit_, lines, target);
        // Read back after scrolling, since the text may stop at its beginning or end before the
        // target. The low word carries the difference, so one line up is 0xFFFF there, and TRUE is
        // in the high word.
        const int moved = FirstVisibleLine(edit_, LinesOf(doc_)) - first;
        return MAKELRESULT(static_cast<WORD>(moved), TRUE);
    }

    LRESULT ScrollToCaret() {
        edit_->ensureCursorVisible();
        return 0;
    }

    LRESULT GetScrollPosition() {
        if (auto* p = reinterpret_cast<POINT*>(lParam_)) {
            p->x = edit_->horizontalScrollBar()->value() * Scale();
            p->y = edit_->verticalScrollBar()->value() * Scale();
        }
        return 1;
    }

    LRESULT SetScrollPosition() {
        if (const auto* p = reinterpret_cast<const POINT*>(lParam_)) {
            // Device pixels are divided down to the bars' logical ones, so an odd value loses its
            // half: 101 at scale 2 sets 50, and GetScrollPosition then answers 100.
            edit_->horizontalScrollBar()->setValue(p->x / Scale());
            edit_->verticalScrollBar()->setValue(p->y / Scale());
        }
        return 1;
    }

    LRESULT SetEventMask() {
        // The old mask is answered so that the sender can switch notifications off for a while and
        // put it back later.
        const DWORD previous = st_->eventMask;
        st_->eventMask = static_cast<DWORD>(lParam_);
        return static_cast<LRESULT>(previous);
    }

    LRESULT AskToResize() {
        RequestResize(hwnd_);
        return 0;
    }

    // A format change is no change of the text.
    LRESULT ChangeCharFormat() {
        // Checked before the record is read through its type and before the formatting mark is
        // set, so a refused record leaves the state untouched and answers 0.
        if (!ValidCharRecord(lParam_)) {
            return 0;
        }
        st_->formatting = true;
        SetCharFormat(*st_, edit_, wParam_, *reinterpret_cast<const CHARFORMATA*>(lParam_));
        st_->formatting = false;
        return 1;
    }

    LRESULT ChangeParaFormat() {
        if (!ValidParaRecord(lParam_)) {
            return 0;
        }
        // Holds back EN_CHANGE just as for character formats. It has to be cleared again
        // afterwards, or later typing would go unannounced.
        st_->formatting = true;
        SetParaFormat(*st_, edit_, *reinterpret_cast<const PARAFORMAT*>(lParam_));
        st_->formatting = false;
        return 1;
    }

    LRESULT FormatPage() {
        return FormatRange(*st_, edit_, wParam_ != 0, reinterpret_cast<FORMATRANGE*>(lParam_));
    }

    // wParam: the system's colour; answers the previous colour.
    LRESULT SetBackgroundColour() {
        // CLR_INVALID stands for the system's window colour and is no colour itself, so the actual
        // system colour is answered in its place.
        const COLORREF previous =
            st_->background != CLR_INVALID ? st_->background : GetSysColor(COLOR_WINDOW);
        SetBackground(*st_, edit_, wParam_ != 0 ? CLR_INVALID : static_cast<COLORREF>(lParam_));
        return static_cast<LRESULT>(previous);
    }

    LRESULT SetLineWrap() {
        SetWrap(*st_, edit_, lParam_);
        return TRUE;
    }

    LRESULT SetReadOnly() {
        edit_->setReadOnly(wParam_ != 0);
        if (WindowRecord* w = Find(hwnd_)) {
            // The window's style follows the widget, so code that reads ES_READONLY from the
            // window sees the present state and not the one at creation.
            w->style = wParam_ != 0 ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        }
        return TRUE;
    }

    // As far as the limit lets the text in.
    LRESULT Paste() {
        // False from the paste means that the limit kept text out, and the parent is told as it is
        // for typing.
        if (!PastePlain(*st_, edit_)) {
            NotifyFull();
        }
        return 0;
    }

    // The selection to the layer's clipboard with CR LF breaks; a cut of an
    // editable text removes it.
    LRESULT CopyOrCut() {
        const QString text = WinText(edit_->textCursor().selectedText(), true);
        // An empty selection leaves the clipboard as it was. On read-only text a cut does no more
        // than a copy.
        if (!text.isEmpty()) {
            SetClipboardText(Bytes(*st_, text));
            if (msg_ == WM_CUT && !edit_->isReadOnly()) {
                Replace(*st_, edit_, QString());
            }
        }
        return 0;
    }

    LRESULT Clear() {
        if (!edit_->isReadOnly()) {
            Replace(*st_, edit_, QString());
        }
        return 0;
    }

    // Initialised after the base class, so n_ is already set here. It is null if the widget is
    // gone, which Dispatch checks.
    QTextEdit* edit_ = EditOf(*n_);
    QTextDocument* doc_ = nullptr;
};

} // namespace
} // namespace rich

// The window procedure. Creation messages and messages without a native control or state leave
// early; the others run between raising and lowering depth. Both pointers are looked up again
// after each step that may run other code, since the window can be destroyed within its own
// message.
LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace rich;
    if (msg == WM_NCCREATE) {
        if (WindowRecord* w = Find(hwnd)) {
            // This message comes before WM_CREATE, so the entry is made here and CreateRichEdit
            // finds the bars in it.
            States()[hwnd].bars = TakeScrollBars(*w);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        return CreateRichEdit(hwnd);
    }
    Native* n = NativeOf(hwnd);
    RichState* st = StateOf(hwnd);
    if (n == nullptr || st == nullptr) {
        return WithoutNative(States(), hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        // The state goes first and st must not be used after it; the common handling needs only
        // the native record. Returning here also keeps the depth from being touched in an erased
        // entry.
        States().erase(hwnd);
        bool handled = false;
        return CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    }
    if (QTextEdit* edit = EditOf(*n)) {
        switch (LayoutUseOf(msg)) {
        case LayoutUse::changes:
            // A resize request after the change needs the layout at once:
            // the toolkit's own, of the changed paragraphs only, costs less.
            if ((st->eventMask & ENM_REQUESTRESIZE) == 0) {
                // Done before the message changes the text, so the toolkit does not lay out a text
                // that may be replaced again before it is painted.
                Unlay(*st, edit);
            }
            break;
        case LayoutUse::reads:
            // Done before the handler runs, so lines, positions and scroll values are those of the
            // present text.
            Materialize(*st, edit);
            break;
        case LayoutUse::none:
            break;
        }
    }
    // Raised before the common handling, which can already change the widget, for example when it
    // replays input. A message sent from within raises it further, so one with two nested messages
    // still notifies when the outermost ends.
    ++st->depth;
    bool handled = false;
    LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (msg == WM_SETFONT) {
        // The font is also the default character format, in points.
        handled = false;
    }
    if (!handled && (n = NativeOf(hwnd)) != nullptr && (st = StateOf(hwnd)) != nullptr) {
        r = RichMessage(hwnd, *n, *st, msg, wParam, lParam).Dispatch();
    }
    // A window destroyed meanwhile has no state left, so there is nothing to count down or
    // announce. Depth is 0 before the notifications go out, so messages the parent sends in reply
    // announce their own changes.
    if ((st = StateOf(hwnd)) != nullptr && --st->depth == 0) {
        SendNotifications(hwnd);
    }
    return r;
}

} // namespace winlayer::natives
