// qvbars --form items [--locale en|de]: the form "items" (a main menu with
// a recently-used list and an in-place sub-item, a toolbar of a static
// item, a large button, a spin edit and a progress item, a toolbar of the
// date, colour, tree-view, image and font-name combos), driven by the
// commands of the form "menus" (qvbars_menus.cpp) and these:
//   controls BAR                   "control NAME L,T WxH" per visible link
//                                  of the bar with that caption (screen
//                                  pixels)
//   show NAME                      "item NAME TEXT": a window item's Text, a
//                                  progress item's Position, a list item's
//                                  strings joined by "|"
//   setitem NAME PROPERTY VALUE    Text, Caption, Width, Position, Min, Max,
//                                  Step, MaxItemCount, Expanded (0|1)
//   step NAME                      a progress item's StepIt
//   mru NAME add|remove TEXT       a recently-used list's AddItem or
//                                  RemoveItem
// NAME is an item's Name without "qb". Besides the lines of "menus" it
// prints "change NAME TEXT" for a window item's OnChange and, for an open
// drop-down window, "drop NAME L,T WxH".

#include "tools/qvbars_forms.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/Forms.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each line is flushed at once because redirected stdout is block-buffered: a program that drives
// the form through a pipe would otherwise wait for an answer still sitting in the buffer.
void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test:
// "qbSpin" gives "Spin", while a name without the prefix comes back unchanged. FindItem does the
// reverse, so a printed name can be used in the next command only if the item's Name begins with
// "qb".
std::string NameOf(TComponent* component) {
    std::string name = component->GetName().std_str();
    return name.rfind("qb", 0) == 0 ? name.substr(2) : name;
}

// The size is the difference of the edges, right and bottom being exclusive: edges 50,70,110,92
// give "50,70 60x22".
std::string RectText(const RECT& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
           std::to_string(r.Right - r.Left) + "x" + std::to_string(r.Bottom - r.Top);
}

// Links are appended, so the order of the calls is the order of the items on the bar or menu. With
// beginGroup the group starts at this link, not after it.
TqbBarItemLink* Link(TqbBarItemLinks* links, TqbBarItem* item, bool beginGroup = false) {
    TqbBarItemLink* link = links->Add();
    link->SetItem(item);
    link->SetBeginGroup(beginGroup);
    return link;
}

// The form goes to the constructor, and the name is set straight away, because FindItem and the
// loops over the form's components reach the items through the form. A null caption leaves the
// caption the constructor gave.
template <class T> T* Make(TForm* form, const char* name, const char* caption = nullptr) {
    auto* item = new T(form);
    item->SetName(name);
    if (caption != nullptr) {
        item->SetCaption(caption);
    }
    return item;
}

// The cast makes a component that is no bar item look like an unknown name: both give null. The
// manager, named "BarManager1", cannot be reached either, since the prefix is always added.
TqbBarItem* FindItem(TForm* form, const std::string& name) {
    return dynamic_cast<TqbBarItem*>(form->FindComponent(("qb" + name).c_str()));
}

// Accepts only text that is a number to its end: "12" and "-3" pass, "12x" and "" do not. On
// failure value keeps what it held.
bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test: strtol stops on the terminator there, which otherwise
    // looks like a complete number with the value 0.
    if (text.empty() || end == nullptr || *end != '\0') {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Picks the setter by the item's class and the property's name together, and answers false when no
// pair fits or a numeric property got no number. The caller prints the error. The number is parsed
// up front, but Text and Caption ignore the outcome, so "12" is valid text for them.
bool SetItemProperty(TqbBarItem* item, const std::string& property, const std::string& value) {
    int number = 0;
    const bool isNumber = ParseInt(value, number);
    if (property == "Text") {
        if (auto* window = dynamic_cast<TqbBarWindowItem*>(item)) {
            window->SetText(value.c_str());
            return true;
        }
        return false;
    }
    if (property == "Caption") {
        item->SetCaption(value.c_str());
        return true;
    }
    // A property that matches none of the four names does not end the search here; it falls
    // through to the tests below.
    if (auto* progress = dynamic_cast<TqbBarProgressItem*>(item); progress != nullptr && isNumber) {
        if (property == "Position") {
            progress->SetPosition(number);
            return true;
        }
        if (property == "Min") {
            progress->SetMin(number);
            return true;
        }
        if (property == "Max") {
            progress->SetMax(number);
            return true;
        }
        if (property == "Step") {
            progress->SetStep(number);
            return true;
        }
    }
    if (property == "Width" && isNumber) {
        if (auto* stat = dynamic_cast<TqbBarStatic*>(item)) {
            stat->SetWidth(number);
            return true;
        }
    }
    if (auto* mru = dynamic_cast<TqbBarMRUListItem*>(item);
        mru != nullptr && property == "MaxItemCount" && isNumber) {
        mru->SetMaxItemCount(number);
        return true;
    }
    if (auto* sub = dynamic_cast<TqbBarInPlaceSubItem*>(item);
        sub != nullptr && property == "Expanded" && isNumber) {
        sub->SetExpanded(number != 0);
        return true;
    }
    return false;
}

} // namespace

