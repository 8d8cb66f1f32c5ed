// The toolkit side of menus: a window's menu band shows the toolkit's menu
// bar (never the desktop's global menu), its menus are built from the items
// when they open, and pop-up menus run the toolkit's menu in a nested loop
// marked on the layer's loop stack.
//
// The band takes no input of the toolkit's own: DefWindowProc replays the
// layer's non-client mouse messages on HTMENU to the bar, holding the
// layer's capture from the press until the release or until the bar opens
// a menu (the toolkit's pop-up then takes the pointer). SC_KEYMENU opens a
// menu from the keyboard. A chosen item and a hovered item's hint are
// posted to the layer's queue (Menus.cpp).

#include "Gdi_p.h"
#include "ImgList.h"
#include "MenuService.h"
#include "Menus_p.h"
#include "Natives_p.h"

#include <QActionGroup>
#include <QApplication>
#include <QBitmap>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

using namespace winlayer;
using namespace menus_internal;

namespace {

struct Band {
    HMENU menu = nullptr;
    QPointer<QMenuBar> bar;
    bool tracking = false; // the press went to the bar; the layer's capture is held
    bool dirty = false;    // to be rebuilt once no menu is open
};

struct BandTable {
    std::unordered_map<HWND, Band> bands;
    // The toolkit's actions and menus of each item (by command).
    std::unordered_map<WORD, std::vector<QPointer<QAction>>> actions;
    std::unordered_map<WORD, std::vector<QPointer<QMenu>>> menus; // showing the item's items
    HHOOK hook = nullptr;
    bool listening = false;
    int filling = 0;
};

BandTable& B() {
    static BandTable t;
    return t;
}

int Scale() {
    return natives::Scale();
}

template <class T> void Prune(std::vector<QPointer<T>>& list) {
    std::erase_if(list, [](const QPointer<T>& p) { return p.isNull(); });
}

QString ActionText(TMenuItem* item) {
    QString text = natives::TextOf(item->GetCaption().c_str());
    const AnsiString keys = ShortCutToText(item->GetShortCut());
    if (!keys.IsEmpty()) {
        text += QLatin1Char('\t') + QString::fromLatin1(keys.c_str());
    }
    return text;
}

// The item's picture from its menu's image list, its transparent pixels
// left out; none without a list or for an index outside it.
QIcon IconOf(TMenuItem* item) {
    TMenu* menu = item->GetParentMenu();
    TCustomImageList* images = menu != nullptr ? menu->GetImages() : nullptr;
    const int index = item->GetImageIndex();
    if (images == nullptr || index < 0 || index >= images->GetCount()) {
        return QIcon();
    }
    const int w = images->GetWidth();
    const int h = images->GetHeight();
    constexpr COLORREF kKey = RGB(255, 0, 255);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all(0, 0, w, h);
    HBRUSH key = CreateSolidBrush(kKey);
    FillRect(dc, &all, key);
    DeleteObject(key);
    ImageList_Draw(images->GetHandle(), index, dc, 0, 0, ILD_TRANSPARENT);
    SelectObject(dc, old);
    QIcon icon;
    if (const gdi::BitmapObj* b = gdi::LookupBitmap(bitmap); b != nullptr && !b->img.isNull()) {
        const QImage img = b->img.convertToFormat(QImage::Format_RGB32);
        QPixmap pixmap = QPixmap::fromImage(img);
        pixmap.setMask(QBitmap::fromImage(img.createMaskFromColor(
            qRgb(GetRValue(kKey), GetGValue(kKey), GetBValue(kKey)), Qt::MaskInColor)));
        icon = QIcon(pixmap);
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    return icon;
}

void Apply(QAction* a, TMenuItem* item) {
    a->setSeparator(item->IsLine());
    if (item->IsLine()) {
        return;
    }
    a->setText(ActionText(item));
    a->setEnabled(item->GetEnabled());
    a->setCheckable(item->GetChecked() || item->GetRadioItem());
    a->setChecked(item->GetChecked());
    QFont font = a->font();
    font.setBold(item->GetDefault());
    a->setFont(font);
    a->setIcon(IconOf(item));
}

void Fill(QMenu* menu, TMenuItem* parent, bool band);

// A menu opens: its parent's OnClick may rebuild the items, their actions
// update, then the menu shows what the items are now.
void Open(QMenu* menu, WORD command, bool band) {
    TMenuItem* item = ItemOfCommand(command);
    if (item == nullptr) {
        menu->clear();
        return;
    }
    Barrier([item] { Opening(item); });
    if (TMenuItem* now = ItemOfCommand(command)) {
        Fill(menu, now, band);
    } else {
        menu->clear();
    }
}

QAction* MakeAction(TMenuItem* item, QMenu* owner, bool band) {
    const WORD command = item->GetCommand();
    QAction* a = nullptr;
    bool hasItems = false;
    for (int i = 0; i < item->GetCount(); ++i) {
        hasItems = hasItems || item->Items(i)->GetVisible();
    }
    if (hasItems) {
        auto* sub = new QMenu(owner);
        sub->setObjectName(QStringLiteral("qv-submenu"));
        sub->setProperty("qv-band", band);
        QObject::connect(sub, &QMenu::aboutToShow, sub,
                         [sub, command, band] { Open(sub, command, band); });
        Prune(B().menus[command]);
        B().menus[command].push_back(sub);
        a = sub->menuAction();
    } else {
        a = new QAction(owner);
        if (band) {
            QObject::connect(a, &QAction::triggered, a,
                             [command] { PostCommand(ItemOfCommand(command)); });
        }
    }
    a->setData(static_cast<int>(command));
    QObject::connect(a, &QAction::hovered, a, [command] { PostHint(ItemOfCommand(command)); });
    Apply(a, item);
    Prune(B().actions[command]);
    B().actions[command].push_back(a);
    return a;
}

void Fill(QMenu* menu, TMenuItem* parent, bool band) {
    ++B().filling;
    menu->clear();
    for (QMenu* old :
         menu->findChildren<QMenu*>(QStringLiteral("qv-submenu"), Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    for (QActionGroup* old : menu->findChildren<QActionGroup*>(QStringLiteral("qv-group"),
                                                               Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    // Radio items of one group show as the desktop's radio buttons.
    std::unordered_map<int, QActionGroup*> groups;
    for (int i = 0; i < parent->GetCount(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->GetVisible()) {
            continue;
        }
        QAction* a = MakeAction(item, menu, band);
        if (item->GetRadioItem() && !item->IsLine()) {
            QActionGroup*& group = groups[item->GetGroupIndex()];
            if (group == nullptr) {
                group = new QActionGroup(menu);
                group->setObjectName(QStringLiteral("qv-group"));
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            group->addAction(a);
        }
        menu->addAction(a);
    }
    --B().filling;
}

void BuildBar(Band& band);

// A bar whose own menu is open is rebuilt when the menu has closed.
void RequestBuild(Band& band) {
    if (QApplication::activePopupWidget() == nullptr) {
        band.dirty = false;
        BuildBar(band);
    } else {
        band.dirty = true;
    }
}

void BuildDirtyBars() {
    if (QApplication::activePopupWidget() != nullptr) {
        return;
    }
    for (auto& [hwnd, band] : B().bands) {
        if (band.dirty) {
            band.dirty = false;
            BuildBar(band);
        }
    }
}

void Watch(QMenu* menu) {
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] {
        PostHint(nullptr);
        QMetaObject::invokeMethod(
            qApp, [] { BuildDirtyBars(); }, Qt::QueuedConnection);
    });
}

// The bar's top items: a menu for each item with visible items, a command
// for each other one.
void BuildBar(Band& band) {
    QMenuBar* bar = band.bar;
    TMenu* menu = MenuOfHandle(band.menu);
    if (bar == nullptr) {
        return;
    }
    ++B().filling;
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
    }
    for (QObject* child : bar->children()) {
        if (child->objectName() == QStringLiteral("qv-top")) {
            child->deleteLater();
        }
    }
    --B().filling;
    if (menu == nullptr) {
        return;
    }
    TMenuItem* root = menu->GetItems();
    for (int i = 0; i < root->GetCount(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->GetVisible()) {
            continue;
        }
        const WORD command = item->GetCommand();
        bool hasItems = false;
        for (int k = 0; k < item->GetCount(); ++k) {
            hasItems = hasItems || item->Items(k)->GetVisible();
        }
        QAction* a = nullptr;
        if (hasItems) {
            auto* sub = new QMenu(bar);
            sub->setObjectName(QStringLiteral("qv-top"));
            Watch(sub);
            // An opening menu shows its own hint until an item is hovered.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, command] {
                PostHint(ItemOfCommand(command));
                Open(sub, command, true);
            });
            Fill(sub, item, true);
            Prune(B().menus[command]);
            B().menus[command].push_back(sub);
            a = sub->menuAction();
        } else {
            a = new QAction(bar);
            a->setObjectName(QStringLiteral("qv-top"));
            QObject::connect(a, &QAction::triggered, a,
                             [command] { PostCommand(ItemOfCommand(command)); });
            QObject::connect(a, &QAction::hovered, a,
                             [command] { PostHint(ItemOfCommand(command)); });
        }
        a->setData(static_cast<int>(command));
        Apply(a, item);
        Prune(B().actions[command]);
        B().actions[command].push_back(a);
        bar->addAction(a);
    }
}

RECT BandOnScreen(HWND hwnd) {
    const WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return RECT();
    }
    const RECT band = MenuBandRect(*w);
    const POINT o = WindowScreenOrigin(*w);
    return RECT(o.x + band.Left, o.y + band.Top, o.x + band.Right, o.y + band.Bottom);
}

void SendMouse(QMenuBar* bar, QEvent::Type type, HWND hwnd, POINT screen) {
    const RECT band = BandOnScreen(hwnd);
    const int s = Scale();
    const QPointF local((screen.x - band.Left) / s, (screen.y - band.Top) / s);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton)
        : type == QEvent::MouseMove && (GetKeyState(VK_LBUTTON) & 0x8000) != 0
            ? Qt::MouseButtons(Qt::LeftButton)
            : Qt::MouseButtons();
    QMouseEvent e(type, local, bar->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &e);
}

