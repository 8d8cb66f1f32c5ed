#include "bars/editors/Qbbaraddgroupitemsed.h"

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/editors/Qbbareditors_p.h"

#include <memory>

namespace {

template <class T> T* Make(TfrmAddGroupItems* form, TWinControl* parent, const char* name) {
    auto* control = new T(form);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

TPanel* MarginPanel(TfrmAddGroupItems* form, TWinControl* parent, const char* name, TAlign align,
                    int extent) {
    auto* panel = Make<TPanel>(form, parent, name);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    panel->SetAlign(align);
    if (align == alTop || align == alBottom) {
        panel->SetHeight(extent);
    } else {
        panel->SetWidth(extent);
    }
    return panel;
}

TButton* PlaceButton(TfrmAddGroupItems* form, const char* name, const char* caption, int left) {
    auto* button = Make<TButton>(form, form->Panel5, name);
    button->SetBounds(left, 7, 76, 23);
    button->SetCaption(caption);
    return button;
}

bool IsHeader(const AnsiString& text) {
    return text.Length() > 0 && text[1] == '~';
}

} // namespace

void BuildfrmAddGroupItems(TfrmAddGroupItems* form) {
    form->SetName("frmAddGroupItems");
    form->SetCaption("Add Group Items");
    form->SetBounds(form->GetLeft(), form->GetTop(), 364, 400);
    form->SetPosition(poScreenCenter);
    form->GetFont()->SetName("MS Sans Serif");
    form->GetFont()->SetHeight(-11);
    form->OnCreate = [form](TObject* sender) { form->FormCreate(sender); };
    form->OnDestroy = [form](TObject* sender) { form->FormDestroy(sender); };
    form->OnCloseQuery = [form](TObject* sender, bool& canClose) {
        form->FormCloseQuery(sender, canClose);
    };

    form->Panel4 = MarginPanel(form, form, "Panel4", alTop, 5);
    form->Panel1 = MarginPanel(form, form, "Panel1", alBottom, 34);
    form->Panel2 = MarginPanel(form, form, "Panel2", alLeft, 5);
    form->Panel3 = MarginPanel(form, form, "Panel3", alRight, 5);
    form->Panel5 = MarginPanel(form, form->Panel1, "Panel5", alRight, 165);

    form->lbGroupItems = Make<TListBox>(form, form, "lbGroupItems");
    form->lbGroupItems->SetAlign(alClient);
    form->lbGroupItems->SetMultiSelect(true);
    form->lbGroupItems->SetStyle(lbOwnerDrawVariable);
    form->lbGroupItems->OnDrawItem = [form](TWinControl* control, int index, TRect rect,
                                            TOwnerDrawState state) {
        form->lbGroupItemsDrawItem(control, index, rect, state);
    };
    form->lbGroupItems->OnMeasureItem = [form](TWinControl* control, int index, int& height) {
        form->lbGroupItemsMeasureItem(control, index, height);
    };

    form->btnOk = PlaceButton(form, "btnOk", "OK", 0);
    form->btnOk->SetDefault(true);
    form->btnOk->SetModalResult(mrOk);
    form->btnCancel = PlaceButton(form, "btnCancel", "Cancel", 84);
    form->btnCancel->SetCancel(true);
    form->btnCancel->SetModalResult(mrCancel);
}

TfrmAddGroupItems::TfrmAddGroupItems(TComponent* owner) : TForm(owner) {
    BuildfrmAddGroupItems(this);
}

TfrmAddGroupItems::~TfrmAddGroupItems() {
    // Freed without BeforeDestruction: OnDestroy runs here, while this
    // class is still whole.
    if (OnDestroy) {
        TNotifyEvent handler = std::move(OnDestroy);
        OnDestroy = nullptr;
        handler(this);
    }
}

void TfrmAddGroupItems::FormCreate(TObject*) {
    // The entries are drawn in two columns across the whole width: a change
    // of width redraws them all, and the list never erases its background,
    // so that the entries do not flicker while drawn again.
    const HWND list = lbGroupItems->GetHandle();
    SetClassLongPtrA(list, GCL_STYLE,
                     static_cast<LONG_PTR>(GetClassLongPtrA(list, GCL_STYLE) | CS_HREDRAW));
    savedListBoxWndProc_ = lbGroupItems->WindowProc;
    lbGroupItems->WindowProc = TWndMethod(this, &TfrmAddGroupItems::ListBoxWndProc);
}

void TfrmAddGroupItems::FormDestroy(TObject*) {
    if (savedListBoxWndProc_) {
        lbGroupItems->WindowProc = savedListBoxWndProc_;
    }
}

void TfrmAddGroupItems::ListBoxWndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    savedListBoxWndProc_(message);
}