// Items are created and configured first, then linked, then given their OnChange handlers, and the
// bars are made visible last. The returned manager is the one RunItemsCommand expects, as it looks
// up the bars by caption there.
TqbBarManager* PopulateItemsForm(TForm* form) {
    form->SetName("ItemsForm");
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 700, 700);
    form->SetClientWidth(700);
    form->SetClientHeight(700);

    auto* manager = new TqbBarManager(form);
    manager->SetName("BarManager1");
    manager->SetStyle(bmsEnhanced);
    // With the system font and scaling switched off, the font set below applies instead of the
    // user's settings, which matters to anyone comparing the printed pixel sizes. The negative
    // height asks for a character height of 11 pixels rather than a cell height.
    manager->SetUseSystemFont(false);
    manager->SetScaled(false);
    manager->GetFont()->SetName("MS Sans Serif");
    manager->GetFont()->SetHeight(-11);
    manager->SetMenusShowRecentItemsFirst(false);
    manager->SetMenuAnimations(maNone);

    // The main menu: File with the recently-used list, the in-place
    // options and, in a group of its own, Exit.
    auto* recent = Make<TqbBarMRUListItem>(form, "qbRecent", "&Recent");
    recent->SetMaxItemCount(3);
    auto* options = Make<TqbBarInPlaceSubItem>(form, "qbOptions", "&Options");
    Link(options->GetItemLinks(), Make<TqbBarButton>(form, "qbWrap", "&Wrap"));
    Link(options->GetItemLinks(), Make<TqbBarButton>(form, "qbBold", "&Bold"));
    auto* file = Make<TqbBarSubItem>(form, "qbFile", "&File");
    Link(file->GetItemLinks(), recent);
    Link(file->GetItemLinks(), options);
    Link(file->GetItemLinks(), Make<TqbBarButton>(form, "qbExit", "E&xit"), true);

    TqbBar* menu = manager->GetBars()->Add();
    menu->SetCaption("Main Menu");
    menu->SetIsMainMenu(true);
    menu->SetDockingStyle(dsTop);
    // The bars take rows 0, 1 and 2, one row each, so none shares its row with another.
    menu->SetRow(0);
    Link(menu->GetItemLinks(), file);

    // Items: a lowered static text, a large button without a glyph, and a
    // progress item of width 0.
    TqbBar* items = manager->GetBars()->Add();
    items->SetCaption("Items");
    items->SetDockingStyle(dsTop);
    items->SetRow(1);
    items->SetDockedLeft(0);
    auto* status = Make<TqbBarStatic>(form, "qbStatus", "Ready");
    status->SetBorderStyle(sbsLowered);
    Link(items->GetItemLinks(), status);
    Link(items->GetItemLinks(), Make<TqbBarLargeButton>(form, "qbBig", "Big"));
    auto* spin = Make<TqbBarSpinEdit>(form, "qbSpin");
    spin->SetWidth(60);
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    Link(items->GetItemLinks(), spin);
    auto* progress = Make<TqbBarProgressItem>(form, "qbProgress");
    progress->SetWidth(0);
    Link(items->GetItemLinks(), progress);

    TqbBar* more = manager->GetBars()->Add();
    more->SetCaption("More");
    more->SetDockingStyle(dsTop);
    more->SetRow(2);
    more->SetDockedLeft(0);
    auto* date = Make<TqbBarDateCombo>(form, "qbDate");
    date->SetWidth(120);
    Link(more->GetItemLinks(), date);
    auto* color = Make<TqbBarColorCombo>(form, "qbColor");
    color->SetWidth(100);
    Link(more->GetItemLinks(), color);
    auto* tree = Make<TqbBarTreeViewCombo>(form, "qbTree");
    tree->SetWidth(100);
    // A null first argument adds a node at the top level, so Alpha and Gamma are roots and Beta is
    // the only child, under Alpha.
    TTreeNode* alpha = tree->GetItems()->Add(nullptr, "Alpha");
    tree->GetItems()->AddChild(alpha, "Beta");
    tree->GetItems()->Add(nullptr, "Gamma");
    Link(more->GetItemLinks(), tree);
    auto* image = Make<TqbBarImageCombo>(form, "qbImage");
    image->SetWidth(100);
    Link(more->GetItemLinks(), image);
    Link(more->GetItemLinks(), Make<TqbBarFontNameCombo>(form, "qbFont"));

    // This must stay after the last item is made, since an item added later would get no handler.
    // Because the handlers come after the widths and ranges are set, that configuration prints no
    // "change" lines.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* window = dynamic_cast<TqbBarWindowItem*>(form->Components(i))) {
            // The pointer is captured by value and the text is read when the event fires, so the
            // line shows the new text, for example "change Spin 5".
            window->OnChange = [window](TObject*) {
                Out("change " + NameOf(window) + " " + window->GetText().std_str());
            };
        }
    }
    menu->SetVisible(true);
    items->SetVisible(true);
    more->SetVisible(true);
    return manager;
}

