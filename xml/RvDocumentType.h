#pragma once
// The document-type declaration: its name and external identifier, and the
// list that holds its declarations. Declarations are not read: the parser
// skips an internal subset, and nothing external is fetched.

#include "RiVEVNode.h"

// A node that may name an external text by a system and a public literal.
class TRvExternalNode : public TRiVEVNode {
public:
    // Stores the literal, then retrieves the external text.
    void SetSystemLiteral(const WideString& text);
    void SetPublicLiteral(const WideString& text) { FPublicLiteral = text; }
    const WideString& GetSystemLiteral() const { return FSystemLiteral; }
    const WideString& GetPublicLiteral() const { return FPublicLiteral; }

    virtual void Retrieve() = 0;

protected:
    TRvExternalNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
                    bool nameMustBeValid);

    WideString FSystemLiteral;
    WideString FPublicLiteral;
};

class TRvDocumentType : public TRvExternalNode {
public:
    TRvDocumentType(const WideString& name, TRiVEVDocument* document);
    ~TRvDocumentType() override;

    TRvNodeList* GetContentList() const { return FContentList.get(); }
    TRvNodeList* GetChildList() const override { return FContentList.get(); }
    TRiVEVNode* GetFirstNode() const { return FContentList->GetFirst(); }
    // The first entity declaration of that name (without regard to case).
    TRiVEVNode* GetEntityDecl(const WideString& name) const;

    // Nothing is fetched: an external subset is not read.
    void Retrieve() override {}
    void Write(TStream* stream, int indent) override;

protected:
    bool NameMustBeValid() const override { return true; }
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    std::unique_ptr<TRvNodeList> FContentList;
};
