// "COMBOBOX": a combo box on the toolkit's combo box. The open list is the
// toolkit's own window with the toolkit's input. Notifications that a
// message causes (a replayed key or click, CB_SHOWDROPDOWN) are sent when
// its handling ends; those of the toolkit's own window (a pick in the open
// list, its closing) are posted and run inside the dispatch barrier, so a
// handler may free the combo box or throw. Owner-drawn items are drawn by
// the parent into pictures that the widget shows: the list's items when it
// opens (normal and selected), the edit field's item when the box paints.

#include "Natives_p.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace winlayer::natives {

namespace {

constexpr int kDataRole = Qt::UserRole;         // the item's data (ULONG_PTR)
// Kept beside the display text so that CB_GETLBTEXT, searches and sorting work on the program's
// own bytes, not on a conversion back from the toolkit's string.
constexpr int kBytesRole = Qt::UserRole + 1;    // the item's text as given
constexpr int kImageRole = Qt::UserRole + 2;    // an owner-drawn item's picture
constexpr int kSelImageRole = Qt::UserRole + 3; // ... when selected
constexpr int kHeightRole = Qt::UserRole + 4;   // a variable item's height

// One record per combo box window, made by CreateComboBox and erased at WM_NCDESTROY. A call that
// reaches the parent may destroy the window, so code must look the record up again by its handle
// after such a call instead of keeping the pointer.
struct ComboState {
    DWORD style = 0;
    int itemHeight = 16; // list items (owner-drawn fixed), layer pixels
    int editHeight = 16; // the edit field's item
    // Layer pixels, as CB_SETDROPPEDWIDTH gave them; 0 means that no width was asked for and the
    // box's own width counts.
    int droppedWidth = 0;
    bool dropped = false;
    // While this is above zero, Raise just queues. ComboProc counts nested messages here and sends
    // the queue when the outermost one ends.
    int depth = 0; // messages being handled
    // True while a posted flush is on its way; notifications raised meanwhile join the queue
    // instead of posting a second flush.
    bool flushPosted = false;
    std::vector<WORD> pending; // notifications to send
    // The edit field's text as the program gave it, while it shows unchanged.
    std::string setBytes;
    // EditBytes compares this with what the field shows now and returns setBytes while they are
    // equal. A null string means that no text was set yet.
    QString setShown;
    QImage editPicture;

    DWORD Kind() const { return style & 0x3; }
    bool Editable() const { return Kind() != CBS_DROPDOWNLIST; }
    bool OwnerDraw() const { return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable() const { return (style & CBS_OWNERDRAWVARIABLE) != 0; }
    // Without strings, the lParam of CB_ADDSTRING and CB_INSERTSTRING is the item's value and must
    // not be read as a pointer to text.
    bool HasStrings() const { return !OwnerDraw() || (style & CBS_HASSTRINGS) != 0; }
};

// Pointers to the elements of an unordered_map survive the insertion of others, so a ComboState
// pointer stays good until its own window's entry is erased.
std::unordered_map<HWND, ComboState>& States() {
    static std::unordered_map<HWND, ComboState> s;
    return s;
}

ComboState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it != States().end() ? &it->second : nullptr;
}

QComboBox* BoxOf(Native& n) {
    return qobject_cast<QComboBox*>(n.widget.data());
}

QComboBox* BoxOf(HWND hwnd) {
    Native* n = NativeOf(hwnd);
    return n != nullptr ? BoxOf(*n) : nullptr;
}

// Turns layer pixels into the widget's units, rounded up and at least 1. At scale 2, 15 pixels
// give (15 + 1) / 2 = 8, and 0 pixels give 1.
int Logical(int pixels) {
    const int s = Scale();
    return std::max(1, (pixels + s - 1) / s);
}

void SendPending(HWND hwnd);

// A notification: sent when the message being handled ends, or posted when
// the toolkit's own window caused it.
void Raise(HWND hwnd, WORD code) {
    ComboState* st = StateOf(hwnd);
    if (st == nullptr) {
        return;
    }
    st->pending.push_back(code);
    // Inside a message, ComboProc sends the queue at the end; with a flush posted, that flush
    // takes this code along. So an edit outside a message that raises CBN_EDITUPDATE and
    // CBN_EDITCHANGE posts once, and both go out in that order.
    if (st->depth > 0 || st->flushPosted) {
        return;
    }
    st->flushPosted = true;
    // The window may be gone when this runs, so the handle is captured, not the state, and looked
    // up again.
    PostWork(hwnd, [hwnd] {
        if (ComboState* s = StateOf(hwnd)) {
            // Cleared before sending, so that what a handler raises outside a message can post a
            // flush of its own.
            s->flushPosted = false;
            SendPending(hwnd);
        }
    });
}

void SendPending(HWND hwnd) {
    // State and window are looked up afresh on each round, because the handler of the notification
    // just sent may have destroyed the window; the loop then ends without touching either.
    for (;;) {
        ComboState* st = StateOf(hwnd);
        WindowRecord* w = Find(hwnd);
        if (st == nullptr || w == nullptr || st->pending.empty()) {
            return;
        }
        const WORD code = st->pending.front();
        // Taken off the queue before it is sent. A handler that sends this box a message gets a
        // nested SendPending when that message ends, which would otherwise send the same code
        // again.
        st->pending.erase(st->pending.begin());
        if (w->parent != nullptr) {
            SendNotification(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), code),
                             reinterpret_cast<LPARAM>(hwnd));
        }
    }
}

