#pragma once
// The leaves of the tree: text, CDATA sections, comments and processing
// instructions; and the document fragment.

#include "RiVEVNode.h"

// Character data: the node's value; offsets and counts in 16-bit units from 0.
class TRvCharacterData : public TRiVEVNode {
public:
    virtual const WideString& Data() const { return GetValue(); }
    virtual int Length() const { return GetValue().Length(); }
    // offset in 0..length-1 and count not negative, else INDEX_SIZE_ERR.
    virtual WideString SubstringData(int offset, int count) const;
    virtual void AppendData(const WideString& text);
    // offset in 0..length, else INDEX_SIZE_ERR.
    virtual void InsertData(int offset, const WideString& text);
    // offset in 0..length-1 and count not negative, else INDEX_SIZE_ERR.
    virtual void DeleteData(int offset, int count);
    virtual void ReplaceData(int offset, int count, const WideString& text);

protected:
    TRvCharacterData(WideString value, uint8_t type, TRiVEVDocument* document);

private:
    // The value, kept in the node: character data always has one.
    WideString FData;
};

class TRiVEVText : public TRvCharacterData {
public:
    // The text escaped (CharsToReference), not normalised.
    TRiVEVText(const WideString& text, TRiVEVDocument* document);
    // The text unchanged; the flag only selects this form.
    TRiVEVText(WideString text, TRiVEVDocument* document, bool raw);

    // Keeps the first offset units and hands the rest, escaped, to the caller
    // as a new unlinked text node.
    std::unique_ptr<TRiVEVText> SplitText(int offset);

    void Write(TStream* stream, int indent) override;
    // Character-data normalisation: references resolved, white space kept.
    void Normalize() override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;

protected:
    TRiVEVText(WideString text, uint8_t type, TRiVEVDocument* document);
};

class TRiVEVCData : public TRiVEVText {
public:
    // The text unchanged, never escaped or normalised.
    TRiVEVCData(const WideString& text, TRiVEVDocument* document);

    void Write(TStream* stream, int indent) override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;
};

class TRiVEVComment : public TRiVEVText {
public:
    // The text escaped, then normalised.
    TRiVEVComment(const WideString& text, TRiVEVDocument* document);

    void Write(TStream* stream, int indent) override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;

private:
    struct RawTag {};
    TRiVEVComment(const WideString& text, TRiVEVDocument* document, RawTag);
};

class TRiVEVPi : public TRiVEVNode {
public:
    // The target must be an XML name other than "xml" (INVALID_CHARACTER_ERR); the data is
    // escaped, then normalised as a plain value.
    TRiVEVPi(const WideString& target, const WideString& data, TRiVEVDocument* document);

    const WideString& Target() const { return GetName(); }
    const WideString& Data() const { return GetValue(); }

    void Write(TStream* stream, int indent) override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;

protected:
    bool NameMustBeValid() const override { return true; }

private:
    struct RawTag {};
    TRiVEVPi(const WideString& target, const WideString& data, TRiVEVDocument* document, RawTag);
};

// A free-standing list of nodes; nodes appended to it get no parent.
class TRvDocumentFragment : public TRiVEVNode {
public:
    explicit TRvDocumentFragment(TRiVEVDocument* document);
    ~TRvDocumentFragment() override;

    TRvNodeList* GetNodeList() const { return FList.get(); }

protected:
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    std::unique_ptr<TRvNodeList> FList;
};
