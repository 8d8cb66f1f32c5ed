// The XML form of a parameter set: a "Frame" element per set, holding its
// frame information, one element per value, "Graph" elements for nested sets,
// "DATA" elements for datasets, "BDATA" elements for byte blobs and nested
// "Frame" elements for the elements of its parameter arrays.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "BasePack/XYZArray/XMLText.h"
#include "Parameter.h"
#include "platform/rtl/SysUtils.h"
#include "xml/RiVEVParser.h"

namespace {

// Texts of the data files are Windows-1252. The document is written as
// UTF-8, which holds every one of its characters, so each text reads back
// byte for byte; ISO-8859-1 would lose the characters of 0x80 to 0x9F (the
// euro sign, curly quotes, dashes). Control characters other than tab, line
// feed and carriage return have no place in an XML document at all.
// A text of blanks alone would read back empty: the parser keeps no blank
// character data.
WideString ToXml(const std::string& bytes) {
    bool blank = true;
    for (unsigned char c : bytes) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw TKZExceptions(AnsiString("XML cannot hold a control character of a text."));
        blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    }
    if (blank && !bytes.empty())
        throw TKZExceptions(AnsiString("XML cannot hold a text of blanks alone."));
    return AnsiToWide(AnsiString(bytes));
}

std::string FromXml(const WideString& text) {
    return WideToAnsi(text).std_str();
}

WideString Number(long long value) {
    return WideString(AnsiString::Format("%lld", value));
}

// The element's text (XMLText.h); empty when there is none.
WideString TextOf(const TRiVEVElement* element) {
    return ElementText(element);
}

int IntegerOf(const WideString& text) {
    return StrToInt(FromXml(text));
}

// An identifier read as an offset from its range base: one that an
// identifier cannot hold is a defect, never wrapped onto another one.
TDataAwareTypes IdentifierOf(long long offset, int base) {
    const long long id = offset + base;
    if (id < INT16_MIN || id > INT16_MAX)
        throw TKZExceptions(AnsiString("XML identifier out of range"));
    return static_cast<TDataAwareTypes>(id);
}

// A "Code" attribute is a 16-bit field: a number it cannot hold is a defect,
// not wrapped onto another code.
int CodeOf(const WideString& text) {
    const int value = IntegerOf(text);
    if (value < INT16_MIN || value > UINT16_MAX)
        throw TKZExceptions(AnsiString("XML Code out of range"));
    return static_cast<int16_t>(value);
}

bool IsNamed(const TRiVEVElement* element, const char16_t* name) {
    return element->TagName() == WideString(name);
}

// The first element of that name among `first` and its following siblings.
// The pieces of a "Graph" or "DATA" element are looked up among its own
// children like every other piece: a search of its whole subtree would find
// a nested element's piece, and would cross the nested levels again at every
// level.
TRiVEVElement* FindSibling(TRiVEVElement* first, const char16_t* name) {
    for (TRiVEVElement* e = first; e != nullptr; e = e->NextSibling())
        if (IsNamed(e, name))
            return e;
    return nullptr;
}

// How deeply "Frame" and "Graph" elements nest below `top`, counted without
// recursion so that no document can exhaust the stack here.
int FrameDepth(TRiVEVElement* top) {
    struct Item {
        TRiVEVElement* element;
        int depth;
    };
    std::vector<Item> work{{top, 0}};
    int deepest = 0;
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        deepest = std::max(deepest, item.depth);
        for (TRiVEVElement* child = item.element->GetFirstChild(); child != nullptr;
             child = child->NextSibling()) {
            const bool nests = IsNamed(child, u"Frame") || IsNamed(child, u"Graph");
            work.push_back({child, item.depth + (nests ? 1 : 0)});
        }
    }
    return deepest;
}

