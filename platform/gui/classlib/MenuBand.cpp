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
//
// An MDI frame's band shows its maximised child's icon at the left end and
// the child's minimise, restore and close buttons at the right end, drawn
// by the layer around the bar; the buttons track press and release and
// send the child its system command.

#include "Forms.h"
#include "Gdi_p.h"
#include "ImgList.h"
#include "Mdi_p.h"
#include "MenuService.h"
#include "Menus_p.h"
#include "Natives_p.h"
#include "Resources.h"
#include "WinControls.h"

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
    int barLeft = 0;       // where the bar starts in the band (device pixels)
    LRESULT pressed = 0;   // the maximised child's button held (HTMINBUTTON...)
    bool pushed = false;   // and drawn pushed: the mouse is over it
};

struct BandTable {
    std::unordered_map<HWND, Band> bands;
    std::unordered_map<HWND, HWND> maximised; // frame: its maximised MDI child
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

// ---------------------------------------------------------------------------
// A maximised MDI child's icon and buttons in its frame's band

struct BandExtras {
    RECT icon; // window coordinates of the frame
    RECT minimise;
    RECT restore;
    RECT close;
    int barLeft; // the room left to the bar, from the band's left
    int barRight;
};

HWND MaximisedChild(HWND frame) {
    auto it = B().maximised.find(frame);
    // Checked again: the child may have gone or moved on unheard.
    if (it == B().maximised.end() || !IsWindow(it->second) || !IsZoomed(it->second) ||
        GetParent(GetParent(it->second)) != frame) {
        return nullptr;
    }
    return it->second;
}

// False without a band or without a maximised child.
bool ExtrasOf(const WindowRecord& w, BandExtras& out) {
    if (!HasMenuBand(w) || MaximisedChild(w.handle) == nullptr) {
        return false;
    }
    const RECT band = MenuBandRect(w);
    if (band.IsEmpty()) {
        return false;
    }
    const int s = Scale();
    const int h = band.Height();
    const int side = std::max(1, std::min(GetSystemMetrics(SM_CXSMICON), h - 2 * s));
    const int iconTop = band.Top + (h - side) / 2;
    out.icon = RECT(band.Left + 2 * s, iconTop, band.Left + 2 * s + side, iconTop + side);
    const int cy = std::max(1, h - 4 * s);
    const int cx = cy + 2 * s;
    const int top = band.Top + (h - cy) / 2;
    const int closeLeft = band.Right - 2 * s - cx;
    out.close = RECT(closeLeft, top, closeLeft + cx, top + cy);
    out.restore = RECT(closeLeft - 2 * s - cx, top, closeLeft - 2 * s, top + cy);
    out.minimise = RECT(out.restore.Left - cx, top, out.restore.Left, top + cy);
    out.barLeft = out.icon.Right + 2 * s - band.Left;
    out.barRight = out.minimise.Left - 2 * s - band.Left;
    if (out.barRight <= out.barLeft) {
        return false; // too narrow a band shows the bar alone
    }
    return true;
}

void DrawExtras(HWND frame, HDC dc) {
    const WindowRecord* w = Find(frame);
    BandExtras e{};
    if (w == nullptr || !ExtrasOf(*w, e)) {
        return;
    }
    const HWND child = MaximisedChild(frame);
    const WindowRecord* cw = Find(child);
    // The child's picture: its form's icon, else its class's, else a page.
    HICON icon = nullptr;
    if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(child))) {
        icon = form->GetIcon();
    }
    if (icon == nullptr && cw != nullptr && cw->cls != nullptr) {
        icon = cw->cls->wc.hIcon;
    }
    TResourceImage picture;
    if (icon != nullptr && GetResourceIconImage(icon, picture) && picture.width > 0 &&
        picture.height > 0) {
        const int side = e.icon.Width();
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint32_t p = picture.pixels[static_cast<size_t>(y * picture.height / side) *
                                                      static_cast<size_t>(picture.width) +
                                                  static_cast<size_t>(x * picture.width / side)];
                if ((p >> 24) >= 0x80) {
                    SetPixelV(dc, e.icon.Left + x, e.icon.Top + y,
                              RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
                }
            }
        }
    } else {
        RECT page = e.icon;
        FillRect(dc, &page, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &page, GetSysColorBrush(COLOR_WINDOWFRAME));
        RECT title(page.Left, page.Top, page.Right, page.Top + std::max(2, page.Height() / 4));
        FillRect(dc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
    }
    const auto it = B().bands.find(frame);
    const LRESULT pushed = it != B().bands.end() && it->second.pushed ? it->second.pressed : 0;
    const DWORD style = cw != nullptr ? cw->style : 0;
    const UINT disabled = (style & WS_DISABLED) != 0 ? DFCS_INACTIVE : 0;
    const auto draw = [&](RECT r, UINT kind, LRESULT hit, bool available) {
        DrawFrameControl(dc, &r, DFC_CAPTION,
                         kind | (available ? disabled : DFCS_INACTIVE) |
                             (pushed == hit ? DFCS_PUSHED : 0));
    };
    draw(e.minimise, DFCS_CAPTIONMIN, HTMINBUTTON, (style & WS_MINIMIZEBOX) != 0);
    draw(e.restore, DFCS_CAPTIONRESTORE, HTMAXBUTTON, true);
    draw(e.close, DFCS_CAPTIONCLOSE, HTCLOSE, true);
}