void TfrmAddGroupItems::SetGroup(TqbBarGroup* group) {
    group_ = group;
    TStrings* items = lbGroupItems->GetItems();
    const TStringsUpdate update(items);
    items->Clear();
    TqbBarManager* manager = group != nullptr ? group->GetBarManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    if (manager->GetGroupCount() > 1) {
        items->Add("~< Groups >");
        for (int i = 0; i < manager->GetGroupCount(); ++i) {
            TqbBarGroup* other = manager->GetGroup(i);
            if (other != group) {
                items->AddObject(other->GetName(), other);
            }
        }
    }
    std::vector<TqbBarItem*> members;
    for (int c = 0; c < manager->GetCategories()->Count(); ++c) {
        members.clear();
        if (manager->GetItemsByCategory(c, members) == 0) {
            continue;
        }
        items->Add("~" + manager->GetCategories()->Get(c));
        for (TqbBarItem* item : members) {
            items->AddObject(item->GetCaption(), item);
        }
    }
}

void TfrmAddGroupItems::lbGroupItemsMeasureItem(TWinControl*, int, int& Height) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, lbGroupItems->GetFont()->GetHandle());
    SIZE size{};
    GetTextExtentPoint32A(dc, "Qq", 2, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    Height = size.cy + 2;
}

void TfrmAddGroupItems::lbGroupItemsDrawItem(TWinControl*, int Index, TRect Rect,
                                             TOwnerDrawState State) {
    TCanvas* canvas = lbGroupItems->GetCanvas();
    HDC dc = canvas->GetHandle();
    TStrings* items = lbGroupItems->GetItems();
    AnsiString text = items->Get(Index);
    RECT r = Rect;
    // A header and an item's name column: opaque text 2 pixels in and one
    // down, clipped to its rectangle, in the canvas's colours.
    auto drawLikeHeader = [canvas, dc](const RECT& box, const AnsiString& s) {
        SelectObject(dc, canvas->GetFont()->GetHandle());
        SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
        SetBkColor(dc, ColorToRGB(canvas->GetBrush()->GetColor()));
        SetBkMode(dc, OPAQUE);
        ExtTextOutA(dc, box.Left + 2, box.Top + 1, ETO_OPAQUE | ETO_CLIPPED, &box, s.c_str(),
                    static_cast<UINT>(s.Length()), nullptr);
    };
    if (IsHeader(text)) {
        text.Delete(1, 1);
        canvas->GetFont()->SetColor(clBtnText);
        canvas->GetBrush()->SetColor(clBtnFace);
        drawLikeHeader(r, text);
    } else {
        TObject* object = items->GetObject(Index);
        auto* item = dynamic_cast<TqbBarItem*>(object);
        auto* component = dynamic_cast<TComponent*>(object);
        text = "   " + text;
        RECT left = r;
        const int middle = (r.Left + r.Right) / 2;
        if (item != nullptr) {
            left.Right = middle - 1;
        }
        if (group_ != nullptr && component != nullptr && group_->IndexOf(component) >= 0) {
            canvas->GetFont()->SetColor(clBtnFace);
            canvas->GetBrush()->SetColor(clWindow);
        }
        canvas->FillRect(left);
        SelectObject(dc, canvas->GetFont()->GetHandle());
        SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.c_str(), text.Length(), &left, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (item != nullptr) {
            const bool selected = canvas->GetBrush()->GetColor() == clHighlight;
            RECT line(middle - 1, r.Top, middle, r.Bottom);
            FillRect(dc, &line,
                     GetSysColorBrush(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            RECT right(middle, r.Top, r.Right, r.Bottom);
            drawLikeHeader(right, item->GetName());
        }
    }
    (void)State;
    if (Index == items->Count() - 1) {
        RECT client{};
        ::GetClientRect(lbGroupItems->GetHandle(), &client);
        RECT rest(r.Left, r.Bottom, r.Right, client.Bottom);
        if (rest.Bottom > rest.Top) {
            FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
        }
    }
}

void TfrmAddGroupItems::FormCloseQuery(TObject*, bool&) {
    if (GetModalResult() != mrOk || List == nullptr) {
        return;
    }
    for (int i = 0; i < lbGroupItems->Count(); ++i) {
        if (!lbGroupItems->GetSelected(i)) {
            continue;
        }
        // Headers carry nothing to add.
        if (auto* component = dynamic_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i))) {
            List->push_back(component);
        }
    }
}

bool qbBarChooseGroupItem(TqbBarGroup* group, std::vector<TComponent*>& list) {
    std::unique_ptr<TfrmAddGroupItems, TqbFormFree> dialog(NewForm<TfrmAddGroupItems>(nullptr));
    dialog->SetGroup(group);
    dialog->List = &list;
    return dialog->ShowModal() == mrOk;
}