// Draws one item through the parent.
QImage Picture(HWND hwnd, int index, const RECT& rc, UINT state) {
    QComboBox* box = BoxOf(hwnd);
    Native* n = NativeOf(hwnd);
    if (box == nullptr || n == nullptr) {
        return QImage();
    }
    OwnerDrawItem item;
    item.ctlType = ODT_COMBOBOX;
    // An index of -1, the edit field with nothing chosen, goes to the parent as an itemID with all
    // bits set and with item data 0.
    item.itemID = static_cast<UINT>(index);
    item.action = ODA_DRAWENTIRE;
    item.state = state | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    item.rect = rc;
    item.data = index >= 0 && index < box->count()
                    ? static_cast<ULONG_PTR>(box->itemData(index, kDataRole).toULongLong())
                    : 0;
    item.font = n->font;
    const bool selected = (state & ODS_SELECTED) != 0;
    // The colours the parent starts from depend on ODS_SELECTED alone, so a handler that just
    // writes text already gets the highlight pair for a selected item.
    item.base = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    item.text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    return OwnerDrawnItem(hwnd, item);
}

int ItemHeight(const ComboState& st, QComboBox* box, int index) {
    if (st.Variable() && index >= 0 && index < box->count()) {
        // The role is absent until Measure or CB_SETITEMHEIGHT stores a height; such an item uses
        // the box's common height.
        const QVariant h = box->itemData(index, kHeightRole);
        if (h.isValid()) {
            return h.toInt();
        }
    }
    return st.itemHeight;
}

// The list's items as pictures, normal and selected, at the list's width.
void DrawListPictures(HWND hwnd) {
    ComboState* st = StateOf(hwnd);
    QComboBox* box = BoxOf(hwnd);
    if (st == nullptr || box == nullptr || !st->OwnerDraw()) {
        return;
    }
    // Both widths are compared in widget units and then scaled up. At scale 2, a box 100 wide with
    // a dropped width of 251 gives max(100, 126) * 2 = 252 pixels. A dropped width of 0 becomes 1,
    // so the box's width wins.
    const int width = std::max(box->width(), Logical(st->droppedWidth)) * Scale();
    for (int i = 0; i < box->count(); ++i) {
        const int h = ItemHeight(*st, box, i);
        const RECT rc(0, 0, width, h);
        // Each of these two calls sends the parent a drawing request. The pictures stay in local
        // variables until the box has been looked up again, and are then stored under the roles
        // that PictureDelegate reads.
        const QImage normal = Picture(hwnd, i, rc, 0);
        const QImage selected = Picture(hwnd, i, rc, ODS_SELECTED | ODS_FOCUS);
        // A handler may have changed or destroyed the box meanwhile.
        if ((box = BoxOf(hwnd)) == nullptr || (st = StateOf(hwnd)) == nullptr ||
            i >= box->count()) {
            return;
        }
        box->setItemData(i, normal, kImageRole);
        box->setItemData(i, selected, kSelImageRole);
    }
}

