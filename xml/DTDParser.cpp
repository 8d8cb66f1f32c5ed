#include "DTDParser.h"

#include "RiVEVDocument.h"
#include "RiVEVElement.h"
#include "RvCharacterData.h"
#include "RvCustomReference.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"
#include "XMLFileStream.h"

namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool SameText(const WideString& a, const char16_t* b) {
    return XMLCompareText(a, WideString(b)) == 0;
}

} // namespace

TDTDParser::TDTDParser(TRiVEVDocument* document, TRvDocumentType* documentType)
    : FDocument(document), FDocumentType(documentType ? documentType
                                         : document   ? document->GetDocumentType()
                                                      : nullptr) {}

// ---------------------------------------------------------------------------
// Entry points

void TDTDParser::ParseInternalSubset(WideString text, const AnsiString& fileName, int line) {
    // The text moves into the frame: a subset of very many declarations is
    // then held once while they are read.
    FFrames.clear();
    FFrames.push_back(TFrame{std::move(text.u16()), 0, WideString()});
    FFileName = fileName;
    FLine = line;
    FOpenSections = 0;
    ParseDeclarations(true);
}

void TDTDParser::ParseExternal(const WideString& text, const AnsiString& fileName) {
    FFrames.assign(1, TFrame{text.u16(), 0, WideString()});
    FFileName = fileName;
    FLine = 1;
    FOpenSections = 0;
    ParseDeclarations(false);
}

void TDTDParser::Parse(const AnsiString& fileName) {
    TXMLFileStream file(fileName, xfGenericRead, xfFileShareRead, xfOpenExisting,
                        xfFileAttributeNormal);
    FFileName = fileName;
    Parse(&file);
}

void TDTDParser::Parse(TStream* stream) {
    AnsiString name = FFileName;
    stream->SetPosition(0);
    int64_t size = stream->GetSize();
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (!bytes.empty())
        stream->ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));
    ParseExternal(DecodeExternalText(AnsiString(bytes)), name);
}

std::unique_ptr<TRvContentModel> TDTDParser::ParseContentModelText(const WideString& text) {
    FFrames.assign(1, TFrame{text.u16(), 0, WideString()});
    FLine = 1;
    auto model = ParseContentSpec();
    SkipSpaces(true);
    if (Peek() != 0)
        Illegal();
    return model;
}

// ---------------------------------------------------------------------------
// Reading

void TDTDParser::Error(const AnsiString& message) const {
    throw ERiVEVParserError(message, FFileName, FLine);
}

AnsiString TDTDParser::TokenText() const {
    const TFrame& frame = FFrames.back();
    const std::u16string& t = frame.text;
    std::size_t p = frame.pos;
    if (p >= t.size())
        return AnsiString();
    std::size_t end = p;
    if (IsNameChar(t[p])) {
        while (end < t.size() && IsNameChar(t[end]))
            ++end;
    } else if (t[p] == u'<' || t[p] == u'#') {
        ++end;
        while (end < t.size() && (IsNameChar(t[end]) || t[end] == u'!' || t[end] == u'-' ||
                                  t[end] == u'[' || t[end] == u'?'))
            ++end;
    } else {
        end = p + 1;
    }
    return WideToAnsi(WideString(t.substr(p, end - p)));
}

void TDTDParser::Illegal(bool fullStop) {
    // The end of an entity's text is no token of its own.
    while (FFrames.size() > 1 && FFrames.back().pos >= FFrames.back().text.size())
        FFrames.pop_back();
    if (Peek() == 0)
        Error("Unexpected end of file.");
    Error(AnsiString::Format(fullStop ? "Illegal occurence of \"%s\"."
                                      : "Illegal occurence of \"%s\"",
                             TokenText().c_str()));
}

char16_t TDTDParser::Peek() {
    while (FFrames.back().pos >= FFrames.back().text.size()) {
        if (FFrames.size() == 1)
            return 0;
        FFrames.pop_back();
    }
    return FFrames.back().text[FFrames.back().pos];
}

char16_t TDTDParser::PeekAt(std::size_t offset) {
    Peek();
    const TFrame& frame = FFrames.back();
    std::size_t p = frame.pos + offset;
    return p < frame.text.size() ? frame.text[p] : 0;
}