// The band drawn anew at once, outside a paint (a press, a change of the
// maximised child).
void PaintBand(HWND frame) {
    const WindowRecord* w = Find(frame);
    if (w == nullptr || !HasMenuBand(*w) || !IsVisibleChain(*w)) {
        return;
    }
    HDC dc = GetWindowDC(frame);
    if (dc == nullptr) {
        return;
    }
    const RECT band = MenuBandRect(*w);
    FillRect(dc, &band, GetSysColorBrush(COLOR_MENU));
    DrawExtras(frame, dc);
    ReleaseDC(frame, dc);
}

// What of the extras lies under a screen point: HTSYSMENU for the icon,
// HTMINBUTTON, HTMAXBUTTON (restore) or HTCLOSE, else 0.
LRESULT ExtraAt(HWND frame, POINT screen) {
    const WindowRecord* w = Find(frame);
    BandExtras e{};
    if (w == nullptr || !ExtrasOf(*w, e)) {
        return 0;
    }
    const POINT o = WindowScreenOrigin(*w);
    const POINT p{screen.x - o.x, screen.y - o.y};
    const std::pair<RECT, LRESULT> zones[] = {{e.icon, HTSYSMENU},
                                              {e.minimise, HTMINBUTTON},
                                              {e.restore, HTMAXBUTTON},
                                              {e.close, HTCLOSE}};
    for (const auto& [zone, hit] : zones) {
        if (zone.Contains(p)) {
            return hit;
        }
    }
    return 0;
}

