// Form definitions and what reads them: the manager's copy of its form, the
// reset of bars and of usage data.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Resources.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// Keeps form definitions by class name and uses them to build a second copy of a manager's form,
// whose bars and sub-menus are the source for every reset here. A reset builds the copy, finds in
// it the manager of the live one's name, matches bars by index and sub-menus by name, and assigns
// links and usage data across. The resetting method owns the copy, so pointers into it hold only
// until that method returns. Locks, flags and the cursor go back through Restore guards.
std::map<std::string, TqbBarFormDefinition>& Definitions() {
    // Made on the first call, so a registration that runs during another unit's static
    // initialisation finds the table ready.
    static std::map<std::string, TqbBarFormDefinition> definitions;
    return definitions;
}

// Restores a flag, a lock or the cursor also when an exception passes.
template <class F> class Restore {
public:
    explicit Restore(F f) : f_(std::move(f)) {}
    ~Restore() { f_(); }
    // A copy would run the restoring function a second time.
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    F f_;
};

// The copy's manager is found by name, so the live one must still bear its name from the
// definition. A null form, an unknown name or a component of another type gives null.
TqbBarManager* CopiedManager(TCustomForm* copy, const AnsiString& name) {
    return copy != nullptr ? dynamic_cast<TqbBarManager*>(copy->FindComponent(name)) : nullptr;
}

// A link the live form has no item for (the application freed it) would
// show nothing: it goes.
void DropLinksWithoutItem(TqbBarItemLinks* links) {
    // Runs from the end, so a link that leaves its list on deletion shifts no index still to be
    // visited.
    for (int i = links->GetCount() - 1; i >= 0; --i) {
        if (links->GetItem(i)->GetItem() == nullptr) {
            delete links->GetItem(i);
        }
    }
}

// The sub-menus under `links` take the links and usage data of the copy's
// sub-items of the same names, at any depth. A sub-menu is reset once: one
// that holds itself, directly or through others, must not recurse forever.
void ResetSubMenus(TqbBarItemLinks* links, TqbBarManager* copy, std::set<TqbBarItem*>& done) {
    for (int i = 0; i < links->GetCount(); ++i) {
        auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(links->GetItem(i)->GetItem());
        // With A holding B and B holding A, the walk does A, then B, and skips A when insert
        // reports it as already present.
        if (subItem == nullptr || !done.insert(subItem).second) {
            continue;
        }
        auto* source = dynamic_cast<TCustomqbBarSubItem*>(copy->GetItemByName(subItem->GetName()));
        // A sub-menu the copy does not have keeps its links, and the walk does not go below it
        // from here.
        if (source == nullptr) {
            continue;
        }
        TqbBarItemLinks* own = subItem->GetItemLinks();
        own->Assign(source->GetItemLinks());
        DropLinksWithoutItem(own);
        own->AssignUsageData(source->GetItemLinks());
        // Goes down through the links just assigned, not through those the sub-menu had before.
        ResetSubMenus(own, copy, done);
    }
}

} // namespace

bool& qbBarResetting() {
    static bool resetting = false;
    return resetting;
}

// A second registration under a name replaces the first, and an empty function removes it. The key
// must equal the form's ClassName() exactly, case included.
void qbBarRegisterFormDefinition(const AnsiString& className, TqbBarFormDefinition fn) {
    if (fn) {
        Definitions()[className.std_str()] = std::move(fn);
    } else {
        Definitions().erase(className.std_str());
    }
}

// Answers a copy, which stays usable when the entry is replaced meanwhile; an unknown name gives
// an empty function.
TqbBarFormDefinition qbBarFormDefinition(const AnsiString& className) {
    auto it = Definitions().find(className.std_str());
    return it == Definitions().end() ? TqbBarFormDefinition() : it->second;
}

TqbBarTempForm::TqbBarTempForm(TComponent* owner, const TqbBarFormDefinition& definition)
    : TForm(owner) {
    SetName("TempForm");
    if (definition) {
        definition(this, false);
    }
}

// ---------------------------------------------------------------------------
// The manager's copy of its form

std::unique_ptr<TqbBarTempForm> TqbBarManager::LoadMainFormFromBin() {
    // A null result reaches the callers as a null copied manager, and they then leave bars and
    // usage data as they are.
    if (mainForm_ == nullptr) {
        return nullptr;
    }
    const TqbBarFormDefinition definition = qbBarFormDefinition(mainForm_->ClassName());
    if (!definition) {
        return nullptr;
    }
    const TCursor cursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    const Restore restoreCursor([cursor] { Screen->SetCursor(cursor); });
    // The copy is the definition's state: its Loaded reads no stored layout.
    const bool reading = qbBarReadingTempForm;
    qbBarReadingTempForm = true;
    // Puts back the earlier value instead of false, so a load nested in another leaves the outer
    // one still marked.
    const Restore restoreReading([reading] { qbBarReadingTempForm = reading; });
    // Built without an owner: the unique_ptr alone frees the form.
    std::unique_ptr<TqbBarTempForm> form(forms_detail::Build<TqbBarTempForm>(nullptr, definition));
    // The copy's docks lay out on a form of the live one's size.
    form->SetClientWidth(mainForm_->GetClientWidth());
    form->SetClientHeight(mainForm_->GetClientHeight());
    form->AfterConstruction();
    if (TqbBarManager* copy = CopiedManager(form.get(), GetName())) {
        copy->SetStoreInIniFile(false);
        copy->SetStoreInRegistry(false);
    }
    return form;
}