// "controls" is handled before the split into words because its whole argument is a caption, which
// may contain spaces, as "Main Menu" does. The other verbs take an item name up to the first space
// and leave the remainder to their own branch.
int RunItemsCommand(TForm* form, TqbBarManager* manager, const std::string& verb,
                    const std::string& rest) {
    if (verb == "controls") {
        TqbBars* bars = manager->GetBars();
        for (int i = 0; i < bars->GetCount(); ++i) {
            TqbBar* bar = bars->GetItem(i);
            if (bar->GetCaption().std_str() != rest) {
                continue;
            }
            TqbBarItemLinks* links = bar->GetItemLinks();
            TCustomqbBarControl* window = links->GetBarControl();
            // A bar without a control window prints no lines and still counts as success; only an
            // unknown caption is an error.
            for (int j = 0; window != nullptr && j < links->GetVisibleItemCount(); ++j) {
                TqbBarItemLink* link = links->GetVisibleItem(j);
                const TRect r = link->GetItemRect();
                // The link's rectangle is relative to the bar's window, so its corner is converted
                // and the size added back. With the window's client origin at 50,72, a rectangle
                // 4,2,64,24 prints as "54,74 60x22".
                POINT a{r.Left, r.Top};
                ::ClientToScreen(window->GetHandle(), &a);
                Out("control " + NameOf(link->GetItem()) + " " +
                    RectText(RECT{a.x, a.y, a.x + r.Width(), a.y + r.Height()}));
            }
            return 1;
        }
        Out("error no bar " + rest);
        return 0;
    }
    // "Spin Text 5" splits into the name "Spin" and the remainder "Text 5". Without a space the
    // whole argument is the name and the remainder is empty.
    const size_t space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    const std::string after = space == std::string::npos ? "" : rest.substr(space + 1);
    TqbBarItem* item = FindItem(form, name);
    // This test has to precede the one for a missing item: a verb that belongs to the caller must
    // get -1, not an error about an item name it never had.
    if (verb != "show" && verb != "setitem" && verb != "step" && verb != "mru") {
        return -1;
    }
    if (item == nullptr) {
        Out("error no item " + name);
        return 0;
    }
    // An item that is neither a progress, window nor list item answers with its caption.
    if (verb == "show") {
        std::string text;
        if (auto* progress = dynamic_cast<TqbBarProgressItem*>(item)) {
            text = std::to_string(progress->GetPosition());
        } else if (auto* window = dynamic_cast<TqbBarWindowItem*>(item)) {
            text = window->GetText().std_str();
        } else if (auto* list = dynamic_cast<TqbBarListItem*>(item)) {
            for (int i = 0; i < list->GetItems()->Count(); ++i) {
                text += (i == 0 ? "" : "|") + list->GetItems()->Get(i).std_str();
            }
        } else {
            text = item->GetCaption().std_str();
        }
        // An empty text leaves out the separating space too, so an empty list prints just "item
        // Recent".
        Out("item " + name + (text.empty() ? "" : " " + text));
        return 1;
    }
    if (verb == "setitem") {
        // Only the first space separates, so "Status Caption Not ready" sets the caption "Not
        // ready". A missing value becomes an empty string, which clears Text or Caption but is
        // refused by the numeric properties.
        const size_t at = after.find(' ');
        const std::string property = after.substr(0, at);
        const std::string value = at == std::string::npos ? "" : after.substr(at + 1);
        if (!SetItemProperty(item, property, value)) {
            Out("error cannot set " + property + " of " + name);
            return 0;
        }
        return 1;
    }
    if (verb == "step") {
        if (auto* progress = dynamic_cast<TqbBarProgressItem*>(item)) {
            progress->StepIt();
            return 1;
        }
        Out("error no progress item " + name);
        return 0;
    }
    // Only "mru" gets this far, the other verbs having returned. The text after the action may
    // contain spaces, and an item of another class gives the same error as an unknown action.
    auto* mru = dynamic_cast<TqbBarMRUListItem*>(item);
    const size_t at = after.find(' ');
    const std::string action = after.substr(0, at);
    const std::string text = at == std::string::npos ? "" : after.substr(at + 1);
    if (mru == nullptr || (action != "add" && action != "remove")) {
        Out("error bad mru command " + rest);
        return 0;
    }
    if (action == "add") {
        mru->AddItem(text.c_str(), nullptr);
    } else {
        mru->RemoveItem(text.c_str(), nullptr);
    }
    return 1;
}

// Windows are reported in the order of the form's components, not in the order they were opened,
// and nothing is printed when none is open.
void ReportItemsDrops(TForm* form) {
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TCustomqbBarCombo*>(form->Components(i));
        if (combo == nullptr || !combo->GetDroppedDown()) {
            continue;
        }
        HWND window = combo->GetDropDownWindow();
        // The combo's own flag is not enough: the rectangle is asked only of a window that exists
        // and is on show. GetWindowRect gives screen coordinates, so no conversion is needed as it
        // is for "controls".
        if (window == nullptr || !IsWindowVisible(window)) {
            continue;
        }
        RECT r{};
        ::GetWindowRect(window, &r);
        Out("drop " + NameOf(combo) + " " + RectText(r));
    }
}