LRESULT BandHook(int code, WPARAM wParam, LPARAM lParam);

// The mouse hook watches while a band tracks a press.
void UpdateHook() {
    const bool needed = std::any_of(B().bands.begin(), B().bands.end(),
                                    [](const auto& b) { return b.second.tracking; });
    if (needed && B().hook == nullptr) {
        B().hook = SetWindowsHookExA(WH_MOUSE, BandHook, nullptr, 0);
    } else if (!needed && B().hook != nullptr) {
        UnhookWindowsHookEx(B().hook);
        B().hook = nullptr;
    }
}

void StopTracking(HWND hwnd) {
    auto it = B().bands.find(hwnd);
    if (it != B().bands.end() && it->second.tracking) {
        it->second.tracking = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
    }
    UpdateHook();
}

// While the press on the band is held, the mouse belongs to the bar.
LRESULT BandHook(int code, WPARAM wParam, LPARAM lParam) {
    const HHOOK self = B().hook; // it may unhook itself on the way
    const auto* hs = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && hs != nullptr) {
        const UINT msg = static_cast<UINT>(wParam);
        auto it = B().bands.find(hs->hwnd);
        if (it != B().bands.end() && it->second.tracking) {
            const HWND hwnd = hs->hwnd;
            QMenuBar* bar = it->second.bar;
            if (bar == nullptr || GetCapture() != hwnd) {
                StopTracking(hwnd);
            } else if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) {
                SendMouse(bar, QEvent::MouseMove, hwnd, hs->pt);
                if (QApplication::activePopupWidget() != nullptr) {
                    StopTracking(hwnd);
                }
                return 1;
            } else if (msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP) {
                SendMouse(bar, QEvent::MouseButtonRelease, hwnd, hs->pt);
                StopTracking(hwnd);
                return 1;
            }
        }
    }
    return CallNextHookEx(self, code, wParam, lParam);
}

