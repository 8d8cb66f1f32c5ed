// References and the normalisation of values.

#include "XmlTestSupport.h"

using xmltest::Parse;
using xmltest::ParseError;
using xmltest::W;

TEST(References, CharacterData) {
    EXPECT_EQ(Parse("<a>a &lt; b &amp; c &gt; &quot;&apos;</a>").Root()->GetFirstCharData()->Data(),
              W(u"a < b & c > \"'"));
    // A name that is neither predefined nor declared is no error in character data: the reference
    // stays in the text with its ampersand and semicolon.
    EXPECT_EQ(Parse("<a>x &unknown; y</a>").Root()->GetFirstCharData()->Data(),
              W(u"x &unknown; y"));
    // Predefined names compare with regard to case.
    EXPECT_EQ(Parse("<a>&AMP;</a>").Root()->GetFirstCharData()->Data(), W(u"&AMP;"));
    // White space is kept as it is.
    EXPECT_EQ(Parse("<a>p\tq&#10;r</a>").Root()->GetFirstCharData()->Data(), W(u"p\tq\nr"));
}

TEST(References, CharacterReferencesInAnyEncoding) {
    const char* declarations[] = {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                  "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"};
    for (const char* declaration : declarations) {
        // The document itself is pure ASCII, so the same bytes are valid under each declaration
        // and with none. The characters beyond ASCII come from references alone, which must give
        // the same result whatever the encoding can hold.
        std::string xml = std::string(declaration) +
                          "<a v=\"&#8364;&#x1F600;\">&#65;&#x42;&#8364;&#x10FFFF;&#xfffd;</a>";
        auto p = Parse(xml);
        EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"AB\u20AC\U0010FFFF\uFFFD"))
            << declaration;
        // Above U+FFFF: a surrogate pair.
        WideString value = p.Root()->GetAttribute(u"v");
        // WideString counts from 1 and the euro sign takes the first place, so the pair sits at 2
        // and 3. For U+1F600, subtracting 0x10000 leaves 0xF600: its upper ten bits, 0x3D, give
        // D83D and its lower ten, 0x200, give DE00. The assertion stops the test before a short
        // value is indexed.
        ASSERT_EQ(value.Length(), 3);
        EXPECT_EQ(value[2], 0xD83D);
        EXPECT_EQ(value[3], 0xDE00);
    }
}

TEST(References, IllegalCharacterReferencesAreErrors) {
    // The cases cover control characters, both ends of the surrogate range, the two noncharacters
    // at the end of the 16-bit range, the first value above U+10FFFF, wrong digits, no digits, a
    // sign and blanks. The twenty-digit number exceeds 64 bits, so a conversion that wrapped round
    // could mistake it for a legal character.
    for (const char* reference : {"&#1;", "&#0;", "&#xD800;", "&#xDFFF;", "&#xFFFE;", "&#xFFFF;",
                                  "&#x110000;", "&#99999999999999999999;", "&#abc;", "&#x4G;",
                                  "&#;", "&#x;", "&#-65;", "&# 65;", "&#x 41;"}) {
        // The line break puts the reference on the second line, which separates a counted line
        // from a default of 1.
        auto failure = ParseError(std::string("<a>\n") + reference + "</a>");
        EXPECT_EQ(failure.message, AnsiString("Illegal character reference \"") + reference + "\".")
            << reference;
        EXPECT_EQ(failure.line, 2) << reference;
        auto inAttribute = ParseError(std::string("<a v=\"") + reference + "\"/>");
        EXPECT_EQ(inAttribute.message,
                  AnsiString("Illegal character reference \"") + reference + "\".");
    }
}

TEST(References, AmpersandErrors) {
    EXPECT_EQ(ParseError("<a>x&</a>").message,
              AnsiString("Illegal character in the text value '&&'."));
    // In these cases an ampersand with no semicolon after it is an illegal character, even when a
    // known name follows. With a semicolon but nothing or just a blank between, as below, the name
    // is reported as empty.
    EXPECT_EQ(ParseError("<a>x &amp y</a>").message,
              AnsiString("Illegal character in the text value '&&'."));
    EXPECT_EQ(ParseError("<a>& ;</a>").message, AnsiString("Illegal (empty) reference name."));
    EXPECT_EQ(ParseError("<a v=\"x&amp\"/>").message,
              AnsiString("Illegal character in the attribute value '&'."));
    EXPECT_EQ(ParseError("<a v=\"&;\"/>").message, AnsiString("Illegal (empty) reference name."));
}

