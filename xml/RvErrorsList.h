#pragma once
// The validation problems a parser collects instead of raising them.

#include "platform/rtl/AnsiString.h"

#include <memory>
#include <vector>

class TRiVEVNode;
class TStrings;

class TRvError {
public:
    TRvError(const AnsiString& message, TRiVEVNode* node) : Message(message), Node(node) {}

    AnsiString Message;
    // The node the problem concerns; not owned, may be null.
    TRiVEVNode* Node;
};

// Owns its errors.
class TRvErrorsList {
public:
    void Add(std::unique_ptr<TRvError> error) { FItems.push_back(std::move(error)); }
    void Add(const AnsiString& message, TRiVEVNode* node) {
        Add(std::make_unique<TRvError>(message, node));
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    // 0-based.
    TRvError* Items(int index) const;
    void Clear() { FItems.clear(); }

    // Appends every error's message, in order.
    void CreateMessagesList(TStrings* strings) const;
    // Appends the name of every error's node (empty for none), in order.
    void CreateNodesList(TStrings* strings) const;

private:
    std::vector<std::unique_ptr<TRvError>> FItems;
};
