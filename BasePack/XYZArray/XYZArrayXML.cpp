// The XML form of an array: an "XYZ" element holding the version, the type
// word and one element per present axis, in the order X, Y, C, Z; each axis
// element holds its "Axis" description, its "Size" and its values as texts,
// and the sub-arrays of Z are nested "XYZ" elements.
//
// Numbers are written and read with a full stop whatever the user's locale.
// Doubles are written as the shortest text that reads back to the very same
// value, so a file written and read again holds what the array held.
//
// The reader looks every piece up among the element's own children, the
// first of that name winning, and raises at the first one missing; so each
// element of a document is looked at a bounded number of times however
// deeply the arrays nest. The lookups walk the parsed tree in place:
// nothing is copied.

#include "XMLText.h"
#include "XYZArray.h"
#include "XYZArrayForms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WideString.h"
#include "xml/RiVEVDocument.h"
#include "xml/RiVEVElement.h"
#include "xml/RvCharacterData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

const WideString kXYZ(u"XYZ");
const WideString kVersion(u"Version");
const WideString kType(u"Type");
const WideString kAxis(u"Axis");
const WideString kSize(u"Size");
const WideString kValue(u"Value");
const WideString kReal(u"Real");
const WideString kImag(u"Imag");
const WideString kX(u"X");
const WideString kY(u"Y");
const WideString kC(u"C");
const WideString kZ(u"Z");
const WideString kDataType(u"DataType");
const WideString kUnitType(u"UnitType");
const WideString kUnitMultiplier(u"UnitMultiplier");
const WideString kAxisFlags(u"AxisFlags");
const WideString kLabel(u"Label");
const WideString kUnits(u"Units");
const WideString kDescription(u"Description");
const WideString kFormat(u"Format");

constexpr int kVersionWritten = 2;

[[noreturn]] void Fail(const char* message) {
    throw TKZExceptions(AnsiString(message));
}

// ---------------------------------------------------------------------------
// Looking pieces up

// The element's first child element of that name; null when there is none.
TRiVEVElement* Lookup(const TRiVEVElement* element, const WideString& name) {
    for (TRiVEVElement* e = element->GetFirstChild(); e != nullptr; e = e->NextSibling())
        if (e->TagName() == name)
            return e;
    return nullptr;
}

// The next element of that name among the siblings after `after`.
TRiVEVElement* NextMatch(const TRiVEVElement* after, const WideString& name) {
    for (TRiVEVElement* e = after->NextSibling(); e != nullptr; e = e->NextSibling())
        if (e->TagName() == name)
            return e;
    return nullptr;
}

// How many of `count` "Value" elements there are from `first` on, so that
// an axis takes its room at once: grown value by value it would be held
// three times over while it moves.
unsigned int ValuesFrom(const TRiVEVElement* first, int count) {
    unsigned int n = 0;
    for (const TRiVEVElement* v = first; v != nullptr && static_cast<int>(n) < count;
         v = NextMatch(v, kValue))
        ++n;
    return n;
}

// The element's text (XMLText.h); empty when it has none.
WideString TextOf(const TRiVEVElement* element) {
    return ElementText(element);
}

AnsiString AnsiOf(const WideString& text) {
    return WideToAnsi(text);
}

int IntegerOf(const WideString& text) {
    return StrToInt(AnsiOf(text));
}

double DoubleOf(const WideString& text) {
    return StrToFloat(AnsiOf(text));
}

// The element's text in place when one text or CDATA node holds all of it
// (an empty view when there is none); false when several do, and the text
// must be joined (TextOf).
bool TextInPlace(const TRiVEVElement* element, std::u16string_view& text) {
    const TRvCharacterData* found = nullptr;
    for (const TRiVEVNode* n = element->GetFirstNode(); n != nullptr; n = n->Next()) {
        const uint8_t type = n->GetType();
        if (type != TEXT_NODE && type != CDATA_SECTION_NODE)
            continue;
        // A text node, nearly always, is answered without a dynamic_cast.
        const auto* data =
            typeid(*n) == typeid(TRiVEVText)
                ? static_cast<const TRvCharacterData*>(static_cast<const TRiVEVText*>(n))
                : dynamic_cast<const TRvCharacterData*>(n);
        if (data == nullptr)
            continue;
        if (found != nullptr)
            return false;
        found = data;
    }
    text = found != nullptr ? found->Data().view() : std::u16string_view();
    return true;
}