void TqbBarManager::ResetUsageData() {
    const bool locked = lockUpdate_;
    SetLockUpdate(true);
    // Declared before the form, so on leaving the copy is destroyed first and the lock returns to
    // its earlier state afterwards.
    const Restore restoreLock([this, locked] { SetLockUpdate(locked); });
    const std::unique_ptr<TqbBarTempForm> form = LoadMainFormFromBin();
    TqbBarManager* copy = CopiedManager(form.get(), GetName());
    if (copy == nullptr) {
        return;
    }
    // Walks a copy of the list, so an item entering or leaving items_ on the way does not upset
    // the loop.
    for (TqbBarItem* item : std::vector<TqbBarItem*>(items_)) {
        auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(item);
        if (subItem == nullptr || subItem->GetName().IsEmpty()) {
            continue;
        }
        auto* source = dynamic_cast<TCustomqbBarSubItem*>(form->FindComponent(subItem->GetName()));
        if (source != nullptr) {
            subItem->GetItemLinks()->AssignUsageData(source->GetItemLinks());
        }
    }
    // With five live bars and three in the copy, only bars 0 to 2 are reset; the others keep their
    // usage data.
    const int count = std::min(bars_->GetCount(), copy->GetBars()->GetCount());
    for (int i = 0; i < count; ++i) {
        bars_->GetItem(i)->GetItemLinks()->AssignUsageData(
            copy->GetBars()->GetItem(i)->GetItemLinks());
    }
}

void TqbBarManager::ResetUsageDataWithConfirmation() {
    const AnsiString text = LoadResourceString("39002");
    const AnsiString title = ApplicationTitle();
    // The second button is the default, so Enter answers No. A form without a window handle gives
    // the box no owner.
    if (MessageBox(
            mainForm_ != nullptr && mainForm_->HandleAllocated() ? mainForm_->GetHandle() : nullptr,
            text.c_str(), title.c_str(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES) {
        ResetUsageData();
    }
}

void TqbBarManager::DoBarBeforeReset(TqbBar* bar) {
    if (OnBarBeforeReset) {
        OnBarBeforeReset(this, bar);
    }
}

void TqbBarManager::DoBarAfterReset(TqbBar* bar) {
    if (OnBarAfterReset) {
        OnBarAfterReset(this, bar);
    }
}

// ---------------------------------------------------------------------------
// A bar's reset

void TqbBar::Reset() {
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr) {
        return;
    }
    const std::unique_ptr<TqbBarTempForm> form = manager->LoadMainFormFromBin();
    TqbBarManager* copy = CopiedManager(form.get(), manager->GetName());
    // Index 4 against a copy of four bars (0 to 3) has no source: the bar stays as it is and
    // neither event fires.
    if (copy == nullptr || GetIndex() >= copy->GetBars()->GetCount()) {
        return;
    }
    TqbBar* source = copy->GetBars()->GetItem(GetIndex());
    manager->DoBarBeforeReset(this);
    {
        // This block ends before DoBarAfterReset, so its handler finds the flag, the lock and the
        // visibility already restored.
        std::set<TqbBarItem*> done;
        if (manager->GetUseFullReset()) {
            const bool locked = manager->GetLockUpdate();
            manager->SetLockUpdate(true);
            const bool visible = FVisible;
            // The visibility returns while the manager is still locked; the lock is released last.
            const Restore restore([this, manager, locked, visible] {
                qbBarResetting() = false;
                SetVisible(visible);
                manager->SetLockUpdate(locked);
            });
            SetVisible(false);
            qbBarResetting() = true;
            Assign(source);
            DropLinksWithoutItem(FItemLinks);
            FItemLinks->AssignUsageData(source->GetItemLinks());
            ResetSubMenus(FItemLinks, copy, done);
        } else {
            // Without full reset only the links and their usage data are replaced, under the bar's
            // own lock; its other properties stay.
            const bool locked = FLockUpdate;
            SetLockUpdate(true);
            const Restore restore([this, locked] {
                qbBarResetting() = false;
                SetLockUpdate(locked);
            });
            qbBarResetting() = true;
            FItemLinks->Assign(source->GetItemLinks());
            DropLinksWithoutItem(FItemLinks);
            FItemLinks->AssignUsageData(source->GetItemLinks());
            ResetSubMenus(FItemLinks, copy, done);
        }
    }
    manager->DoBarAfterReset(this);
}

void TqbBar::ResetWithConfirmation() {
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    // The caption goes in as text: a "%" in it is no format.
    std::string text = LoadResourceString("39001").std_str();
    // Only the first "%s" is replaced, and a text without one is shown as loaded.
    if (const size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, FCaption.std_str());
    }
    const AnsiString title = ApplicationTitle();
    if (MessageBox(form != nullptr && form->HandleAllocated() ? form->GetHandle() : nullptr,
                   text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        Reset();
    }
}

void TqbBar::ResetToolbarClick(TPersistent*) {
    ResetWithConfirmation();
}