// A double as the shortest text that reads back to the same value.
WideString DoubleText(double value) {
    if (!std::isfinite(value))
        throw TKZExceptions(AnsiString("XML cannot hold a value that is not a finite number."));
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return WideString(AnsiString(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

TRiVEVElement* AppendElement(TRiVEVDocument* document, TRiVEVElement* parent,
                             const WideString& name) {
    return parent->AppendChild(document->CreateElement(name));
}

// The text goes in as it is: a text node made the usual way would take a
// reference in the text ("&amp;") for markup and resolve it.
void AppendText(TRiVEVDocument* document, TRiVEVElement* element, const WideString& text) {
    if (text.IsEmpty())
        return;
    element->AppendChild(std::make_unique<TRiVEVText>(text, document, true));
}

TRiVEVElement* AppendTextElement(TRiVEVDocument* document, TRiVEVElement* parent,
                                 const WideString& name, const WideString& text) {
    TRiVEVElement* element = AppendElement(document, parent, name);
    AppendText(document, element, text);
    return element;
}

void AppendComment(TRiVEVDocument* document, TRiVEVElement* element, const WideString& text) {
    std::unique_ptr<TRiVEVComment> comment = document->CreateComment(text);
    element->SetComment(comment.get());
    comment.release();
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

namespace {

// How the readers take the children of an element.
enum class TReadKind : uint8_t {
    First, // the first of its name
    All,   // every one, in order; an empty one ends the reading as a defect
    Each,  // every one, an empty one included
};

struct TReadName {
    const char16_t* name;
    TReadKind kind;
};

// The children the readers take below one kind of element.
struct TChildRule {
    std::vector<TReadName> names;
    // The first element child of any name counts (its presence alone).
    bool firstElement = false;
    // The children of a set: any element with a read attribute is a value.
    bool values = false;
    // The frame information: from the first "Type" on every element is read
    // as one of the run of types.
    bool typeRun = false;
};

const TChildRule kUnread{};
// The document element: the parameters' frame and the data array.
const TChildRule kRoot{{{u"Frame", TReadKind::First}, {u"XYZ", TReadKind::First}}};
const TChildRule kFrame{{{u"FrameInfo", TReadKind::First},
                         {u"Frame", TReadKind::All},
                         {u"Graph", TReadKind::All},
                         {u"DATA", TReadKind::All},
                         {u"BDATA", TReadKind::All}},
                        false,
                        true};
const TChildRule kGraph{{{u"Type", TReadKind::First},
                         {u"Frame", TReadKind::All},
                         {u"Graph", TReadKind::All},
                         {u"DATA", TReadKind::All},
                         {u"BDATA", TReadKind::All}},
                        false,
                        true};
const TChildRule kFrameInfo{{{u"Location", TReadKind::First},
                             {u"Index", TReadKind::First},
                             {u"Size", TReadKind::First},
                             {u"Type", TReadKind::First}},
                            false,
                            false,
                            true};
const TChildRule kData{{{u"Type", TReadKind::First}, {u"XYZ", TReadKind::First}}, true};
const TChildRule kXyz{{{u"Version", TReadKind::First},
                       {u"Type", TReadKind::First},
                       {u"X", TReadKind::First},
                       {u"Y", TReadKind::First},
                       {u"Z", TReadKind::First},
                       {u"C", TReadKind::First}}};
const TChildRule kNumberAxis{
    {{u"Axis", TReadKind::First}, {u"Size", TReadKind::First}, {u"Value", TReadKind::All}}};
// An empty complex value reads as 0.
const TChildRule kComplexAxis{
    {{u"Axis", TReadKind::First}, {u"Size", TReadKind::First}, {u"Value", TReadKind::Each}}};
const TChildRule kChildAxis{
    {{u"Axis", TReadKind::First}, {u"Size", TReadKind::First}, {u"XYZ", TReadKind::All}}};
const TChildRule kAxis{{{u"DataType", TReadKind::First},
                        {u"UnitType", TReadKind::First},
                        {u"UnitMultiplier", TReadKind::First},
                        {u"AxisFlags", TReadKind::First},
                        {u"Label", TReadKind::First},
                        {u"Units", TReadKind::First},
                        {u"Description", TReadKind::First},
                        {u"Format", TReadKind::First}}};
// A number may hold no element at all: the first one makes it a defect.
const TChildRule kNumberValue{{}, true};
const TChildRule kComplexValue{{{u"Real", TReadKind::First}, {u"Imag", TReadKind::First}}};

bool Named(const TRiVEVElement& element, const char16_t* name) {
    return element.TagName().view() == std::u16string_view(name);
}

// The rule for the children of `element`, by its name and where it stands.
// Where a name is read in more than one place the rule reads more than any
// one of them, never less.
const TChildRule& ChildRuleOf(const TRiVEVElement& element) {
    const auto* parent = dynamic_cast<const TRiVEVElement*>(element.GetParent());
    if (parent == nullptr)
        return kRoot;
    static const std::pair<const char16_t*, const TChildRule*> kByName[] = {
        {u"Frame", &kFrame},  {u"Graph", &kGraph},   {u"FrameInfo", &kFrameInfo},
        {u"DATA", &kData},    {u"XYZ", &kXyz},       {u"X", &kNumberAxis},
        {u"Y", &kNumberAxis}, {u"C", &kComplexAxis}, {u"Z", &kChildAxis},
        {u"Axis", &kAxis}};
    for (const auto& [name, rule] : kByName)
        if (Named(element, name))
            return *rule;
    if (Named(element, u"Value"))
        return Named(*parent, u"C") ? kComplexValue : kNumberValue;
    return kUnread;
}

} // namespace

// What one open element's children were: which read names have had their
// first one kept, and what the readers will make of the rest.
struct TParameter::TXMLReadFilter::TOpen {
    const TRiVEVElement* element = nullptr;
    const TChildRule* rule = &kUnread;
    // Bit i: the first child named as the rule's i-th name was kept.
    uint32_t firstKept = 0;
    bool elementKept = false;
    // The run of "Type" elements of the frame information began.
    bool runBegun = false;
    // An empty element was kept where the readers take every one in order:
    // its reading fails, so nothing of that kind after it is read.
    bool failed = false;
    // A kept child is a "Frame" or "Graph" or holds one.
    bool holdsSet = false;
};

TParameter::TXMLReadFilter::TXMLReadFilter() = default;
TParameter::TXMLReadFilter::~TXMLReadFilter() = default;

bool TParameter::TXMLReadFilter::ElementMatters(const TRiVEVElement& element) {
    // The element's own children are all decided: what they left is known.
    bool holdsSet = false;
    if (!FOpen.empty() && FOpen.back().element == &element) {
        holdsSet = FOpen.back().holdsSet;
        FOpen.pop_back();
    }
    const auto* parent = dynamic_cast<const TRiVEVElement*>(element.GetParent());
    if (parent == nullptr)
        return true;
    // The open elements are nested, so the parent is the innermost one, when
    // it has one.
    if (FOpen.empty() || FOpen.back().element != parent)
        FOpen.push_back(TOpen{parent, &ChildRuleOf(*parent)});
    TOpen& open = FOpen.back();
    const TChildRule& rule = *open.rule;
    const bool empty = element.GetFirstNode() == nullptr;

    bool matters = false;
    bool takesEvery = false;
    bool failsEmpty = false;
    if (Named(element, u"Frame") || Named(element, u"Graph") || holdsSet) {
        matters = true;
        open.holdsSet = true;
    }
    std::size_t i = 0;
    for (const TReadName& read : rule.names) {
        if (Named(element, read.name)) {
            if (read.kind == TReadKind::First) {
                if ((open.firstKept & (1u << i)) == 0) {
                    open.firstKept |= 1u << i;
                    matters = true;
                    if (rule.typeRun && Named(element, u"Type")) {
                        open.runBegun = true;
                        failsEmpty = true;
                    }
                }
            } else {
                takesEvery = true;
                failsEmpty = read.kind == TReadKind::All;
            }
            break;
        }
        ++i;
    }
    // On a child of a set only the attributes a reader takes are left.
    if (rule.values && element.HasAttribute())
        takesEvery = true;
    // Once the types' run began every element is read as one.
    if (open.runBegun && !matters) {
        takesEvery = true;
        failsEmpty = true;
    }
    if (takesEvery && !open.failed)
        matters = true;
    if (rule.firstElement && !open.elementKept)
        matters = true;
    if (matters) {
        open.elementKept = true;
        if (empty && failsEmpty)
            open.failed = true;
    }
    return matters;
}

bool TParameter::TXMLReadFilter::NodeMatters(const TRiVEVNode& node, const TRiVEVElement& element) {
    if (node.GetType() != ATTRIBUTE_NODE || node.GetValue().IsEmpty())
        return false;
    const auto* parent = dynamic_cast<const TRiVEVElement*>(element.GetParent());
    if (parent == nullptr || !(Named(*parent, u"Frame") || Named(*parent, u"Graph")))
        return false;
    // GetAttribute finds names without regard to case.
    return XMLCompareText(node.GetName(), u"Type") == 0 ||
           XMLCompareText(node.GetName(), u"Code") == 0;
}

bool TParameter::LoadXML(TRiVEVDocument* document) {
    try {
        TRiVEVElement* root = document ? document->GetDocumentElement() : nullptr;
        if (root == nullptr || !root->HasChild())
            return false;
        TRiVEVElement* frame = FindSibling(root->GetFirstChild(), u"Frame");
        if (frame == nullptr || !frame->HasChild())
            return false;
        // Deeper nesting than the binary form allows is a damaged file.
        if (FrameDepth(frame) > MaxNesting)
            return false;
        // Read into a set of its own, which replaces this one's values only
        // when the whole frame was read: a failed load changes nothing.
        TParameter fresh;
        int location = 0;
        int index = 0;
        std::vector<TDataAwareTypes> arrays;
        fresh.LoadXMLInfoNode(frame, location, index, arrays);
        for (TDataAwareTypes id : arrays) {
            fresh.PAIds.push_back(id);
            fresh.PAValues.emplace_back();
        }
        fresh.LoadXMLParameterAt(frame->GetFirstChild(), 0);
        // As the binary reader does, the enum texts and the home index stay.
        fresh.EnumTexts = std::move(EnumTexts);
        fresh.HomeIdx = HomeIdx;
        TakeOver(std::move(fresh));
        return true;
    } catch (...) {
        return false;
    }
}

void TParameter::LoadXMLInfoNode(TRiVEVElement* frame, int& location, int& index,
                                 std::vector<TDataAwareTypes>& arrays) {
    arrays.clear();
    try {
        TRiVEVElement* info = frame ? FindSibling(frame->GetFirstChild(), u"FrameInfo") : nullptr;
        if (info == nullptr)
            throw 0;
        TRiVEVElement* first = info->GetFirstChild();
        auto integerOf = [&](const char16_t* name) {
            const TRiVEVElement* element = FindSibling(first, name);
            if (element == nullptr)
                throw 0;
            const WideString text = TextOf(element);
            if (text.IsEmpty())
                throw 0;
            return IntegerOf(text);
        };
        location = integerOf(u"Location");
        index = integerOf(u"Index");
        const int size = integerOf(u"Size");
        if (size != 0) {
            TRiVEVElement* type = FindSibling(first, u"Type");
            if (type == nullptr)
                throw 0;
            for (TRiVEVElement* e = type; e != nullptr; e = e->NextSibling()) {
                const WideString text = TextOf(e);
                if (text.IsEmpty())
                    throw 0;
                arrays.push_back(IdentifierOf(IntegerOf(text), kPABase));
            }
        }
        if (arrays.size() != static_cast<std::size_t>(size < 0 ? -1 : size) || size < 0)
            throw 0;
    } catch (...) {
        throw TKZExceptions(AnsiString("XML Error Reading an Info element"));
    }
}

void TParameter::LoadXMLParameter(TRiVEVElement* first, int) {
    LoadXMLParameterAt(first, 0);
}

void TParameter::LoadXMLParameterAt(TRiVEVElement* first, int depth) {
    for (TRiVEVElement* e = first; e != nullptr; e = e->NextSibling()) {
        try {
            const WideString typeText = e->GetAttribute(u"Type");
            const int type = typeText.IsEmpty() ? -1 : static_cast<int8_t>(IntegerOf(typeText));
            const WideString codeText = e->GetAttribute(u"Code");
            const int code = codeText.IsEmpty() ? -1 : CodeOf(codeText);

            if (IsNamed(e, u"Frame")) {
                if (depth >= MaxNesting)
                    throw TKZExceptions(AnsiString("XML Error Loading File"));
                int location = 0;
                int index = 0;
                std::vector<TDataAwareTypes> arrays;
                LoadXMLInfoNode(e, location, index, arrays);
                TParameter element;
                for (TDataAwareTypes id : arrays) {
                    element.PAIds.push_back(id);
                    element.PAValues.emplace_back();
                }
                element.LoadXMLParameterAt(e->GetFirstChild(), depth + 1);
                if (location < 0 || static_cast<std::size_t>(location) >= PAValues.size())
                    throw TKZExceptions(
                        AnsiString("XML Frame Location names no parameter array of its parent."));
                PAValues[static_cast<std::size_t>(location)].push_back(std::move(element));
            } else if (IsNamed(e, u"Graph")) {
                if (depth >= MaxNesting)
                    throw TKZExceptions(AnsiString("XML Error Loading File"));
                const TRiVEVElement* typeElement = FindSibling(e->GetFirstChild(), u"Type");
                if (typeElement == nullptr)
                    throw TKZExceptions(AnsiString("XML GRAPH missing Type element."));
                const WideString text = TextOf(typeElement);
                if (text.IsEmpty())
                    throw TKZExceptions(AnsiString("XML DATA Type element must have a value"));
                const TDataAwareTypes id = IdentifierOf(IntegerOf(text), kParmBase);
                TParameter nested;
                nested.LoadXMLParameterAt(e->GetFirstChild(), depth + 1);
                ParmIds.push_back(id);
                ParmValues.push_back(std::move(nested));
            } else if (IsNamed(e, u"DATA")) {
                LoadXMLXYZData(e);
            } else if (IsNamed(e, u"BDATA")) {
                LoadXMLBinaryData(e);
            } else if (type == dakString) {
                SzIds.push_back(IdentifierOf(code, kSzBase));
                SzValues.push_back(FromXml(TextOf(e)));
            } else if (type == dakInteger) {
                const int value = IntegerOf(TextOf(e));
                IntIds.push_back(IdentifierOf(code, kIntBase));
                IntValues.push_back(value);
            } else if (type == dakDouble) {
                const double value = StrToFloat(FromXml(TextOf(e)));
                DblIds.push_back(IdentifierOf(code, kDblBase));
                DblValues.push_back(value);
            } else if (type == dakBoolean) {
                const bool value = IntegerOf(TextOf(e)) == 1;
                BoolIds.push_back(IdentifierOf(code, kBoolBase));
                BoolValues.push_back(value);
            } else if (type == dakNothing || type >= dakParameter) {
                throw TKZExceptions(AnsiString(IntToStr(type)) +
                                    " - Unknown Data Aware Type in XML File");
            }
        } catch (TKZExceptions& caught) {
            TKZExceptions shown(caught, AnsiString("in TParameter::LoadXMLParameter"));
            ShowExceptionDialog(shown, false);
            throw;
        } catch (...) {
            throw TKZExceptions(AnsiString("XML Error Loading File"));
        }
    }
}

void TParameter::LoadXMLXYZData(TRiVEVElement* data) {
    try {
        if (data == nullptr || !IsNamed(data, u"DATA"))
            throw TKZExceptions(AnsiString("XML DATA element missing"));
        if (!data->HasChild())
            throw TKZExceptions(AnsiString("XML DATA element must have sub elements."));
        const TRiVEVElement* type = FindSibling(data->GetFirstChild(), u"Type");
        if (type == nullptr)
            throw TKZExceptions(AnsiString("XML DATA missing Type element."));
        const WideString typeText = TextOf(type);
        if (typeText.IsEmpty())
            throw TKZExceptions(AnsiString("XML DATA Type element must have a value"));
        const TDataAwareTypes id = IdentifierOf(IntegerOf(typeText), kXYZBase);
        TRiVEVElement* xyz = FindSibling(data->GetFirstChild(), u"XYZ");
        if (xyz == nullptr)
            throw TKZExceptions(AnsiString("XML DATA missing XYZ element."));
        // The array reader's defects arrive as exceptions.
        TXYZArray array;
        array.LoadXML(xyz);
        XYZIds.push_back(id);
        XYZValues.emplace_back(std::move(array));
    } catch (TKZExceptions& caught) {
        TKZExceptions shown(caught, AnsiString("in TParameter::LoadXMLXYZData"));
        ShowExceptionDialog(shown, false);
        throw;
    } catch (const AnsiString& text) {
        throw TKZExceptions(text);
    } catch (const char* text) {
        throw TKZExceptions(AnsiString(text));
    } catch (...) {
        throw TKZExceptions(AnsiString("XML Error Loading XYZ Data"));
    }
}

void TParameter::LoadXMLBinaryData(TRiVEVElement* bdata) {
    try {
        if (bdata == nullptr || !IsNamed(bdata, u"BDATA"))
            throw 0;
        const WideString typeText = bdata->GetAttribute(u"Type");
        const WideString codeText = bdata->GetAttribute(u"Code");
        if (typeText.IsEmpty() || codeText.IsEmpty())
            throw 0;
        if (static_cast<int8_t>(IntegerOf(typeText)) < 0)
            throw 0;
        const int code = CodeOf(codeText);
        if (code < 0)
            throw 0;
        const std::u16string text = TextOf(bdata).u16();
        if (text.size() % 2 != 0)
            throw 0;
        auto digit = [](char16_t c) { return c < u'A' ? c - u'0' : (c & 0xF) + 9; };
        std::vector<uint8_t> bytes(text.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
        VPIds.push_back(IdentifierOf(code, kVPBase));
        VPValues.push_back(std::move(bytes));
    } catch (...) {
        throw TKZExceptions(AnsiString("XML error reading Binary DATA element."));
    }
}

// ---------------------------------------------------------------------------
// Writing

bool TParameter::SaveXML(AnsiString fileName) {
    try {
        auto document = std::make_unique<TRiVEVDocument>();
        auto parser = std::make_unique<TRiVEVParser>(nullptr);
        document->AssignParser(parser.get());
        document->SetEncoding(u"UTF-8");

        std::unique_ptr<TRiVEVElement> root = document->CreateElement(u"Quarvel");
        AppendComment(document.get(), root.get(),
                      u"Note: Incorrectly editing this file will make Quarvel unable to load it.");
        const std::time_t now = std::time(nullptr);
        char stamp[64] = "";
        ctime_r(&now, stamp);
        AppendTextElement(document.get(), root.get(), u"Time", WideString(stamp));
        TRiVEVElement* top = document->SetDocumentElement(std::move(root));

        // The file is written whatever the elements answered; a set that could
        // not be written whole is still reported.
        const bool whole = SaveXMLNodes(document.get(), top, 0, 0, true);
        document->Write(fileName);
        return whole;
    } catch (...) {
        return false;
    }
}

bool TParameter::SaveXMLParmNodes(TRiVEVDocument* document, TRiVEVElement* parent, int location,
                                  int index) {
    return SaveXMLNodes(document, parent, location, index, true);
}

void TParameter::SaveXMLInfoNode(TRiVEVDocument* document, TRiVEVElement* frame, int location,
                                 int index) {
    try {
        std::unique_ptr<TRiVEVElement> info = document->CreateElement(u"FrameInfo");
        AppendComment(document, info.get(), u"Internal data used to help load the file.");
        AppendTextElement(document, info.get(), u"Location", Number(location));
        AppendTextElement(document, info.get(), u"Index", Number(index));
        AppendTextElement(document, info.get(), u"Size",
                          Number(static_cast<long long>(PAIds.size())));
        for (std::size_t p = 0; p < PAIds.size(); ++p) {
            if (PAIds[p] < kPABase)
                throw TKZExceptions(AnsiString("XML Invalid Frame Info code"));
            TRiVEVElement* type =
                AppendTextElement(document, info.get(), u"Type", Number(PAIds[p] - kPABase));
            type->SetAttribute(u"Size", Number(static_cast<long long>(PAValues[p].size())));
            type->SetAttribute(u"Code", WideString(DATLabel(PAIds[p])));
        }
        frame->AppendChild(std::move(info));
    } catch (...) {
        throw TKZExceptions(AnsiString("XML Error creating a ParmInfo element"));
    }
}

// The top-level set and every parameter-array element get a frame of their
// own, for that is where the reader looks for them; a nested set is written
// straight into its "Graph" element, where a frame would be read as a
// parameter-array element.
bool TParameter::SaveXMLNodes(TRiVEVDocument* document, TRiVEVElement* parent, int location,
                              int index, bool openFrame) {
    try {
        TRiVEVElement* into = parent;
        if (openFrame) {
            into = AppendElement(document, parent, u"Frame");
            if (!SzIds.empty()) {
                const TDataAwareTypes id = SzIds.front();
                if (id == DAT::szIdString || id == DAT::szIUTFrame || id == DAT::szSwitchSettings ||
                    id == DAT::szprmNodeTag)
                    into->SetAttribute(u"Name", ToXml(SzValues.front()));
            }
            SaveXMLInfoNode(document, into, location, index);
        } else if (!PAIds.empty()) {
            // Without frame information the reader could not tell which
            // array an element belongs to: such a set has no XML form.
            return false;
        }

        auto valueElement = [&](TDataAwareTypes id, int type, int base, const WideString& text) {
            TRiVEVElement* e = AppendElement(document, into, WideString(DATLabel(id)));
            e->SetAttribute(u"Type", Number(type));
            e->SetAttribute(u"Code", Number(id - base));
            AppendText(document, e, text);
        };
        for (std::size_t i = 0; i < SzIds.size(); ++i)
            valueElement(SzIds[i], dakString, kSzBase, ToXml(SzValues[i]));
        for (std::size_t i = 0; i < IntIds.size(); ++i)
            valueElement(IntIds[i], dakInteger, kIntBase, Number(IntValues[i]));
        for (std::size_t i = 0; i < DblIds.size(); ++i)
            valueElement(DblIds[i], dakDouble, kDblBase, DoubleText(DblValues[i]));
        for (std::size_t i = 0; i < BoolIds.size(); ++i)
            valueElement(BoolIds[i], dakBoolean, kBoolBase, Number(BoolValues[i] ? 1 : 0));

        for (std::size_t i = 0; i < XYZIds.size(); ++i) {
            TRiVEVElement* data = AppendElement(document, into, u"DATA");
            AppendTextElement(document, data, u"Name", WideString(DATLabel(XYZIds[i])));
            AppendTextElement(document, data, u"Type", Number(XYZIds[i] - kXYZBase));
            if (!XYZValues[i].Get().SaveXML(document, data))
                return false;
        }
        for (std::size_t i = 0; i < ParmIds.size(); ++i) {
            TRiVEVElement* graph = AppendElement(document, into, u"Graph");
            AppendComment(document, graph, u"Graph parameters");
            AppendTextElement(document, graph, u"Name", WideString(DATLabel(ParmIds[i])));
            AppendTextElement(document, graph, u"Type", Number(ParmIds[i] - kParmBase));
            if (!ParmValues[i].SaveXMLNodes(document, graph, 0, 0, false))
                return false;
        }
        for (std::size_t i = 0; i < VPIds.size(); ++i) {
            // The reader takes no negative code.
            if (VPIds[i] < kVPBase)
                return false;
            TRiVEVElement* blob = AppendElement(document, into, u"BDATA");
            blob->SetAttribute(u"Name", WideString(DATLabel(VPIds[i])));
            blob->SetAttribute(u"Type", Number(dakVoidPointer));
            blob->SetAttribute(u"Code", Number(VPIds[i] - kVPBase));
            AnsiString hex;
            for (uint8_t byte : VPValues[i])
                hex.cat_printf("%02X", byte);
            AppendText(document, blob, WideString(hex));
        }
        for (std::size_t p = 0; p < PAValues.size(); ++p)
            for (std::size_t k = 0; k < PAValues[p].size(); ++k)
                if (!PAValues[p][k].SaveXMLNodes(document, into, static_cast<int>(p),
                                                 static_cast<int>(k), true))
                    return false;
        return true;
    } catch (...) {
        return false;
    }
}