// DoubleOf of a text without copying it: an ASCII text is read where it
// stands; any other, and any text that is no number, goes the way of
// DoubleOf, which reads or refuses it as it always did.
double DoubleOf(std::u16string_view text) {
    char bytes[64];
    if (text.size() <= sizeof bytes) {
        std::size_t n = 0;
        for (; n < text.size() && text[n] < 0x80; ++n)
            bytes[n] = static_cast<char>(text[n]);
        double value = 0;
        if (n == text.size() && TryStrToFloatView(std::string_view(bytes, n), value))
            return value;
    }
    return DoubleOf(WideString(text));
}

// A 16-bit word of the form: a number that does not fit is a defect, not
// wrapped into another word.
uint16_t WordOf(const WideString& text, const char* outOfRange) {
    const int value = IntegerOf(text);
    if (value < 0 || value > 0xFFFF)
        Fail(outOfRange);
    return static_cast<uint16_t>(value);
}

// Brings a node to the container's rule however its reading ends: an array
// left behind by a failed read is still one that every walker can visit.
class TSizeRuleKeeper {
public:
    explicit TSizeRuleKeeper(TXYZArray& node) : node_(node) {}
    ~TSizeRuleKeeper() {
        try {
            XYZArrayForms::CutToShortestAxis(node_);
        } catch (...) {
            // Only an allocation can fail here (a shared body is copied
            // before it shrinks); the reader's own exception goes on.
        }
    }
    TSizeRuleKeeper(const TSizeRuleKeeper&) = delete;
    TSizeRuleKeeper& operator=(const TSizeRuleKeeper&) = delete;

private:
    TXYZArray& node_;
};

// The messages of a number axis, X or Y.
struct TAxisMessages {
    const char* missing;
    const char* noSize;
    const char* sizeWithoutText;
    const char* noValues;
    const char* valueWithoutText;
    const char* valueWithElements;
    const char* countMismatch;
};

const TAxisMessages kXMessages{
    "XYZ element missing X axis",
    "XML X element must have a Size",
    "XML X Size element must have a value",
    "XML X Axis must have Value elements",
    "XML X Value element must have data",
    "XML X Value element must hold a number only",
    "XML X Axis: Number of Value elements does not agree with Size value",
};

const TAxisMessages kYMessages{
    "XYZ element missing Y axis",
    "XML Y element must have a Size",
    "XML Y Size element must have a value",
    "XML Y Axis must have Value elements",
    "XML Y Value element must have data",
    "XML Y Value element must hold a number only",
    "XML Y Axis: Number of Value elements does not agree with Size value",
};

// A count read from a file agrees with a size only when it is that size; a
// negative count agrees with none.
bool Agrees(unsigned int size, int count) {
    return count >= 0 && size == static_cast<unsigned int>(count);
}

// ---------------------------------------------------------------------------
// Building elements

WideString AsciiText(const char* first, const char* last) {
    return WideString(std::u16string(first, last));
}

WideString NumberText(long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AsciiText(buffer, result.ptr);
}

// The shortest text that reads back to the same double. The reader takes
// decimal numbers only, so a value that is not finite has no form.
WideString DoubleText(double value) {
    if (!std::isfinite(value))
        Fail("XML cannot hold a value that is not a finite number.");
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return AsciiText(buffer, result.ptr);
}

// A description's text as the document holds it. The parser keeps no text
// of blanks alone, and XML has no place at all for the control characters
// other than tab, line feed and carriage return.
WideString DescriptionText(const AnsiString& text) {
    bool blank = true;
    for (char byte : text.view()) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            Fail("XML cannot hold a control character of a text.");
        blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    }
    if (blank && !text.IsEmpty())
        Fail("XML cannot hold a text of blanks alone.");
    return AnsiToWide(text);
}

TRiVEVElement* AddElement(TRiVEVDocument* document, TRiVEVElement* parent, const WideString& name) {
    return parent->AppendChild(document->CreateElement(name));
}

// An element with the text as it stands. The text node is built as it is
// and appended without normalisation: a text node made from the text would
// take a reference in it ("&amp;") for markup and resolve it. An empty text
// leaves the element without text.
TRiVEVElement* AddTextElement(TRiVEVDocument* document, TRiVEVElement* parent,
                              const WideString& name, WideString text) {
    TRiVEVElement* element = AddElement(document, parent, name);
    if (!text.IsEmpty())
        element->AppendChild(std::make_unique<TRiVEVText>(std::move(text), document, true));
    return element;
}

} // namespace

// ---------------------------------------------------------------------------
// The form of one node

class TXYZArrayXMLForm {
public:
    static const TAxisInfo::TAxisInfoValues& Body(const TAxisInfo& info) { return *info.body_; }