WPARAM CommandOfExtra(LRESULT hit) {
    return hit == HTMINBUTTON ? SC_MINIMIZE : hit == HTMAXBUTTON ? SC_RESTORE : SC_CLOSE;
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
    const auto it = B().bands.find(hwnd);
    const int barLeft = it != B().bands.end() ? it->second.barLeft : 0;
    const QPointF local((screen.x - band.Left - barLeft) / s, (screen.y - band.Top) / s);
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
    const bool needed = std::any_of(B().bands.begin(), B().bands.end(), [](const auto& b) {
        return b.second.tracking || b.second.pressed != 0;
    });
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

// A press on a maximised child's button: drawn pushed while the mouse is
// over it; the release over it sends the child its command.
void TrackExtra(HWND hwnd, UINT msg, POINT screen) {
    Band& band = B().bands[hwnd];
    const LRESULT pressed = band.pressed;
    const bool over = ExtraAt(hwnd, screen) == pressed;
    if (GetCapture() != hwnd || msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP) {
        band.pressed = 0;
        band.pushed = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        UpdateHook();
        PaintBand(hwnd);
        const HWND child = MaximisedChild(hwnd);
        if (over && child != nullptr && (msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP)) {
            SendMessageA(child, WM_SYSCOMMAND, CommandOfExtra(pressed), 0);
        }
        return;
    }
    if (over != band.pushed) {
        band.pushed = over;
        PaintBand(hwnd);
    }
}

// While the press on the band is held, the mouse belongs to the bar.
LRESULT BandHook(int code, WPARAM wParam, LPARAM lParam) {
    const HHOOK self = B().hook; // it may unhook itself on the way
    const auto* hs = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && hs != nullptr) {
        const UINT msg = static_cast<UINT>(wParam);
        if (auto ex = B().bands.find(hs->hwnd); ex != B().bands.end() && ex->second.pressed != 0) {
            if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE || msg == WM_LBUTTONUP ||
                msg == WM_NCLBUTTONUP) {
                TrackExtra(hs->hwnd, msg, hs->pt);
                return 1;
            }
            if (GetCapture() != hs->hwnd) {
                TrackExtra(hs->hwnd, msg, hs->pt);
            }
        }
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
    if (it->second.pressed != 0) {
        it->second.pressed = 0;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        UpdateHook();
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
    DestroyListeners().push_back([](HWND hwnd) {
        DropBand(hwnd);
        B().maximised.erase(hwnd);
    });
}

// The MDI client tells of every change of a frame's maximised child.
void MaximisedChanged(HWND frame, HWND child) {
    if (child != nullptr) {
        B().maximised[frame] = child;
    } else {
        B().maximised.erase(frame);
    }
    auto it = B().bands.find(frame);
    if (it == B().bands.end()) {
        return; // no menu: no band to show them
    }
    if (it->second.pressed != 0) {
        it->second.pressed = 0;
        it->second.pushed = false;
        if (GetCapture() == frame) {
            ReleaseCapture();
        }
        UpdateHook();
    }
    PlaceMenuBand(frame);
    PaintBand(frame);
}

// Installed as the program starts, so that a frame maximising its child
// before it gets its menu is known too.
const bool kMaximisedHookInstalled = [] {
    MdiMenuBandHook() = [](HWND frame, HWND child) { MaximisedChanged(frame, child); };
    return true;
}();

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
    // A maximised child's icon and buttons keep the band's ends.
    BandExtras extras{};
    const bool withExtras = ExtrasOf(*w, extras);
    band.barLeft = withExtras ? extras.barLeft : 0;
    const int width = withExtras ? extras.barRight - extras.barLeft : r.Width();
    const int left = origin.x + r.Left - w->client.Left + band.barLeft;
    const int y = origin.y + r.Top - w->client.Top;
    band.bar->setGeometry(left / s, y / s, std::max(1, width / s), std::max(1, r.Height() / s));
    if (IsWindowVisible(top)) {
        band.bar->show();
    } else {
        band.bar->hide();
    }
}

void DrawMdiBandButtons(HWND frame, HDC dc) {
    DrawExtras(frame, dc);
}

RECT MdiBandButtonRect(HWND frame, LRESULT hit) {
    const WindowRecord* w = Find(frame);
    BandExtras e{};
    if (w == nullptr || !ExtrasOf(*w, e)) {
        return RECT();
    }
    RECT r = hit == HTSYSMENU     ? e.icon
             : hit == HTMINBUTTON ? e.minimise
             : hit == HTMAXBUTTON ? e.restore
             : hit == HTCLOSE     ? e.close
                                  : RECT();
    const POINT o = WindowScreenOrigin(*w);
    return r.IsEmpty() ? r : RECT(r.Left + o.x, r.Top + o.y, r.Right + o.x, r.Bottom + o.y);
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
    if (const LRESULT extra = ExtraAt(hwnd, p); extra != 0) {
        // The maximised child's icon takes no command; its buttons track.
        if ((msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK) && extra != HTSYSMENU) {
            Band& band = it->second;
            band.pressed = extra;
            band.pushed = true;
            SetCapture(hwnd);
            UpdateHook();
            PaintBand(hwnd);
        }
        return true;
    }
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
    RECT band = BandOnScreen(hwnd);
    band.Left += it->second.barLeft;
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