TEST(References, AttributeValues) {
    // A literal tab turns into a space, and CR LF into a single one. The tab written as &#9;
    // survives, because normalisation applies to literal white space. Outer and repeated blanks
    // stay in y, which has no declaration giving it another type.
    auto p = Parse("<a v=\"a\tb\r\nc\" w=\"&unknown;\" x=\"&lt;&#9;\" y=\"  two  \"/>");
    EXPECT_EQ(p.Root()->GetAttribute(u"v"), W(u"a b c"));
    EXPECT_EQ(p.Root()->GetAttribute(u"w"), W(u"&unknown;"));
    EXPECT_EQ(p.Root()->GetAttribute(u"x"), W(u"<\t"));
    EXPECT_EQ(p.Root()->GetAttribute(u"y"), W(u"  two  "));
    EXPECT_EQ(ParseError("<a v=\"a<b\"/>").message,
              AnsiString("Illegal character in the attribute value '<'."));
}

TEST(References, AReferenceNodeOnItsOwn) {
    TRiVEVDocument document;
    // The name is passed without ampersand and semicolon; the leading # is part of it. Hex 41 is
    // 65, the letter A.
    TRvCharReference character(u"#x41", &document);
    EXPECT_EQ(character.GetDestType(), dkCharReference);
    EXPECT_EQ(character.GetType(), ENTITY_REFERENCE_NODE);
    EXPECT_TRUE(character.Retrieve());
    EXPECT_EQ(character.GetValue(), W(u"A"));
    TRvGEntityReference general(u"quot", &document);
    EXPECT_EQ(general.GetDestType(), dkUndeclared);
    // The predefined names resolve without any declaration, although the destination type says
    // undeclared. An unknown name makes Retrieve return false instead of throwing.
    EXPECT_TRUE(general.Retrieve());
    EXPECT_EQ(general.GetValue(), W(u"\""));
    TRvGEntityReference unknown(u"nothing", &document);
    EXPECT_FALSE(unknown.Retrieve());
    // Without a parse running, an illegal reference still reports, without a line.
    TRvCharReference bad(u"#2", &document);
    try {
        bad.Retrieve();
        FAIL();
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.LineNumber, 0);
    }
}

TEST(References, ExpansionIsBoundedInDepthAndSize) {
    TRiVEVDocument document;
    {
        std::vector<std::unique_ptr<TEntityExpansionScope>> scopes;
        // Each living scope counts as one level on the document, so the vector has to keep them
        // all alive. The closing brace releases them, otherwise the next block would already start
        // at the limit.
        for (int i = 0; i < MaxEntityExpansionDepth; ++i)
            scopes.push_back(std::make_unique<TEntityExpansionScope>(&document));
        try {
            TEntityExpansionScope tooDeep(&document);
            FAIL();
        } catch (ERiVEVParserError& e) {
            EXPECT_EQ(e.Message,
                      AnsiString("Entity references are nested too deeply (more than 32 levels)."));
        }
    }
    {
        TEntityExpansionScope scope(&document);
        // The limit itself is still allowed; one unit more throws.
        scope.Add(MaxEntityExpansionUnits);
        EXPECT_THROW(scope.Add(1), ERiVEVParserError);
    }
    // A new expansion outside a parse starts counting afresh.
    TEntityExpansionScope fresh(&document);
    EXPECT_NO_THROW(fresh.Add(1000));
}

TEST(References, MarkupExpansionParsesElementContent) {
    // An entity whose text is markup arrives as element content; without
    // declarations only the expansion itself can be shown.
    TRiVEVDocument owner;
    TRvGEntityReference reference(u"e", &owner);
    // The value is set by hand in place of a declared entity's text. ParseReference wraps it in an
    // element named _root, which lets text and elements stand side by side at the top.
    reference.SetValue(u"1<b>x\u00E9</b>2");
    std::unique_ptr<TRiVEVDocument> expansion;
    reference.ParseReference(expansion);
    TRiVEVElement* root = expansion->GetDocumentElement();
    EXPECT_EQ(root->TagName(), W(u"_root"));
    EXPECT_EQ(root->GetFirstCharData()->Data(), W(u"1"));
    // GetFirstChild passes over the text "1" and yields the element b. The closing "2" is
    // therefore reached as a sibling of the first text.
    EXPECT_EQ(root->GetFirstChild()->GetFirstCharData()->Data(), W(u"x\u00E9"));
    EXPECT_EQ(static_cast<TRiVEVText*>(root->GetFirstCharData()->NextSibling())->Data(), W(u"2"));

    // An error inside the entity names the entity's line as the position.
    reference.SetValue(u"a\n<b>\n</c>");
    try {
        reference.ParseReference(expansion);
        FAIL();
    } catch (ERiVEVParserError& e) {
        // The end tag that does not match b stands on the third line of the entity text.
        // LineNumber stays 0 because no outer parse is running.
        EXPECT_EQ(e.Position, 3);
        EXPECT_EQ(e.LineNumber, 0);
    }
}