    // The "Axis" element of a description, appended to parent once whole.
    static void WriteDescription(TRiVEVDocument* document, TRiVEVElement* parent,
                                 const TAxisInfo::TAxisInfoValues& values) {
        // An element without text leaves the Format as it was, which for the
        // fresh description of a reader is the default.
        if (values.Format.IsEmpty())
            Fail("XML cannot hold an empty Format.");
        std::unique_ptr<TRiVEVElement> axis = document->CreateElement(kAxis);
        TRiVEVElement* a = axis.get();
        AddTextElement(document, a, kDataType, NumberText(static_cast<uint16_t>(values.DataType)));
        AddTextElement(document, a, kUnitType, NumberText(values.UnitType));
        AddTextElement(document, a, kUnitMultiplier, NumberText(values.UnitMultiplier));
        AddTextElement(document, a, kAxisFlags, NumberText(values.AxisFlags));
        AddTextElement(document, a, kLabel, DescriptionText(values.Label));
        AddTextElement(document, a, kUnits, DescriptionText(values.Units));
        AddTextElement(document, a, kDescription, DescriptionText(values.Description));
        AddTextElement(document, a, kFormat, DescriptionText(values.Format));
        parent->AppendChild(std::move(axis));
    }

    // Fills the "XYZ" element xyz with the node; depth counts from 1 at the
    // root of the tree written.
    static void WriteNode(const TXYZArray& node, TRiVEVDocument* document, TRiVEVElement* xyz,
                          unsigned int depth) {
        if (depth > TXYZArray::MaxReadDepth)
            Fail("XML cannot hold arrays nested more than 256 levels deep.");
        AddTextElement(document, xyz, kVersion, NumberText(kVersionWritten));
        AddTextElement(document, xyz, kType, NumberText(node.GetArrayType()));
        if (node.HasXAxis())
            WriteNumbers(document, xyz, kX, node.X);
        if (node.HasYAxis())
            WriteNumbers(document, xyz, kY, node.Y);
        if (node.HasCAxis()) {
            TRiVEVElement* c = AddElement(document, xyz, kC);
            WriteDescription(document, c, Body(node.C));
            AddTextElement(document, c, kSize, NumberText(node.C.size()));
            for (const std::complex<double>& v : node.C) {
                TRiVEVElement* value = AddElement(document, c, kValue);
                AddTextElement(document, value, kReal, DoubleText(v.real()));
                AddTextElement(document, value, kImag, DoubleText(v.imag()));
            }
        }
        if (node.HasZAxis()) {
            TRiVEVElement* z = AddElement(document, xyz, kZ);
            WriteDescription(document, z, Body(node.Z));
            AddTextElement(document, z, kSize, NumberText(node.Z.size()));
            for (const TXYZArray& child : node.Z)
                WriteNode(child, document, AddElement(document, z, kXYZ), depth + 1);
        }
    }

    // Reads the "XYZ" element into node; depth counts from 1 at the root.
    static void ReadNode(TXYZArray& node, TRiVEVElement* element, unsigned int depth) {
        const TSizeRuleKeeper keeper(node);
        if (depth > TXYZArray::MaxReadDepth)
            Fail("XML XYZ elements are nested more than 256 levels deep");
        if (!(element->TagName() == kXYZ))
            Fail("Malformed XYZ DATA element");

        const TRiVEVElement* version = Lookup(element, kVersion);
        if (version == nullptr)
            Fail("XYZ element must have a Version");
        const WideString versionText = TextOf(version);
        if (versionText.IsEmpty())
            Fail("XYZ Version element must have a value");
        // Earlier versions read as this one.
        if (IntegerOf(versionText) > kVersionWritten)
            Fail("Incorrect XYZ version value in XML file");

        const TRiVEVElement* type = Lookup(element, kType);
        if (type == nullptr)
            Fail("XYZ element must have a Type");
        const WideString typeText = TextOf(type);
        if (typeText.IsEmpty())
            Fail("XYZ Type element must have a value");
        // The whole word is kept, bits without an axis included; only the
        // axis bits say which elements follow.
        node.ArrayType = WordOf(typeText, "XYZ Type element must hold a number from 0 to 65535");

        if (node.HasXAxis())
            ReadNumbers(node.X, element, kX, kXMessages);
        if (node.HasYAxis())
            ReadNumbers(node.Y, element, kY, kYMessages);
        if (node.HasCAxis())
            ReadComplex(node.C, element);
        if (node.HasZAxis())
            ReadChildren(node, element, depth);
    }

private:
    static void WriteNumbers(TRiVEVDocument* document, TRiVEVElement* xyz, const WideString& name,
                             const TXYZNumericAxis<double>& axis) {
        TRiVEVElement* holder = AddElement(document, xyz, name);
        WriteDescription(document, holder, Body(axis));
        AddTextElement(document, holder, kSize, NumberText(axis.size()));
        for (double v : axis)
            AddTextElement(document, holder, kValue, DoubleText(v));
    }