// The window lost its band: the bar goes, and the mouse with it.
void DropBand(HWND hwnd) {
    auto it = B().bands.find(hwnd);
    if (it == B().bands.end()) {
        return;
    }
    if (it->second.tracking) {
        StopTracking(hwnd);
    }
    if (it->second.bar != nullptr) {
        it->second.bar->hide();
        it->second.bar->deleteLater();
    }
    B().bands.erase(hwnd);
}

void Listen() {
    if (B().listening) {
        return;
    }
    B().listening = true;
    DestroyListeners().push_back([](HWND hwnd) { DropBand(hwnd); });
}

QList<QAction*> TopActions(QMenuBar* bar) {
    QList<QAction*> out;
    for (QAction* a : bar->actions()) {
        if (a->isVisible()) {
            out.push_back(a);
        }
    }
    return out;
}

// The bar's menu for SC_KEYMENU: the letter's, or the first for none.
void OpenFromKeyboard(HWND hwnd, WPARAM letter) {
    HWND top = hwnd;
    while (top != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD) != 0) {
        top = GetParent(top);
    }
    auto it = B().bands.find(top);
    if (it == B().bands.end() || it->second.bar == nullptr) {
        return;
    }
    QMenuBar* bar = it->second.bar;
    QAction* target = nullptr;
    for (QAction* a : TopActions(bar)) {
        if (!a->isEnabled() || a->isSeparator()) {
            continue;
        }
        TMenuItem* item = ItemOfCommand(static_cast<WORD>(a->data().toInt()));
        if (letter == 0 ||
            (item != nullptr && IsAccel(static_cast<WORD>(std::toupper(static_cast<int>(letter))),
                                        item->GetCaption()))) {
            target = a;
            break;
        }
    }
    if (target == nullptr) {
        return;
    }
    if (target->menu() != nullptr) {
        bar->setActiveAction(target);
    } else {
        PostCommand(ItemOfCommand(static_cast<WORD>(target->data().toInt())));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The layer's side

namespace winlayer {

void PlaceMenuBand(HWND top) {
    auto it = B().bands.find(top);
    if (it == B().bands.end()) {
        return;
    }
    Band& band = it->second;
    WindowRecord* w = Find(top);
    auto* host = static_cast<QWidget*>(HostWidgetOf(top));
    if (w == nullptr || host == nullptr || !HasMenuBand(*w)) {
        if (band.bar != nullptr) {
            band.bar->hide();
        }
        return;
    }
    if (band.bar == nullptr || band.bar->parentWidget() != host) {
        if (band.bar != nullptr) {
            band.bar->deleteLater();
        }
        auto* bar = new QMenuBar(host);
        bar->setNativeMenuBar(false);
        bar->setAttribute(Qt::WA_DontCreateNativeAncestors);
        band.bar = bar;
        BuildBar(band);
    }
    const RECT r = MenuBandRect(*w);
    const POINT origin = ClientOriginOnSurface(top);
    const int s = Scale();
    const int left = origin.x + r.Left - w->client.Left;
    const int y = origin.y + r.Top - w->client.Top;
    band.bar->setGeometry(left / s, y / s, std::max(1, r.Width() / s), std::max(1, r.Height() / s));
    if (IsWindowVisible(top)) {
        band.bar->show();
    } else {
        band.bar->hide();
    }
}

bool MenuBandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SYSCOMMAND) {
        OpenFromKeyboard(hwnd, static_cast<WPARAM>(lParam));
        return true;
    }
    auto it = B().bands.find(hwnd);
    if (it == B().bands.end() || it->second.bar == nullptr ||
        wParam != static_cast<WPARAM>(HTMENU)) {
        return false;
    }
    QMenuBar* bar = it->second.bar;
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: // a second press on the bar is a press
        SendMouse(bar, QEvent::MouseButtonPress, hwnd, p);
        if (QApplication::activePopupWidget() == nullptr && B().bands.count(hwnd) != 0) {
            // Until the release, the mouse is the bar's wherever it goes.
            B().bands[hwnd].tracking = true;
            SetCapture(hwnd);
            UpdateHook();
        }
        return true;
    case WM_NCMOUSEMOVE:
        SendMouse(bar, QEvent::MouseMove, hwnd, p);
        return true;
    case WM_NCLBUTTONUP:
        SendMouse(bar, QEvent::MouseButtonRelease, hwnd, p);
        return true;
    default:
        return false;
    }
}

} // namespace winlayer

