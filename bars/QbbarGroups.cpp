// Item groups: one assignment of Enabled or Visible reaches every member,
// items and nested groups, which never hold their own group.

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

TqbBarGroup::TqbBarGroup(TComponent* owner) : TComponent(owner) {}

// Leaves the manager first, then withdraws the free notification from each member, since members
// outlive the group and would otherwise keep a pointer to it.
TqbBarGroup::~TqbBarGroup() {
    if (barManager_ != nullptr) {
        barManager_->RemoveGroup(this);
    }
    for (TComponent* member : members_) {
        member->RemoveFreeNotification(this);
    }
}

void TqbBarGroup::SetName(const AnsiString& name) {
    // Compared before the base call, because afterwards the stored name would already equal the
    // new one. UpdateGroups then runs with the new name in place.
    const bool changed = name != GetName();
    TComponent::SetName(name);
    if (changed && CustomizedBy(barManager_)) {
        UpdateGroups();
    }
}

// Throws on an index outside 0 to count - 1. Delete and Move rely on this check before they touch
// the vector.
TComponent* TqbBarGroup::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw Exception(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return members_[static_cast<size_t>(index)];
}

int TqbBarGroup::GetIndex() const {
    return barManager_ != nullptr ? barManager_->IndexOfGroup(this) : -1;
}

// Does nothing for a group without a manager, whose index is -1. The range of the new value is not
// checked here but left to MoveGroup.
void TqbBarGroup::SetIndex(int value) {
    const int index = GetIndex();
    if (barManager_ != nullptr && index >= 0 && value != index) {
        barManager_->MoveGroup(index, value);
    }
}

// Searches depth first and counts a group as containing itself. The recursion ends because Add
// refuses any nesting that would close a circle.
bool TqbBarGroup::Contains(const TqbBarGroup* group) const {
    if (group == this) {
        return true;
    }
    for (TComponent* member : members_) {
        const auto* nested = dynamic_cast<const TqbBarGroup*>(member);
        if (nested != nullptr && nested->Contains(group)) {
            return true;
        }
    }
    return false;
}

// Null, duplicates and components that are neither items nor groups are ignored silently; only a
// circular nesting throws. If A holds B, then B.Add(A) finds B inside A and throws, as does
// A.Add(A). A new member keeps its own Enabled and Visible until the group's value next changes.
void TqbBarGroup::Add(TComponent* component) {
    if (component == nullptr || IndexOf(component) >= 0) {
        return;
    }
    auto* group = dynamic_cast<TqbBarGroup*>(component);
    if (group == nullptr && dynamic_cast<TqbBarItem*>(component) == nullptr) {
        return;
    }
    if (group != nullptr && group->Contains(this)) {
        throw Exception(LoadResourceString("39012"));
    }
    members_.push_back(component);
    // Makes the component report its destruction to Notification, which drops it from the list.
    component->FreeNotification(this);
}

void TqbBarGroup::Delete(int index) {
    // Fetched before the erase, both for the range check and because the pointer is still needed
    // afterwards.
    TComponent* member = GetItem(index);
    members_.erase(members_.begin() + index);
    member->RemoveFreeNotification(this);
}

void TqbBarGroup::Remove(TComponent* component) {
    const int index = IndexOf(component);
    if (index >= 0) {
        Delete(index);
    }
}

int TqbBarGroup::IndexOf(const TComponent* component) const {
    auto it = std::find(members_.begin(), members_.end(), component);
    return it == members_.end() ? -1 : static_cast<int>(it - members_.begin());
}

void TqbBarGroup::Move(int curIndex, int newIndex) {
    TComponent* member = GetItem(curIndex);
    // Called only for its range check. It must come before the erase, or a bad target index would
    // throw with the member already taken out.
    GetItem(newIndex);
    members_.erase(members_.begin() + curIndex);
    // The new index is the final position: with A B C D, Move(0, 2) first leaves B C D and then
    // gives B C A D. The last index equals the shortened size, so the insert appends.
    members_.insert(members_.begin() + newIndex, member);
}

namespace {

// Runs `change` with the manager's update lock on unless the group loads or
// goes, and gives the lock back its former state in any case.
template <class Change> void UnderLock(TqbBarGroup* group, Change change) {
    TqbBarManager* manager = group->GetBarManager();
    // Remembering the former state lets calls nest: a nested group finds the lock on and leaves it
    // on, and only the outermost call releases it.
    const bool was = manager != nullptr && manager->GetLockUpdate();
    if (manager != nullptr && !group->ComponentState.Contains(csLoading) &&
        !group->ComponentState.Contains(csDestroying)) {
        manager->SetLockUpdate(true);
    }
    try {
        change();
    } catch (...) {
        if (manager != nullptr) {
            manager->SetLockUpdate(was);
        }
        throw;
    }
    if (manager != nullptr) {
        manager->SetLockUpdate(was);
    }
}

} // namespace

// Assigning the value the group already has stops here, so members changed individually since then
// are not brought back into line.
void TqbBarGroup::SetEnabled(bool value) {
    if (enabled_ == value) {
        return;
    }
    enabled_ = value;
    UnderLock(this, [&] {
        // Walks a copy, so a setter that leads to a change in the member list cannot invalidate
        // the loop's iterators.
        for (TComponent* member : std::vector<TComponent*>(members_)) {
            if (auto* item = dynamic_cast<TqbBarItem*>(member)) {
                item->SetEnabled(value);
            } else if (auto* group = dynamic_cast<TqbBarGroup*>(member)) {
                group->SetEnabled(value);
            }
        }
    });
}

void TqbBarGroup::SetVisible(TqbBarItemVisible value) {
    if (visible_ == value) {
        return;
    }
    visible_ = value;
    UnderLock(this, [&] {
        for (TComponent* member : std::vector<TComponent*>(members_)) {
            if (auto* item = dynamic_cast<TqbBarItem*>(member)) {
                item->SetVisible(value);
            } else if (auto* group = dynamic_cast<TqbBarGroup*>(member)) {
                // A nested group applies its own equality test, so one that already has this value
                // does not pass it on to its members.
                group->SetVisible(value);
            }
        }
    });
}

void TqbBarGroup::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component != this) {
        // Only the list entry goes; the component is being removed, so its notification is not
        // withdrawn here. A component that is not a member leaves the list unchanged.
        members_.erase(std::remove(members_.begin(), members_.end(), component), members_.end());
    }
}