    // The axis's own description from an "Axis" element, when there is one;
    // a faulty description never fails the array.
    static void ReadDescription(TAxisInfo& info, const TRiVEVElement* holder) {
        if (TRiVEVElement* axis = Lookup(holder, kAxis))
            info.LoadXML(axis);
    }

    static void ReadNumbers(TXYZNumericAxis<double>& axis, const TRiVEVElement* element,
                            const WideString& name, const TAxisMessages& m) {
        TRiVEVElement* holder = Lookup(element, name);
        if (holder == nullptr)
            Fail(m.missing);
        ReadDescription(axis, holder);
        const TRiVEVElement* size = Lookup(holder, kSize);
        if (size == nullptr)
            Fail(m.noSize);
        const WideString sizeText = TextOf(size);
        if (sizeText.IsEmpty())
            Fail(m.sizeWithoutText);
        const int count = IntegerOf(sizeText);
        if (count != 0) {
            const TRiVEVElement* value = Lookup(holder, kValue);
            if (value == nullptr)
                Fail(m.noValues);
            axis.reserve(ValuesFrom(value, count));
            // The first `count` values; fewer when the element holds fewer.
            for (int i = 0; i < count && value != nullptr; ++i) {
                // Elements inside a value would be lost without a word.
                if (value->HasChild())
                    Fail(m.valueWithElements);
                std::u16string_view inPlace;
                if (TextInPlace(value, inPlace)) {
                    if (inPlace.empty())
                        Fail(m.valueWithoutText);
                    axis.push_back(DoubleOf(inPlace));
                } else {
                    const WideString text = TextOf(value);
                    if (text.IsEmpty())
                        Fail(m.valueWithoutText);
                    axis.push_back(DoubleOf(text));
                }
                if (i + 1 < count)
                    value = NextMatch(value, kValue);
            }
        }
        if (!Agrees(axis.size(), count))
            Fail(m.countMismatch);
    }

    static void ReadComplex(TXYZNumericAxis<std::complex<double>>& axis,
                            const TRiVEVElement* element) {
        TRiVEVElement* holder = Lookup(element, kC);
        if (holder == nullptr)
            Fail("Could not find a C axis");
        ReadDescription(axis, holder);
        const TRiVEVElement* size = Lookup(holder, kSize);
        if (size == nullptr)
            Fail("C Axis must have a size element");
        const WideString sizeText = TextOf(size);
        // This one defect has always been raised as the text alone; the
        // readers of the data files turn it into a TKZExceptions.
        if (sizeText.IsEmpty())
            throw "C Axis Size Element must have a value";
        const int count = IntegerOf(sizeText);
        if (count != 0) {
            const TRiVEVElement* value = Lookup(holder, kValue);
            if (value == nullptr)
                Fail("XML C Axis must have Value elements");
            axis.reserve(ValuesFrom(value, count));
            for (int i = 0; i < count && value != nullptr; ++i) {
                // A missing or empty part counts as 0.
                double re = 0.0;
                double im = 0.0;
                if (const TRiVEVElement* real = Lookup(value, kReal))
                    re = PartOf(real);
                if (const TRiVEVElement* imag = Lookup(value, kImag))
                    im = PartOf(imag);
                axis.push_back(std::complex<double>(re, im));
                if (i + 1 < count)
                    value = NextMatch(value, kValue);
            }
        }
        if (!Agrees(axis.size(), count))
            Fail("XML C Axis: Number of Value elements does not agree with Size value ");
    }

    // A part of a complex value: 0 when it has no text.
    static double PartOf(const TRiVEVElement* part) {
        std::u16string_view inPlace;
        if (TextInPlace(part, inPlace))
            return inPlace.empty() ? 0.0 : DoubleOf(inPlace);
        const WideString text = TextOf(part);
        return text.IsEmpty() ? 0.0 : DoubleOf(text);
    }

    static void ReadChildren(TXYZArray& node, const TRiVEVElement* element, unsigned int depth) {
        const TRiVEVElement* holder = Lookup(element, kZ);
        if (holder == nullptr)
            Fail("Could not find the Z axis in a XYZ element");
        ReadDescription(node.Z, holder);
        const TRiVEVElement* size = Lookup(holder, kSize);
        if (size == nullptr)
            Fail("XML XYZ Z element must have a Size");
        const WideString sizeText = TextOf(size);
        if (sizeText.IsEmpty())
            Fail("XML XYZ Z Size element must have a value");
        // Only checked for a number: the children are counted as read.
        (void)IntegerOf(sizeText);
        TXYZArray child;
        for (TRiVEVElement* e = holder->GetFirstChild(); e != nullptr; e = e->NextSibling()) {
            if (!(e->TagName() == kXYZ))
                continue;
            ReadNode(child, e, depth + 1);
            node.Z.push_back(child);
            child.ClearAll();
        }
    }
};