BOOL SetMenu(HWND hwnd, HMENU menu) {
    RequireUIThread("SetMenu");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_CHILD) != 0 ||
        (menu != nullptr && MenuOfHandle(menu) == nullptr)) {
        return FALSE;
    }
    Listen();
    if (w->menu == menu) {
        return TRUE;
    }
    w->menu = menu;
    DropBand(hwnd);
    if (menu != nullptr) {
        B().bands[hwnd].menu = menu;
    }
    // The client area gives way to the band, or takes its room back.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    PlaceMenuBand(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    RequireUIThread("GetMenu");
    const WindowRecord* w = Find(hwnd);
    return w != nullptr && (w->style & WS_CHILD) == 0 ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    RequireUIThread("DrawMenuBar");
    auto it = B().bands.find(hwnd);
    if (it == B().bands.end()) {
        return FALSE;
    }
    BuildBar(it->second);
    return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, RECT* rect) {
    RequireUIThread("GetMenuItemRect");
    auto it = B().bands.find(hwnd);
    if (rect == nullptr || it == B().bands.end() || it->second.menu != menu ||
        it->second.bar == nullptr) {
        return FALSE;
    }
    const QList<QAction*> top = TopActions(it->second.bar);
    if (item >= static_cast<UINT>(top.size())) {
        return FALSE;
    }
    const QRect g = it->second.bar->actionGeometry(top[static_cast<int>(item)]);
    const RECT band = BandOnScreen(hwnd);
    const int s = Scale();
    *rect = RECT(band.Left + g.left() * s, band.Top + g.top() * s,
                 band.Left + (g.left() + g.width()) * s, band.Top + (g.top() + g.height()) * s);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Changes of the items

namespace menus_internal {

// `structure`: the item's own items changed (added, taken out, shown or
// hidden); else the item's look did.
void ItemChanged(TMenuItem* item, bool structure) {
    if (B().filling > 0 || item == nullptr) {
        return;
    }
    TMenu* menu = item->GetParentMenu();
    TMenuItem* parent = item->GetParent();
    const auto rebuildBars = [menu] {
        for (auto& [hwnd, band] : B().bands) {
            if (menu != nullptr && band.menu == menu->GetHandle()) {
                RequestBuild(band);
            }
        }
    };
    if (parent == nullptr) {
        if (structure) {
            rebuildBars(); // the bar shows the root's items
        }
        return;
    }
    auto& actions = B().actions[item->GetCommand()];
    Prune(actions);
    bool hasItems = false;
    for (int i = 0; i < item->GetCount(); ++i) {
        hasItems = hasItems || item->Items(i)->GetVisible();
    }
    for (QAction* a : actions) {
        if (structure && (a->menu() != nullptr) != hasItems) {
            // A command became a menu or back: its parent shows it anew.
            if (parent->GetParent() == nullptr) {
                rebuildBars();
            } else {
                ItemChanged(parent, true);
            }
            return;
        }
        Apply(a, item);
    }
    if (!structure) {
        return;
    }
    // An open menu shows the change at once; a closed one when it opens.
    auto& menus = B().menus[item->GetCommand()];
    Prune(menus);
    for (QMenu* m : std::vector<QPointer<QMenu>>(menus.begin(), menus.end())) {
        if (m != nullptr && m->isVisible()) {
            Fill(m, item,
                 m->objectName() == QStringLiteral("qv-top") || m->property("qv-band").toBool());
        }
    }
}

void ItemGone(TMenuItem* item) {
    const WORD command = item->GetCommand();
    auto a = B().actions.find(command);
    if (a != B().actions.end()) {
        for (QAction* action : a->second) {
            if (action != nullptr) {
                action->setVisible(false);
            }
        }
        B().actions.erase(a);
    }
    B().menus.erase(command);
}

} // namespace menus_internal

// ---------------------------------------------------------------------------
// Pop-up menus

TMenuItem* ToolkitMenu::Popup(TPopupMenu* menu, int x, int y) {
    if (QCoreApplication::instance() == nullptr || menu == nullptr) {
        return nullptr;
    }
    if (GetCapture() != nullptr) {
        ReleaseCapture(); // the toolkit's pop-up takes the pointer
    }
    QMenu qm;
    Watch(&qm);
    Fill(&qm, menu->GetItems(), false);
    const int s = Scale();
    QPoint at(x / s, y / s);
    if (menu->GetAlignment() != paLeft) {
        const int width = qm.sizeHint().width();
        at.rx() -= menu->GetAlignment() == paRight ? width : width / 2;
    }
    QAction* chosen = nullptr;
    {
        // The layer's queue waits while the menu's loop runs.
        struct Mark {
            Mark() { TheQueue().loops.push_back("TrackPopupMenu"); }
            ~Mark() { TheQueue().loops.pop_back(); }
        } mark;
        chosen = qm.exec(at);
    }
    if (chosen == nullptr) {
        return nullptr;
    }
    TMenuItem* item = ItemOfCommand(static_cast<WORD>(chosen->data().toInt()));
    return item != nullptr && item->GetEnabled() ? item : nullptr;
}
