#pragma once
// The sub-menu editor: a caption-only window standing on top of the open
// menu of a sub-item's or popup menu's links, so that while customising the
// user drops commands into that menu and rearranges them; the menu follows
// the window when it is dragged. At most one is open.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"

#include "platform/gui/Forms.h"

class TqbBarSubMenuEditor : public TForm {
public:
    explicit TqbBarSubMenuEditor(TComponent* owner);
    ~TqbBarSubMenuEditor() override;

    TqbBarItemLinks* GetItemLinks() const { return itemLinks_; }
    // Null frees the editor.
    void SetItemLinks(TqbBarItemLinks* value);

    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);

protected:
    void CreateParams(TCreateParams& params) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Dispatch(TMessage& message) override;

private:
    friend void BuildqbBarSubMenuEditor(TqbBarSubMenuEditor* form);
    void WMGetMinMaxInfo(TMessage& message);
    void WMMove(TMessage& message);
    void WMNCLButtonDown(TMessage& message);
    TCustomqbBarControl* MenuWindow() const;
    // Closes the links' menu window when one is open.
    void HideMenu();

    TqbBarItemLinks* itemLinks_ = nullptr;
    // The component that owns the links (a sub-item, a popup menu), kept
    // apart: its notice comes when the links are gone already.
    TComponent* linksOwner_ = nullptr;
    int menuWidth_ = 0;
};

void BuildqbBarSubMenuEditor(TqbBarSubMenuEditor* form);

// Enters customising mode for the links' manager, opens the editor (or
// takes the open one) on `itemLinks` and shows it.
void ShowqbBarSubMenuEditor(TqbBarItemLinks* itemLinks);
// The open editor, null when none.
TqbBarSubMenuEditor* qbBarSubMenuEditor();