// The edit field's item, drawn when the box paints.
void DrawEditPicture(HWND hwnd) {
    ComboState* st = StateOf(hwnd);
    QComboBox* box = BoxOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || box == nullptr || w == nullptr || !st->OwnerDraw()) {
        return;
    }
    QStyleOptionComboBox option;
    // The option is filled in by hand since QComboBox's initStyleOption is protected. The field's
    // rectangle must come out as in ComboWidget::paintEvent, which places the picture there.
    option.initFrom(box);
    option.editable = false;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    const int s = Scale();
    // QRect::right() is the last column inside the rectangle, while RECT's right edge lies one
    // past it, hence the + 1 before scaling. At scale 2, a field from 2 with width 90 has right()
    // 91 and becomes 4 to 184.
    const RECT rc(field.left() * s, field.top() * s, (field.right() + 1) * s,
                  (field.bottom() + 1) * s);
    UINT state = ODS_COMBOBOXEDIT;
    // The field shows the selection while the box has the focus and the list is closed; with the
    // list open, the highlight belongs to the list.
    if (GetFocus() == hwnd && !st->dropped) {
        state |= ODS_SELECTED | ODS_FOCUS;
    }
    const QImage img = Picture(hwnd, box->currentIndex(), rc, state);
    // The parent has drawn in between, so both pointers are fetched again before the picture is
    // kept. The update makes the widget's paintEvent show it.
    if ((st = StateOf(hwnd)) != nullptr && (box = BoxOf(hwnd)) != nullptr) {
        st->editPicture = img;
        box->update();
    }
}

// Shows an owner-drawn item's picture, nothing else.
class PictureDelegate : public QStyledItemDelegate {
public:
    PictureDelegate(HWND hwnd, QObject* parent) : QStyledItemDelegate(parent), hwnd_(hwnd) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QVariant v = index.data(selected ? kSelImageRole : kImageRole);
        if (v.isValid()) {
            painter->drawImage(option.rect.topLeft(), v.value<QImage>());
        } else {
            // Pictures are made as the list opens, so an item added while it is open has none yet
            // and shows as plain background.
            painter->fillRect(option.rect, option.palette.base());
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ComboState* st = StateOf(hwnd_);
        QComboBox* box = BoxOf(hwnd_);
        if (st == nullptr || box == nullptr) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        // Heights are kept in layer pixels, the view lays out in widget units, so the height is
        // converted. This must agree with the height DrawListPictures gave the picture.
        return QSize(option.rect.width(), Logical(ItemHeight(*st, box, index.row())));
    }

private:
    HWND hwnd_;
};

// The widget behind the window. It turns the toolkit's opening and closing of the list into the
// dropped flag and the CBN_ notifications, and paints an owner-drawn box from the stored picture
// without asking the parent during the paint.
class ComboWidget : public QComboBox {
public:
    explicit ComboWidget(HWND hwnd) : hwnd_(hwnd) {}

    void showPopup() override {
        ComboState* st = StateOf(hwnd_);
        // A second request while the list is visible does nothing, so CBN_DROPDOWN is not
        // repeated. If the flag is set but the view is hidden, the opening goes ahead.
        if (st == nullptr || (st->dropped && view()->isVisible())) {
            return;
        }
        // Set before the notification is raised and the items are drawn, so that a handler asking
        // CB_GETDROPPEDSTATE is told that the list is open.
        st->dropped = true;
        Raise(hwnd_, CBN_DROPDOWN);
        // The delegate just shows stored pictures, so they must exist before the toolkit lays out
        // and paints the list.
        DrawListPictures(hwnd_);
        if ((st = StateOf(hwnd_)) == nullptr) {
            return;
        }
        if (st->droppedWidth > 0) {
            view()->setMinimumWidth(Logical(st->droppedWidth));
        }
        QComboBox::showPopup();
    }

    void hidePopup() override {
        QComboBox::hidePopup();
        ComboState* st = StateOf(hwnd_);
        // The toolkit may call hidePopup with no list open. The flag makes CBN_CLOSEUP go out once
        // for an opening, and clearing it first lets a handler see the list as closed.
        if (st != nullptr && st->dropped) {
            st->dropped = false;
            Raise(hwnd_, CBN_CLOSEUP);
        }
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        ComboState* st = StateOf(hwnd_);
        if (st == nullptr || !st->OwnerDraw()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are emptied so that the style draws the frame and arrow alone and nothing
        // shows under the parent's picture.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (!st->editPicture.isNull()) {
            const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, this);
            painter.drawImage(field.topLeft(), st->editPicture);
        }
    }

private:
    HWND hwnd_;
};

QString ItemText(QComboBox* box, int index) {
    return box->itemText(index);
}