char16_t TDTDParser::Get() {
    char16_t c = Peek();
    if (c == 0)
        return 0;
    ++FFrames.back().pos;
    if (c == u'\n' && FFrames.size() == 1)
        ++FLine;
    return c;
}

bool TDTDParser::StartsWith(const char16_t* text, bool ignoreCase) {
    Peek();
    const TFrame& frame = FFrames.back();
    std::size_t n = std::char_traits<char16_t>::length(text);
    if (frame.pos + n > frame.text.size())
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = frame.text[frame.pos + i];
        char16_t b = text[i];
        if (ignoreCase ? XMLUpCase(a) != XMLUpCase(b) : a != b)
            return false;
    }
    return true;
}

void TDTDParser::Skip(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        Get();
}

bool TDTDParser::AtReference() {
    return Peek() == u'%' && IsFirstNameChar(PeekAt(1));
}

void TDTDParser::SkipSpaces(bool expand) {
    for (;;) {
        char16_t c = Peek();
        if (IsSpace(c))
            Get();
        else if (expand && AtReference())
            ExpandReference();
        else
            return;
    }
}

void TDTDParser::ExpandReference() {
    Get(); // "%"
    std::u16string name;
    for (;;) {
        TFrame& frame = FFrames.back();
        if (frame.pos >= frame.text.size())
            Error("Entity reference does not have closing semicolon.");
        char16_t c = frame.text[frame.pos++];
        if (c == u';')
            break;
        if (c == u'\n' && FFrames.size() == 1)
            ++FLine;
        name += c;
    }
    WideString entityName(name);
    TRvCustomEntityDecl* declaration =
        FDocumentType ? FDocumentType->GetEntityDecl(entityName) : nullptr;
    if (!declaration || !declaration->IsParameterEntity())
        Error(AnsiString::Format(
            "Can't retrieve parameter entity value. Entity \"%s\" is not declared.",
            WideToAnsi(entityName).c_str()));
    for (const TFrame& frame : FFrames)
        if (!frame.entity.IsEmpty() && XMLCompareText(frame.entity, entityName) == 0)
            Error(AnsiString::Format("Parameter entity \"%s\" refers to itself.",
                                     WideToAnsi(entityName).c_str()));
    if (static_cast<int>(FFrames.size()) > MaxEntityExpansionDepth)
        Error(AnsiString::Format("Entity references are nested too deeply (more than %d levels).",
                                 MaxEntityExpansionDepth));
    const std::u16string& value = declaration->GetValue().u16();
    FExpanded += static_cast<long>(value.size());
    if (FExpanded > MaxEntityExpansionUnits)
        Error(AnsiString::Format("Entity expansion exceeds %ld characters.",
                                 MaxEntityExpansionUnits));
    FFrames.push_back(TFrame{value, 0, entityName});
}

WideString TDTDParser::Name(bool tokenAllowed) {
    SkipSpaces(true);
    char16_t c = Peek();
    if (!(tokenAllowed ? IsNameChar(c) : IsFirstNameChar(c)))
        Illegal();
    std::u16string name;
    while (IsNameChar(Peek()))
        name += Get();
    return WideString(std::move(name));
}

WideString TDTDParser::Literal() {
    SkipSpaces(true);
    char16_t quote = Peek();
    if (quote != u'"' && quote != u'\'')
        Illegal();
    // A literal is read within one text: the quote that closes it belongs to
    // the same entity (or the main text) as the one that opened it.
    Get();
    std::u16string value;
    TFrame& frame = FFrames.back();
    for (;;) {
        if (frame.pos >= frame.text.size())
            Error("Unexpected end of file.");
        char16_t c = frame.text[frame.pos++];
        if (c == u'\n' && FFrames.size() == 1)
            ++FLine;
        if (c == quote)
            break;
        value += c;
    }
    return WideString(std::move(value));
}

void TDTDParser::Expect(char16_t c) {
    SkipSpaces(true);
    if (Peek() != c)
        Illegal();
    Get();
}

// ---------------------------------------------------------------------------
// Declarations

