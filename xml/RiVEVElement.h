#pragma once
// Containers, elements and attributes: what the readers of the system's XML
// data navigate.
//
// A container keeps all its children in one list in document order: its
// attributes first (the parser adds them before any content), then text,
// CDATA sections, comments, processing instructions and child elements.
// Attribute names compare without regard to case, tag names with regard to
// case. Lists handed out by the query operations hold clones and belong to
// the caller.

#include "RiVEVNode.h"
#include "RvCharacterData.h"

class TRiVEVAttr;
class TRiVEVElement;

class TRvContainer : public TRiVEVNode {
public:
    ~TRvContainer() override;

    TRiVEVNode* GetFirstNode() const { return FNodeList.GetFirst(); }
    TRvNodeList* GetNodeList() const { return const_cast<TRvNodeList*>(&FNodeList); }
    TRvNodeList* GetChildList() const override { return GetNodeList(); }

    // The value of the first attribute of that name, empty when there is none.
    WideString GetAttribute(const WideString& name) const;
    // At least one attribute.
    bool HasAttribute() const;
    TRiVEVAttr* GetAttributeNode(const WideString& name) const;
    TRiVEVAttr* GetFirstAttribute() const;
    // An existing attribute gets the value escaped (CharsToReference) and
    // normalised; otherwise a new attribute is appended.
    void SetAttribute(const WideString& name, const WideString& value);
    // The parser's form: the value unchanged, then normalised.
    void FSetAttribute(const WideString& name, const WideString& value);
    // Takes the attribute over and answers it.
    TRiVEVAttr* SetAttributeNode(TRiVEVAttr* attribute);
    // Null when there is no such attribute; the version and encoding of a
    // document cannot be removed (INUSE_ATTRIBUTE_ERR).
    std::unique_ptr<TRiVEVAttr> RemoveAttribute(const WideString& name);
    std::unique_ptr<TRiVEVAttr> RemoveAttributeNode(TRiVEVAttr* attribute);
    std::unique_ptr<TRiVEVNode> RemoveNode(TRiVEVNode* node);
    std::unique_ptr<TRiVEVComment> RemoveComment(TRiVEVComment* comment);
    std::unique_ptr<TRiVEVPi> RemovePI(TRiVEVPi* pi);
    std::unique_ptr<TRiVEVPi> RemovePI(const WideString& target);
    // Inserts after the reference (appends with a null reference).
    TRiVEVNode* InsertNode(TRiVEVNode* node, TRiVEVNode* reference);

    void SetComment(TRiVEVComment* comment);
    void SetPI(TRiVEVPi* pi);
    TRiVEVComment* GetFirstComment() const;
    TRiVEVPi* GetFirstPI() const;
    bool HasComment() const;
    bool HasPI() const;

    // Append a clone of every node of that type to the list; the clones take
    // the list's owner node as parent and the list's document.
    void GetAttributes(TRvNodeList* list) const { GetTypeList(list, ATTRIBUTE_NODE); }
    void GetComments(TRvNodeList* list) const { GetTypeList(list, COMMENT_NODE); }
    void GetPIs(TRvNodeList* list) const { GetTypeList(list, PROCESSING_INSTRUCTION_NODE); }
    void GetTypeList(TRvNodeList* list, uint8_t type) const;

protected:
    TRvContainer(const WideString& name, uint8_t type, TRiVEVDocument* document,
                 bool nameMustBeValid);
    TRvContainer(const TRvName& name, uint8_t type, TRiVEVDocument* document);
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;
    // Gives the container a new, empty list.
    void ResetNodeList();

private:
    TRvNodeList FNodeList;
};

class TRiVEVElement : public TRvContainer {
public:
    // An invalid XML name raises INVALID_CHARACTER_ERR.
    TRiVEVElement(const WideString& name, TRiVEVDocument* document);
    // A name body taken from an element that was made with a valid name.
    TRiVEVElement(const TRvName& name, TRiVEVDocument* document);

    const WideString& TagName() const { return GetName(); }
    // The first child element; other nodes before it are skipped.
    TRiVEVElement* GetFirstChild() const;
    // The next or previous element of the same list.
    TRiVEVElement* NextSibling() const;
    TRiVEVElement* PreviousSibling() const;
    // At least one child element.
    bool HasChild() const;
    // The index-th child element from 1 (1 or less: the first).
    TRiVEVElement* GetChild(int index) const;
    // The first text child; blank character data leaves none.
    TRiVEVText* GetFirstCharData() const;