// Returns an empty string when the index is out of range or the item carries no bytes.
std::string BytesOf(QComboBox* box, int index) {
    const QByteArray b = box->itemData(index, kBytesRole).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

LRESULT CopyBytes(const std::string& s, char* buffer) {
    if (buffer == nullptr) {
        return CB_ERR;
    }
    // Copies the terminating zero too, so the buffer must hold one byte more than the length
    // CB_GETLBTEXTLEN reports: for "abc" that is 3, and 4 bytes are written.
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

int FindItem(QComboBox* box, int after, const char* text, bool exact) {
    if (text == nullptr) {
        return static_cast<int>(CB_ERR);
    }
    const int count = box->count();
    const size_t length = std::strlen(text);
    // The search begins after the given item, wraps round and tries that item last. With 5 items
    // and after = 3 the order is 4, 0, 1, 2, 3; with -1, or with the last index 4, it starts at 0.
    // An empty box skips the loop, so the modulo does not divide by zero.
    const int start = after < 0 || after >= count ? 0 : after + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        const std::string item = BytesOf(box, i);
        // Both comparisons ignore case. The prefix form compares as many bytes as the text has, so
        // an empty text matches the first item tried.
        const bool match = exact ? strcasecmp(item.c_str(), text) == 0
                                 : strncasecmp(item.c_str(), text, length) == 0;
        if (match) {
            return i;
        }
    }
    return static_cast<int>(CB_ERR);
}

void Measure(HWND hwnd, int index) {
    ComboState* st = StateOf(hwnd);
    QComboBox* box = BoxOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || box == nullptr || w == nullptr || w->parent == nullptr ||
        !st->Variable() || index < 0 || index >= box->count()) {
        return;
    }
    // The request starts out with the box's common height, which therefore stands if the parent
    // leaves the structure as it is.
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                          static_cast<UINT>(w->id),
                          static_cast<UINT>(index),
                          static_cast<UINT>(ClientWidth(*w)),
                          static_cast<UINT>(st->itemHeight),
                          static_cast<ULONG_PTR>(box->itemData(index, kDataRole).toULongLong())};
    SendNotification(w->parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if ((box = BoxOf(hwnd)) != nullptr && index < box->count()) {
        // A height of 0 is raised to 1, so that the item keeps a row and Picture a rectangle that
        // is not empty.
        box->setItemData(index, std::max(1, static_cast<int>(mis.itemHeight)), kHeightRole);
    }
}

// The fixed heights, asked once: the edit field's (item -1) and the list's.
void MeasureFixed(HWND hwnd) {
    ComboState* st = StateOf(hwnd);
    WindowRecord* w = Find(hwnd);
    if (st == nullptr || w == nullptr || w->parent == nullptr || !st->OwnerDraw()) {
        return;
    }
    // A variable box asks for each item as it is added.
    std::vector<UINT> items{static_cast<UINT>(-1)};
    if (!st->Variable()) {
        items.push_back(0);
    }
    // Item -1 fills editHeight and item 0 fills itemHeight. In a variable box just -1 is asked,
    // and itemHeight keeps its default as the starting value for Measure.
    for (const UINT item : items) {
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                              static_cast<UINT>(w->id),
                              item,
                              static_cast<UINT>(ClientWidth(*w)),
                              static_cast<UINT>(item == 0 ? st->itemHeight : st->editHeight),
                              0};
        SendNotification(w->parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        if ((st = StateOf(hwnd)) == nullptr) {
            return;
        }
        (item == 0 ? st->itemHeight : st->editHeight) =
            std::max(1, static_cast<int>(mis.itemHeight));
    }
}

LRESULT Insert(HWND hwnd, ComboState& st, QComboBox* box, int at, LPARAM lParam) {
    // In an owner-drawn box without strings lParam is a value, so the text stays empty and lParam
    // is stored as item data further down.
    const char* text = st.HasStrings() ? reinterpret_cast<const char*>(lParam) : "";
    if (text == nullptr) {
        text = "";
    }
    const int count = box->count();
    if (at < 0 || at > count) {
        at = count;
    }
    // A sorted box ignores the position asked for. Items that compare equal are passed over, so a
    // duplicate lands after the existing one: "Pear" put into "apple", "pear" goes to index 2.
    if ((st.style & CBS_SORT) != 0) {
        at = 0;
        while (at < count && strcasecmp(BytesOf(box, at).c_str(), text) <= 0) {
            ++at;
        }
    }
    {
        // The toolkit chooses the first item put into an empty box; the
        // window chooses nothing.
        QSignalBlocker block(box);
        const int current = box->currentIndex();
        // When the toolkit chooses the new item it also writes its text into the edit field, so
        // what the user had typed is saved here and put back below.
        const QString edited = box->lineEdit() != nullptr ? box->lineEdit()->text() : QString();
        box->insertItem(at, TextOf(text));
        if (current < 0) {
            box->setCurrentIndex(-1);
            if (box->lineEdit() != nullptr) {
                // Blocking the box does not block its line edit, which is an object with signals
                // of its own.
                QSignalBlocker blockEdit(box->lineEdit());
                box->lineEdit()->setText(edited);
            }
        }
        box->setItemData(at, QByteArray(text), kBytesRole);
        box->setItemData(
            at,
            QVariant::fromValue<qulonglong>(st.HasStrings() ? 0 : static_cast<qulonglong>(lParam)),
            kDataRole);
    }
    // Comes last because the parent is handed the item's data, which must be stored by then. The
    // parent may also destroy the window here, so after this call the code uses just the handle
    // and the index, not st or box.
    Measure(hwnd, at);
    InvalidateRect(hwnd, nullptr, FALSE);
    return at;
}

