#include "RvDocumentType.h"

#include "RiVEVDocument.h"

TRvExternalNode::TRvExternalNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
                                 bool nameMustBeValid)
    : TRiVEVNode(name, type, document, nameMustBeValid) {}

void TRvExternalNode::SetSystemLiteral(const WideString& text) {
    FSystemLiteral = text;
    Retrieve();
}

TRvDocumentType::TRvDocumentType(const WideString& name, TRiVEVDocument* document)
    : TRvExternalNode(name, DOCUMENT_TYPE_NODE, document, true),
      FContentList(std::make_unique<TRvNodeList>(document, this)) {}

TRvDocumentType::~TRvDocumentType() = default;

void TRvDocumentType::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    chains.push_back(DetachChainOf(FContentList.get()));
}

TRiVEVNode* TRvDocumentType::GetEntityDecl(const WideString& name) const {
    return FContentList->GetChild(name, ENTITY_NODE);
}

void TRvDocumentType::Write(TStream* stream, int indent) {
    (void)indent;
    TRiVEVDocument* document = GetOwnerDocument();
    TWriteMode mode = document ? document->GetWriteMode() : wmStandard;
    WideString literal = FPublicLiteral.IsEmpty() ? FSystemLiteral : FPublicLiteral;
    WriteText(stream, u"<!DOCTYPE ");
    WriteText(stream, FName.view());
    if (mode == wmStandalone || (mode == wmStandard && literal.IsEmpty())) {
        WriteText(stream, u" [");
        if (FContentList->GetFirst())
            WriteText(stream, u"\r\n");
        for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next())
            n->Write(stream, 3);
        WriteText(stream, u"]>\r\n");
    } else {
        if (literal.IsEmpty())
            literal = FName + WideString(u".dtd");
        if (!FPublicLiteral.IsEmpty()) {
            WriteText(stream, u" PUBLIC \"");
            WriteText(stream, FPublicLiteral.view());
            WriteText(stream, u"\" \"");
            WriteText(stream, FSystemLiteral.view());
            WriteText(stream, u"\"");
        } else {
            WriteText(stream, u" SYSTEM \"");
            WriteText(stream, literal.view());
            WriteText(stream, u"\"");
        }
        WriteText(stream, u" []>\r\n");
    }
    if (document)
        document->SetLastOutputWasText(false);
}