void TDTDParser::ParseDeclarations(bool internal) {
    if (!FDocumentType)
        return;
    for (;;) {
        SkipSpaces(false);
        char16_t c = Peek();
        if (c == 0) {
            if (FOpenSections > 0)
                Error("Conditional section does not have a matching end-tag.");
            return;
        }
        if (StartsWith(u"<![", false) && ConditionalSectionAllowed(internal))
            ParseConditionalSection();
        else if (FOpenSections > 0 && StartsWith(u"]]>", false)) {
            Skip(3);
            --FOpenSections;
        } else if (StartsWith(u"<!--", false))
            ParseComment();
        else if (StartsWith(u"<!ELEMENT", true))
            ParseElementDecl();
        else if (StartsWith(u"<!ATTLIST", true))
            ParseAttListDecl();
        else if (StartsWith(u"<!ENTITY", true))
            ParseEntityDecl();
        else if (StartsWith(u"<!NOTATION", true))
            ParseNotationDecl();
        else if (StartsWith(u"<?", false))
            ParsePI();
        else if (AtReference()) {
            // The reference stays in the model, and its text is read as
            // declarations in its place.
            std::size_t start = FFrames.back().pos + 1;
            std::size_t end = FFrames.back().text.find(u';', start);
            if (end != std::u16string::npos) {
                WideString name(FFrames.back().text.substr(start, end - start));
                FDocumentType->AppendPReference(
                    std::make_unique<TRvPEntityReference>(name, FDocument));
            }
            ExpandReference();
        } else if (internal || FOpenSections > 0) {
            // Inside a section every token must start a declaration or end
            // the section.
            Illegal();
        } else {
            return;
        }
    }
}

bool TDTDParser::ConditionalSectionAllowed(bool internal) const {
    if (!internal)
        return true;
    for (const TFrame& frame : FFrames) {
        if (frame.entity.IsEmpty())
            continue;
        TRvCustomEntityDecl* declaration = FDocumentType->GetEntityDecl(frame.entity);
        if (declaration && !declaration->IsInternal())
            return true;
    }
    return false;
}

void TDTDParser::ParseConditionalSection() {
    Skip(3); // "<!["
    if (FOpenSections >= MaxContentModelDepth)
        Error(
            AnsiString::Format("Conditional sections are nested too deeply (more than %d levels).",
                               MaxContentModelDepth));
    // The keyword may come from a parameter entity, which is how a DTD
    // switches its sections.
    WideString keyword = Name();
    SkipSpaces(true);
    if (Peek() != u'[')
        Illegal();
    Get();
    if (SameText(keyword, u"INCLUDE"))
        ++FOpenSections;
    else if (SameText(keyword, u"IGNORE"))
        SkipIgnoredSection();
    else
        Error(
            AnsiString::Format("Conditional section keyword must be INCLUDE or IGNORE, not \"%s\".",
                               WideToAnsi(keyword).c_str()));
}

void TDTDParser::SkipIgnoredSection() {
    // Nothing inside is read, parameter-entity references included; only
    // the sections nested in it are counted, so that the first "]]>" of a
    // nested one does not end it.
    int depth = 1;
    for (;;) {
        char16_t c = Get();
        if (c == 0)
            Error("Conditional section does not have a matching end-tag.");
        if (c == u'<' && Peek() == u'!' && PeekAt(1) == u'[') {
            Skip(2);
            if (FOpenSections + ++depth > MaxContentModelDepth)
                Error(AnsiString::Format(
                    "Conditional sections are nested too deeply (more than %d levels).",
                    MaxContentModelDepth));
        } else if (c == u']' && Peek() == u']' && PeekAt(1) == u'>') {
            Skip(2);
            if (--depth == 0)
                return;
        }
    }
}

void TDTDParser::ParseComment() {
    Skip(4);
    // As in a document: one line, single spaces where the source had runs.
    std::u16string text;
    for (;;) {
        char16_t c = Get();
        if (c == 0)
            Error("Comment does not have a matching end-tag.");
        if (c == u'-' && Peek() == u'-') {
            Get();
            if (Peek() != u'>')
                Error("Comment contains wrong entry \"--\"");
            Get();
            break;
        }
        if (c == u'\n' || c == u'\r')
            continue;
        if (c == u' ' && !text.empty() && text.back() == u' ')
            continue;
        text += c;
    }
    FDocumentType->SetComment(std::make_unique<TRiVEVComment>(WideString(text), FDocument));
}