// The edit field's text as bytes: the program's or an item's own bytes
// while the field shows them unchanged.
std::string EditBytes(ComboState& st, QComboBox* box) {
    // Three sources are tried in turn: the bytes set by WM_SETTEXT, the chosen item's bytes, and
    // last the typed text as UTF-8. The first two return exactly what the program supplied, even
    // where the conversion to the toolkit's string and back would change it.
    const int at = box->currentIndex();
    if (!st.Editable() || box->lineEdit() == nullptr) {
        return at >= 0 ? BytesOf(box, at) : std::string();
    }
    const QString shown = box->lineEdit()->text();
    if (!st.setShown.isNull() && shown == st.setShown) {
        return st.setBytes;
    }
    if (at >= 0 && shown == ItemText(box, at)) {
        return BytesOf(box, at);
    }
    return Utf8Of(shown);
}

// Lives for one message: ComboProc builds it on the stack and calls Dispatch once. Its pointers
// are good at that moment, so a method that reaches the parent must not rely on them afterwards.
class ComboMessage : NativeMessage<ComboState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        if (box_ == nullptr) {
            return Default();
        }
        switch (msg_) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            return ReplayKeyMessage();
        case WM_GETDLGCODE:
            return DialogCode();
        case WM_PAINT:
            return Paint();
        case WM_SETTEXT:
            return SetText();
        case WM_GETTEXT:
            return GetText();
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(EditBytes(*st_, box_).size());
        case WM_CUT:
        case WM_COPY:
        case WM_CLEAR:
        case WM_PASTE:
            return ClipboardCommand();
        case CB_ADDSTRING:
            return Insert(hwnd_, *st_, box_, box_->count(), lParam_);
        case CB_INSERTSTRING:
            return InsertString();
        case CB_DELETESTRING:
            return DeleteString();
        case CB_RESETCONTENT:
            return ResetContent();
        case CB_GETCOUNT:
            return box_->count();
        case CB_GETCURSEL:
            // The toolkit's "nothing chosen" is -1, the same value as CB_ERR, so it needs no
            // translation.
            return box_->currentIndex();
        case CB_SETCURSEL:
            return SetCurrentSelection();
        case CB_SELECTSTRING:
            return SelectString();
        case CB_GETLBTEXT:
            return GetItemText();
        case CB_GETLBTEXTLEN:
            return GetItemTextLength();
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return FindString();
        case CB_SETITEMDATA:
            return SetItemData();
        case CB_GETITEMDATA:
            return GetItemData();
        case CB_SHOWDROPDOWN:
            return ShowDropDown();
        case CB_GETDROPPEDSTATE:
            return st_->dropped ? TRUE : FALSE;
        case CB_SETITEMHEIGHT:
            return SetItemHeight();
        case CB_GETITEMHEIGHT:
            return GetItemHeight();
        case CB_LIMITTEXT:
            return LimitText();
        case CB_GETEDITSEL:
            return GetEditSelection();
        case CB_SETEDITSEL:
            return SetEditSelection();
        case CB_SETDROPPEDWIDTH:
            return SetDroppedWidth();
        case CB_GETDROPPEDWIDTH:
            return DroppedWidth();
        case CB_GETTOPINDEX:
            return 0;
        case CB_SETEXTENDEDUI:
        case CB_SETTOPINDEX:
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return FALSE;
        default:
            return OtherMessage(*n_, hwnd_, msg_, wParam_, lParam_, "COMBOBOX",
                                msg_ >= CB_GETEDITSEL && msg_ <= 0x0164);
        }
    }