    // A new list owned by the caller, holding a deep clone of this element when
    // its tag name equals name (with regard to case), then of every matching
    // descendant, depth first in document order. The clones report this
    // element as their parent.
    std::unique_ptr<TRvNodeList> GetElementsByTagName(const WideString& name) const;
    void GetByTagName(const WideString& name, TRvNodeList* list) const;
    // The element GetElementsByTagName would clone first (this element or a
    // descendant), without copying anything; null when none matches.
    TRiVEVElement* GetFirstElementByTagName(const WideString& name) const;

    // Clones of the attributes of this element and its descendants whose
    // declared type equals type.
    std::unique_ptr<TRvNodeList> GetAttributesByType(char type) const;
    void GetByType(char type, TRvNodeList* list) const;
    void GetChildren(TRvNodeList* list) const { GetTypeList(list, ELEMENT_NODE); }
    void GetCharDatas(TRvNodeList* list) const { GetTypeList(list, TEXT_NODE); }
    void GetCDatas(TRvNodeList* list) const { GetTypeList(list, CDATA_SECTION_NODE); }

    // Appends the node; a node already in a list raises INUSE_ATTRIBUTE_ERR and stays
    // with the caller.
    TRiVEVNode* AppendChild(TRiVEVNode* node);
    template <class T> T* AppendChild(std::unique_ptr<T> node) {
        AppendChild(static_cast<TRiVEVNode*>(node.get()));
        return node.release();
    }
    std::unique_ptr<TRiVEVElement> RemoveChild(TRiVEVElement* element);

    // Appends the text node, resolves its references and removes and destroys
    // it again when its text is then blank.
    void SetCharData(TRiVEVText* text);
    void SetCharData(std::unique_ptr<TRiVEVText> text);
    bool HasCharData() const;
    std::unique_ptr<TRiVEVText> RemoveCharData(TRiVEVText* text);
    void SetCData(TRiVEVCData* cdata);
    TRiVEVCData* GetFirstCData() const;
    bool HasCData() const;
    std::unique_ptr<TRiVEVCData> RemoveCData(TRiVEVCData* cdata);

    // Sets the owner document of this element and of its whole subtree.
    void SetDocument(TRiVEVDocument* document);
    // Appends a clone of every non-attribute node of the other element.
    void InsertElementContent(TRiVEVElement* other);

    // Deep: the clone's list receives a clone of every node of this list.
    std::unique_ptr<TRiVEVNode> CloneNode() const override;
    void Write(TStream* stream, int indent) override;
    // Checks this element and its descendants against the document type;
    // problems go to the parser's error list.
    void Validate() override;

protected:
    bool NameMustBeValid() const override { return true; }

private:
    // Resolves the appended text's references and drops it when blank.
    void KeepCharData(TRiVEVText* text);
};

class TRiVEVAttr : public TRiVEVNode {
public:
    // Not standard; the value escaped (CharsToReference) and normalised.
    TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document);
    TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document,
               bool standard);
    // The value unchanged, then normalised; the last flag only selects this form.
    TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document,
               bool standard, bool raw);
    // The parser's form with a name body taken from a node made with a valid
    // name: not standard, the value unchanged, then normalised.
    TRiVEVAttr(const TRvName& name, const WideString& value, TRiVEVDocument* document);

    const WideString& Name() const { return GetName(); }
    const WideString& Value() const { return GetValue(); }
    bool Specified() const { return !GetValue().IsEmpty(); }
    bool StandardAttribute() const { return FStandard; }
    // The declared type code from the document type; ':' (CDATA) when none.
    char GetAttrType() const;

    // Attribute-value normalisation.
    void Normalize() override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;
    void Write(TStream* stream, int indent) override;

protected:
    bool NameMustBeValid() const override { return true; }

private:
    struct CloneTag {};
    TRiVEVAttr(const TRiVEVAttr& source, CloneTag);

    bool FStandard = false;
};

// A map of named nodes; it owns its list and the nodes in it.
class TNamedNodeMap {
public:
    explicit TNamedNodeMap(TRiVEVDocument* document);
    ~TNamedNodeMap();
    TNamedNodeMap(const TNamedNodeMap&) = delete;
    TNamedNodeMap& operator=(const TNamedNodeMap&) = delete;

    TRiVEVNode* GetNamedItem(const WideString& name) const;
    // Replaces (and destroys) an item of the same name and type.
    TRiVEVNode* SetNamedItem(TRiVEVNode* node);
    std::unique_ptr<TRiVEVNode> RemoveNamedItem(const WideString& name, uint8_t type);
    TRiVEVNode* Item(int index) const;
    int Length() const;

private:
    std::unique_ptr<TRvNodeList> FList;
    TRiVEVDocument* FDocument;
};