void TDTDParser::ParsePI() {
    Skip(2);
    if (!IsFirstNameChar(Peek()))
        Illegal();
    std::u16string target;
    while (IsNameChar(Peek()))
        target += Get();
    if (Peek() == u' ')
        Get();
    std::u16string data;
    for (;;) {
        char16_t c = Get();
        if (c == 0)
            Error("PI does not have a matching end-tag.");
        if (c == u'?' && Peek() == u'>') {
            Get();
            break;
        }
        data += c;
    }
    FDocumentType->SetPI(
        std::make_unique<TRiVEVPi>(WideString(target), WideString(data), FDocument));
}

void TDTDParser::ParseElementDecl() {
    Skip(9);
    WideString name = Name();
    auto declaration = std::make_unique<TRvElementDecl>(name, FDocument);
    TRvElementDecl* placed = declaration.get();
    FDocumentType->SetElementDecl(std::move(declaration));
    placed->SetContentModel(ParseContentSpec());
    Expect(u'>');
}

void TDTDParser::ParseAttListDecl() {
    Skip(9);
    WideString elementName = Name();
    TRvAttListDecl* list = FDocumentType->GetAttListDecl(elementName);
    if (!list) {
        std::unique_ptr<TRvAttListDecl> created =
            std::make_unique<TRvAttListDecl>(elementName, FDocument);
        list = created.get();
        FDocumentType->SetAttListDecl(created);
    }
    for (;;) {
        SkipSpaces(true);
        if (!IsFirstNameChar(Peek()))
            break;
        WideString name = Name();
        // A second definition of a name is read and dropped.
        std::unique_ptr<TRvAttDef> definition;
        if (!list->GetAtt(name))
            definition = std::make_unique<TRvAttDef>(name, FDocument);
        TRvAttDef scratch(name, FDocument);
        TRvAttDef* target = definition ? definition.get() : &scratch;

        SkipSpaces(true);
        if (Peek() == u'(') {
            target->SetAttType(atEnumeration);
            Get();
            for (;;) {
                target->GetEnumeration()->AddElement(Name(true));
                SkipSpaces(true);
                if (Peek() == u'|') {
                    Get();
                    continue;
                }
                Expect(u')');
                break;
            }
        } else {
            WideString keyword = Name();
            static const struct {
                const char16_t* keyword;
                char type;
            } kTypes[] = {{u"CDATA", atCDATA},      {u"ID", atID},
                          {u"IDREF", atIDREF},      {u"IDREFS", atIDREFS},
                          {u"ENTITY", atENTITY},    {u"ENTITIES", atENTITIES},
                          {u"NMTOKEN", atNMTOKEN},  {u"NMTOKENS", atNMTOKENS},
                          {u"NOTATION", atNOTATION}};
            char type = 0;
            for (const auto& t : kTypes)
                if (SameText(keyword, t.keyword))
                    type = t.type;
            if (!type)
                Error(AnsiString::Format("Unknown attribute type: \"%s\".",
                                         WideToAnsi(keyword).c_str()));
            target->SetAttType(type);
            if (type == atNOTATION) {
                Expect(u'(');
                for (;;) {
                    target->GetEnumeration()->AddElement(Name());
                    SkipSpaces(true);
                    if (Peek() == u'|') {
                        Get();
                        continue;
                    }
                    Expect(u')');
                    break;
                }
            }
        }

        SkipSpaces(true);
        if (Peek() == u'#') {
            Get();
            std::u16string keyword = u"#";
            while (IsNameChar(Peek()))
                keyword += Get();
            WideString k(keyword);
            if (SameText(k, u"#REQUIRED"))
                target->SetDefaultCode(adRequired);
            else if (SameText(k, u"#IMPLIED"))
                target->SetDefaultCode(adImplied);
            else if (SameText(k, u"#FIXED")) {
                target->SetDefaultCode(adFixed);
                target->SetDefaultValue(Literal());
            } else
                Error(AnsiString::Format("Unsupported keyword: \"%s\".", WideToAnsi(k).c_str()));
        } else if (Peek() == u'"' || Peek() == u'\'') {
            target->SetDefaultCode(adValue);
            target->SetDefaultValue(Literal());
        } else {
            Error("Attribute defaults required or incorrect.");
        }
        if (definition)
            list->AddAtt(definition);
    }
    Expect(u'>');
}