private:
    // The item the message names (wParam).
    int Index() const { return static_cast<int>(static_cast<intptr_t>(wParam_)); }
    // Checks the range for messages that name an existing item; it is false for -1 and for any
    // index into an empty box.
    bool Valid() const { return Index() >= 0 && Index() < box_->count(); }

    // The edit field is this window's own: it takes a selection as the edit
    // class does.
    LRESULT DialogCode() {
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (st_->Editable() ? DLGC_HASSETSEL : 0);
    }

    LRESULT Paint() {
        PAINTSTRUCT ps;
        // The empty begin and end pair marks the window as painted, without which WM_PAINT would
        // keep coming. The visible drawing is the widget's; DrawEditPicture just renews the
        // picture and returns at once unless the box is owner-drawn.
        BeginPaint(hwnd_, &ps);
        EndPaint(hwnd_, &ps);
        DrawEditPicture(hwnd_);
        return 0;
    }

    // The edit field's text; a box without one chooses the item of that
    // text.
    LRESULT SetText() {
        const char* text = reinterpret_cast<const char*>(lParam_);
        if (st_->Editable() && box_->lineEdit() != nullptr) {
            QSignalBlocker block(box_->lineEdit());
            st_->setBytes = text != nullptr ? text : "";
            st_->setShown = TextOf(text);
            box_->lineEdit()->setText(st_->setShown);
            return TRUE;
        }
        const int found = FindItem(box_, -1, text != nullptr ? text : "", true);
        if (found < 0) {
            return CB_ERR;
        }
        QSignalBlocker block(box_);
        box_->setCurrentIndex(found);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return TRUE;
    }

    LRESULT GetText() {
        auto* out = reinterpret_cast<char*>(lParam_);
        // A buffer size of 0 is turned away here because the subtraction below would wrap round to
        // a huge count.
        if (out == nullptr || wParam_ == 0) {
            return 0;
        }
        const std::string bytes = EditBytes(*st_, box_);
        // wParam counts the terminating zero. With a size of 4, "hello" is cut to "hel" plus the
        // zero, and 3 is returned.
        const size_t copied = std::min(bytes.size(), static_cast<size_t>(wParam_) - 1);
        std::memcpy(out, bytes.data(), copied);
        out[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }

    // The edit field's clipboard commands, on the layer's clipboard.
    LRESULT ClipboardCommand() {
        QLineEdit* edit = box_->lineEdit();
        if (edit == nullptr) {
            return 0;
        }
        // Cut, copy and clear need a selection and otherwise do nothing. Cut is the copy followed
        // by the deletion; the two inner tests leave out the half that WM_CLEAR or WM_COPY lacks.
        if (msg_ != WM_PASTE && edit->hasSelectedText()) {
            if (msg_ != WM_CLEAR) {
                SetClipboardText(Utf8Of(edit->selectedText()));
            }
            if (msg_ != WM_COPY) {
                edit->del();
            }
        } else if (msg_ == WM_PASTE) {
            edit->insert(TextOf(GetClipboardText().c_str()));
        }
        return 0;
    }

    LRESULT InsertString() {
        // An index equal to the count appends, and a negative one is let through because Insert
        // turns it into an append too.
        return Index() > box_->count() ? CB_ERR : Insert(hwnd_, *st_, box_, Index(), lParam_);
    }

    // Deleting the chosen item leaves none chosen.
    LRESULT DeleteString() {
        if (!Valid()) {
            return CB_ERR;
        }
        {
            QSignalBlocker block(box_);
            // Must be read before the removal, after which the toolkit has already moved its
            // choice to a neighbouring item.
            const bool chosen = Index() == box_->currentIndex();
            box_->removeItem(Index());
            if (chosen) {
                box_->setCurrentIndex(-1);
            }
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return box_->count();
    }

    LRESULT ResetContent() {
        QSignalBlocker block(box_);
        box_->clear();
        if (box_->lineEdit() != nullptr) {
            QSignalBlocker blockEdit(box_->lineEdit());
            box_->lineEdit()->clear();
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return CB_OKAY;
    }

    // The program's choice is silent; an index out of range chooses none.
    LRESULT SetCurrentSelection() {
        QSignalBlocker block(box_);
        if (!Valid()) {
            box_->setCurrentIndex(-1);
            if (box_->lineEdit() != nullptr) {
                QSignalBlocker blockEdit(box_->lineEdit());
                box_->lineEdit()->clear();
            }
            InvalidateRect(hwnd_, nullptr, FALSE);
            return CB_ERR;
        }
        box_->setCurrentIndex(Index());
        InvalidateRect(hwnd_, nullptr, FALSE);
        return Index();
    }

    LRESULT SelectString() {
        // The search starts after the item in wParam and matches a prefix. If nothing matches, the
        // current choice stays and CB_ERR is returned.
        const int found = FindItem(box_, Index(), reinterpret_cast<const char*>(lParam_), false);
        if (found >= 0) {
            QSignalBlocker block(box_);
            box_->setCurrentIndex(found);
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return found;
    }

    LRESULT GetItemText() {
        if (!Valid()) {
            return CB_ERR;
        }
        return CopyBytes(BytesOf(box_, Index()), reinterpret_cast<char*>(lParam_));
    }

    LRESULT GetItemTextLength() {
        return Valid() ? static_cast<LRESULT>(BytesOf(box_, Index()).size()) : CB_ERR;
    }

    LRESULT FindString() {
        return FindItem(box_, Index(), reinterpret_cast<const char*>(lParam_),
                        msg_ == CB_FINDSTRINGEXACT);
    }

    LRESULT SetItemData() {
        if (!Valid()) {
            return CB_ERR;
        }
        // For a box without strings this is the slot that Insert filled with lParam, so the
        // message replaces the item's value itself.
        box_->setItemData(
            Index(), QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam_)), kDataRole);
        return TRUE;
    }

    LRESULT GetItemData() {
        if (!Valid()) {
            return CB_ERR;
        }
        return static_cast<LRESULT>(box_->itemData(Index(), kDataRole).toULongLong());
    }

    LRESULT ShowDropDown() {
        // Both calls run ComboWidget's overrides. The notifications they raise wait in the queue,
        // since this message is still being handled, and go out before ComboProc returns.
        if (wParam_ != 0) {
            box_->showPopup();
        } else {
            box_->hidePopup();
        }
        return TRUE;
    }

    // -1 names the edit field; a variable box keeps a height per item.
    LRESULT SetItemHeight() {
        const int h = static_cast<int>(lParam_);
        if (h <= 0 || h > 255) {
            return CB_ERR;
        }
        if (Index() == -1) {
            st_->editHeight = h;
        } else if (st_->Variable() && Index() < box_->count()) {
            box_->setItemData(Index(), h, kHeightRole);
        } else {
            // A fixed box has one height for its items, whatever index is given. In a variable
            // box, an index past the last item gets here and changes the height that unmeasured
            // items use.
            st_->itemHeight = h;
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return CB_OKAY;
    }

    LRESULT GetItemHeight() {
        if (Index() == -1) {
            return st_->editHeight;
        }
        return ItemHeight(*st_, box_, Index());
    }

    LRESULT LimitText() {
        if (box_->lineEdit() != nullptr) {
            // 0 asks for the largest limit, and larger values are cut to it: 100000 becomes 32767.
            // A box without an edit field ignores the limit but still answers TRUE.
            box_->lineEdit()->setMaxLength(
                wParam_ == 0 ? 32767 : static_cast<int>(std::min<WPARAM>(wParam_, 32767)));
        }
        return TRUE;
    }

    LRESULT GetEditSelection() {
        QLineEdit* edit = box_->lineEdit();
        int start = 0;
        int end = 0;
        if (edit != nullptr) {
            // With nothing selected, both ends are the cursor's position. With "ell" selected in
            // "hello" they are 1 and 4, and the result packs them as 0x00040001.
            start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        }
        if (wParam_ != 0) {
            *reinterpret_cast<DWORD*>(wParam_) = static_cast<DWORD>(start);
        }
        if (lParam_ != 0) {
            *reinterpret_cast<DWORD*>(lParam_) = static_cast<DWORD>(end);
        }
        return MAKELRESULT(start, end);
    }

    LRESULT SetEditSelection() {
        QLineEdit* edit = box_->lineEdit();
        if (edit == nullptr) {
            return CB_ERR;
        }
        const int length = static_cast<int>(edit->text().size());
        // The halves are read as signed so that -1 keeps its meaning: as the start it removes the
        // selection, as the end it means the end of the text. For "hello", 1 and -1 give a = 1, b
        // = 5, so four characters are selected.
        const auto from = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam_)));
        const auto to = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam_)));
        if (from < 0) {
            edit->deselect();
        } else {
            const int a = std::min<int>(from, length);
            const int b = to < 0 ? length : std::min<int>(to, length);
            edit->setSelection(a, b - a);
        }
        return TRUE;
    }

    LRESULT SetDroppedWidth() {
        // Takes effect the next time the list opens, when showPopup and DrawListPictures read it.
        st_->droppedWidth = Index();
        return Index();
    }

    LRESULT DroppedWidth() {
        return std::max(st_->droppedWidth, static_cast<int>(box_->width() * Scale()));
    }

    QComboBox* box_ = BoxOf(*n_);
};