// ---------------------------------------------------------------------------
// Descriptions

bool TAxisInfo::TAxisInfoValues::SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const {
    if (document == nullptr || parent == nullptr)
        return false;
    try {
        TXYZArrayXMLForm::WriteDescription(document, parent, *this);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAxisInfo::TAxisInfoValues::LoadXML(TRiVEVElement* axis) {
    if (axis == nullptr)
        return false;
    try {
        // A number field is 0 unless its element has a text, and a missing
        // element ends the reading there.
        auto element = [axis](const WideString& name, const char* missing) {
            const TRiVEVElement* found = Lookup(axis, name);
            if (found == nullptr)
                Fail(missing);
            return TextOf(found);
        };
        auto number = [&](const WideString& name, const char* missing) {
            const WideString value = element(name, missing);
            return value.IsEmpty() ? 0 : IntegerOf(value);
        };
        // The three 16-bit fields take no number that does not fit them.
        auto word = [&](const WideString& name, const char* missing) -> uint16_t {
            const WideString value = element(name, missing);
            return value.IsEmpty() ? 0 : WordOf(value, "XML XYZ Axis value out of range");
        };
        auto text = [&](const WideString& name, const char* missing, AnsiString& field) {
            const WideString value = element(name, missing);
            if (!value.IsEmpty())
                field = AnsiOf(value);
        };
        DataType = DT_None;
        DataType =
            static_cast<TKZDataType>(word(kDataType, "XML XYZ Axis DataType element not found"));
        UnitType = 0;
        UnitType = word(kUnitType, "XML XYZ Axis UnitType element not found");
        UnitMultiplier = 0;
        UnitMultiplier = word(kUnitMultiplier, "XML XYZ Axis UnitMultiplier element not found");
        AxisFlags = 0;
        AxisFlags = number(kAxisFlags, "XML XYZ Axis AxisFlags element not found");
        text(kLabel, "XML XYZ Axis Label element not found", Label);
        text(kUnits, "XML XYZ Axis Units element not found", Units);
        text(kDescription, "XML XYZ Axis Description element not found", Description);
        text(kFormat, "XML XYZ Axis Format element not found", Format);
        return true;
    } catch (...) {
        return false;
    }
}

bool TAxisInfo::SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const {
    return body_->SaveXML(document, parent);
}

bool TAxisInfo::LoadXML(TRiVEVElement* axis) {
    // The body may be shared with another array, which must not change.
    MakeUnique();
    return body_->LoadXML(axis);
}

// ---------------------------------------------------------------------------
// Arrays

bool TXYZArray::SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const {
    if (document == nullptr || parent == nullptr)
        return false;
    std::unique_ptr<TRiVEVElement> xyz = document->CreateElement(kXYZ);
    TXYZArrayXMLForm::WriteNode(*this, document, xyz.get(), 1);
    parent->AppendChild(std::move(xyz));
    return true;
}

bool TXYZArray::LoadXML(TRiVEVElement* element) {
    if (element == nullptr)
        return false;
    // A load replaces the array or, when it fails, leaves it as it was.
    TXYZArray fresh;
    TXYZArrayXMLForm::ReadNode(fresh, element, 1);
    // Only the type word and the axes belong to the form: the name and the
    // legend labels stay this array's own.
    const TAxisInfo* const mine[] = {&X, &Y, &Z, &C};
    const TAxisInfo* const read[] = {&fresh.X, &fresh.Y, &fresh.Z, &fresh.C};
    for (int i = 0; i < 4; ++i)
        read[i]->SetGraphLegendLabel(mine[i]->GetGraphLegendLabel());
    fresh.Name = Name;
    *this = fresh;
    return true;
}

WideString ElementText(const TRiVEVElement* element) {
    std::u16string text;
    for (const TRiVEVNode* n = element ? element->GetFirstNode() : nullptr; n != nullptr;
         n = n->Next()) {
        const uint8_t type = n->GetType();
        if (type != TEXT_NODE && type != CDATA_SECTION_NODE)
            continue;
        if (const auto* data = dynamic_cast<const TRvCharacterData*>(n))
            text += data->Data().view();
    }
    return WideString(std::move(text));
}