void TDTDParser::ParseEntityDecl() {
    Skip(8);
    SkipSpaces(true);
    bool parameter = false;
    if (Peek() == u'%' && !IsFirstNameChar(PeekAt(1))) {
        Get();
        parameter = true;
    }
    WideString name = Name();
    std::unique_ptr<TRvCustomEntityDecl> declaration;
    if (parameter)
        declaration = std::make_unique<TRvPEntityDecl>(name, FDocument);
    else
        declaration = std::make_unique<TRvGEntityDecl>(name, FDocument);
    // The first declaration of a name binds; a later one is read and dropped.
    TRvCustomEntityDecl* target = declaration.get();
    FDocumentType->SetEntityDecl(declaration);
    std::unique_ptr<TRvCustomEntityDecl> dropped = std::move(declaration);

    SkipSpaces(true);
    if (Peek() == u'"' || Peek() == u'\'') {
        WideString value = Literal();
        target->SetEntityValue(value);
    } else {
        if (!IsFirstNameChar(Peek()))
            Illegal(true);
        target->SetInternal(false);
        ParseExternalId(target);
        SkipSpaces(true);
        if (StartsWith(u"NDATA", true) && !IsNameChar(PeekAt(5))) {
            Skip(5);
            WideString notation = Name();
            if (auto* general = dynamic_cast<TRvGEntityDecl*>(target)) {
                general->SetUnparsed(true);
                general->SetNotation(notation);
            }
        }
    }
    Expect(u'>');
    if (!dropped && !target->IsInternal())
        target->Retrieve();
}

void TDTDParser::ParseNotationDecl() {
    Skip(10);
    WideString name = Name();
    auto notation = std::make_unique<TRvNotation>(name, FDocument);
    TRvNotation* placed = notation.get();
    FDocumentType->SetNotationDecl(std::move(notation));
    ParseExternalId(placed);
    Expect(u'>');
}

void TDTDParser::ParseExternalId(TRvExternalNode* node) {
    SkipSpaces(true);
    if (!IsFirstNameChar(Peek()))
        Illegal(true);
    WideString keyword = Name();
    auto setSystem = [&](const WideString& literal) {
        // Entities read their text once their declaration is complete.
        if (auto* entity = dynamic_cast<TRvCustomEntityDecl*>(node))
            entity->SetSystemLiteralOnly(literal);
        else
            node->SetSystemLiteral(literal);
        if (FDocument)
            FDocument->SetStandalone(false);
    };
    if (SameText(keyword, u"SYSTEM")) {
        setSystem(Literal());
    } else if (SameText(keyword, u"PUBLIC")) {
        node->SetPublicLiteral(Literal());
        SkipSpaces(true);
        if (Peek() == u'"' || Peek() == u'\'')
            setSystem(Literal());
    } else {
        Error(AnsiString::Format("Illegal occurence of \"%s\".", WideToAnsi(keyword).c_str()));
    }
}

// ---------------------------------------------------------------------------
// Content models

std::unique_ptr<TRvContentModel> TDTDParser::ParseContentSpec() {
    SkipSpaces(true);
    if (IsFirstNameChar(Peek())) {
        if (StartsWith(u"EMPTY", true) && !IsNameChar(PeekAt(5))) {
            Skip(5);
            return std::make_unique<TRvContentModel>(cmEmpty, FDocument);
        }
        if (StartsWith(u"ANY", true) && !IsNameChar(PeekAt(3))) {
            Skip(3);
            return std::make_unique<TRvContentModel>(cmAny, FDocument);
        }
        Illegal();
    }
    Expect(u'(');
    SkipSpaces(true);
    if (StartsWith(u"#PCDATA", true)) {
        Skip(7);
        auto model = std::make_unique<TRvContentModel>(cmMixed, FDocument);
        model->SetDelimiter(u'|');
        for (;;) {
            SkipSpaces(true);
            if (Peek() != u'|')
                break;
            Get();
            model->AddElement(Name(), occOnce);
        }
        Expect(u')');
        model->SetType(occOnce);
        if (Peek() == u'*')
            Get();
        return model;
    }
    return ParseGroupBody(1);
}