// WM_NCCREATE: the bars a combo box is made with are its open list's, which
// the toolkit's list shows as it needs them; the box itself keeps no band
// for them, so that its widget covers the whole window.
LRESULT PrepareComboBox(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (WindowRecord* w = Find(hwnd)) {
        TakeScrollBars(*w);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CreateComboBox(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return -1;
    }
    ComboState& st = States()[hwnd];
    st.style = w->style;
    if (st.Kind() == CBS_SIMPLE) {
        // Changes the state's copy of the style, not the window's own. The kind goes from
        // CBS_SIMPLE to CBS_DROPDOWN, so the box stays editable.
        st.style = (st.style & ~DWORD{0x3}) | CBS_DROPDOWN; // shown as a drop-down
    }
    auto* box = new ComboWidget(hwnd);
    box->setAttribute(Qt::WA_DontCreateNativeAncestors);
    box->setAcceptDrops(false);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setEditable(st.Editable());
    // Without this, pressing Enter in the edit field would add the typed text to the list as a new
    // item.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFrame(false);
    if (box->lineEdit() != nullptr) {
        box->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
        box->lineEdit()->setAcceptDrops(false);
        // An editable toolkit box completes what the user types by default; that would put text
        // into the field that was not typed.
        box->setCompleter(nullptr);
    }
    if (st.OwnerDraw()) {
        // The box is the delegate's parent and deletes it, because setItemDelegate does not take
        // ownership.
        box->setItemDelegate(new PictureDelegate(hwnd, box));
    }
    ApplySystemLook(box);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so a
    // selection made by the program sends no CBN_SELCHANGE.
    QObject::connect(box, qOverload<int>(&QComboBox::activated), [hwnd](int) {
        Raise(hwnd, CBN_SELCHANGE);
        InvalidateRect(hwnd, nullptr, FALSE);
    });
    if (box->lineEdit() != nullptr) {
        // textEdited, unlike textChanged, is not emitted for setText, so text set by the program
        // is not reported as an edit.
        QObject::connect(box->lineEdit(), &QLineEdit::textEdited, [hwnd](const QString&) {
            Raise(hwnd, CBN_EDITUPDATE);
            Raise(hwnd, CBN_EDITCHANGE);
        });
    }
    Native& n = Adopt(hwnd, box);
    n.edit = st.Editable();
    // Asks the parent, so it comes after the state and the widget are in place: a handler may
    // already send messages to this box.
    MeasureFixed(hwnd);
    return 0;
}

} // namespace