std::unique_ptr<TRvContentModel> TDTDParser::ParseGroupBody(int depth) {
    if (depth > MaxContentModelDepth)
        Error(
            AnsiString::Format("Content model groups are nested too deeply (more than %d levels).",
                               MaxContentModelDepth));
    auto group = std::make_unique<TRvContentModel>(cmChildren, FDocument);
    ParseParticle(group.get(), depth);
    SkipSpaces(true);
    char16_t separator = Peek() == u'|' ? u'|' : u',';
    group->SetDelimiter(separator);
    for (;;) {
        SkipSpaces(true);
        char16_t c = Peek();
        if (c == separator) {
            Get();
            ParseParticle(group.get(), depth);
            continue;
        }
        if (c == u')') {
            Get();
            break;
        }
        Illegal();
    }
    group->SetType(ParseOccurrence());
    return group;
}

void TDTDParser::ParseParticle(TRvContentModel* group, int depth) {
    SkipSpaces(true);
    if (Peek() == u'(') {
        Get();
        group->AddElement(ParseGroupBody(depth + 1));
        return;
    }
    WideString name = Name();
    group->AddElement(name, ParseOccurrence());
}

uint8_t TDTDParser::ParseOccurrence() {
    switch (Peek()) {
    case u'?':
        Get();
        return occOptional;
    case u'*':
        Get();
        return occZeroOrMore;
    case u'+':
        Get();
        return occOneOrMore;
    default:
        return occOnce;
    }
}

// ---------------------------------------------------------------------------
// Matching

bool TContentModelAnalyzer::MatchContentModel(const std::vector<TRiVEVElement*>& children,
                                              TRvContentModel* model) {
    FChildren = &children;
    FCurrent = 0;
    FMemo.clear();
    if (!model)
        return children.empty();
    bool matched = Match(model) && FCurrent == children.size();
    FMemo.clear();
    return matched;
}

bool TContentModelAnalyzer::Match(TRvContentModel* particle) {
    // A repetition goes on only while it consumes: a particle that matches
    // nothing would otherwise repeat without end.
    auto repeat = [&] {
        for (;;) {
            std::size_t before = FCurrent;
            if (!Equal(particle) || FCurrent == before)
                return;
        }
    };
    switch (particle->GetOccurrence()) {
    case occOptional:
        Equal(particle);
        return true;
    case occZeroOrMore:
        repeat();
        return true;
    case occOneOrMore: {
        std::size_t before = FCurrent;
        bool first = Equal(particle);
        if (first && FCurrent != before)
            repeat();
        return first;
    }
    default:
        return Equal(particle);
    }
}

bool TContentModelAnalyzer::Equal(TRvContentModel* particle) {
    if (!XMLTrim(particle->GetName()).IsEmpty()) {
        if (FCurrent < FChildren->size() &&
            XMLCompareText((*FChildren)[FCurrent]->GetName(), particle->GetName()) == 0) {
            ++FCurrent;
            return true;
        }
        return false;
    }
    char16_t delimiter = particle->GetDelimiter();
    if (delimiter != u',' && delimiter != u'|')
        return false;
    // A group's outcome depends only on where it starts: remembered, each
    // group is worked out once per position.
    std::size_t start = FCurrent;
    auto key = std::make_pair(static_cast<const void*>(particle), start);
    if (auto it = FMemo.find(key); it != FMemo.end()) {
        FCurrent = it->second.second;
        return it->second.first;
    }
    bool matched;
    if (delimiter == u',') {
        matched = true;
        for (TRiVEVNode* n = particle->GetChildList()->GetFirst(); n && matched; n = n->Next())
            matched = Match(static_cast<TRvContentModel*>(n));
    } else {
        // The first alternative that takes children, else the first that
        // matches without taking any.
        matched = false;
        bool emptyMatch = false;
        for (TRiVEVNode* n = particle->GetChildList()->GetFirst(); n; n = n->Next()) {
            FCurrent = start;
            if (Match(static_cast<TRvContentModel*>(n))) {
                if (FCurrent != start) {
                    matched = true;
                    break;
                }
                emptyMatch = true;
            }
        }
        if (!matched) {
            FCurrent = start;
            matched = emptyMatch;
        }
    }
    // A failed attempt takes nothing.
    if (!matched)
        FCurrent = start;
    FMemo.emplace(key, std::make_pair(matched, FCurrent));
    return matched;
}