LRESULT ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        return PrepareComboBox(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        return CreateComboBox(hwnd);
    }
    Native* n = NativeOf(hwnd);
    ComboState* st = StateOf(hwnd);
    if (msg == WM_NCDESTROY) {
        // Erased before the common handling of this message, so nothing that runs later for this
        // handle finds the state. The local pointer would dangle and is cleared with it.
        States().erase(hwnd);
        st = nullptr;
    }
    if (n == nullptr || st == nullptr) {
        if (n != nullptr) {
            bool handled = false;
            return CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // Raised before any handling, so what this message causes is queued. A message sent from
    // inside it counts up to 2 and back to 1, and the queue waits for the outer one.
    ++st->depth;
    bool handled = false;
    LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    // The common handling may have destroyed the window, so both pointers are fetched again before
    // the message object is built on them.
    if (!handled && (n = NativeOf(hwnd)) != nullptr && (st = StateOf(hwnd)) != nullptr) {
        r = ComboMessage(hwnd, *n, *st, msg, wParam, lParam).Dispatch();
    }
    // The owner-drawn field's picture depends on focus and enabled state, so it has to be drawn
    // again when either changes.
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_ENABLE) {
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    // If the window was destroyed during the message, its state and the queued notifications are
    // gone and nothing is sent.
    if ((st = StateOf(hwnd)) != nullptr && --st->depth == 0) {
        SendPending(hwnd);
    }
    return r;
}

} // namespace winlayer::natives
