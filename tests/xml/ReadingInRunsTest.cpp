// The parser reads UTF-8 input in runs of characters where it can and every
// other input one character at a time: the same document in UTF-16 is read
// the second way throughout. Both give the same tree, the same error and the
// same line.

#include "XmlTestSupport.h"

#include <string>
#include <vector>

namespace {

// Each node with its type, name and value, its children indented below it.
void Dump(const TRiVEVNode* node, int depth, std::u16string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, u' ');
    out += static_cast<char16_t>(u'0' + node->GetType());
    out += u' ';
    out += node->GetName().u16();
    out += u'=';
    out += node->GetValue().u16();
    out += u'\n';
    if (const TRvNodeList* children = node->GetChildList())
        for (const TRiVEVNode* child = children->GetFirst(); child; child = child->Next())
            Dump(child, depth + 1, out);
}

// The tree, or the error with its line.
std::u16string Outcome(const std::string& bytes) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    TStringStream stream{AnsiString(bytes)};
    try {
        parser.Parse(&stream, document);
    } catch (ERiVEVParserError& e) {
        return u"error at line " + WideString(AnsiString(std::to_string(e.LineNumber))).u16() +
               u": " + WideString(e.Message).u16();
    }
    std::u16string out;
    Dump(&document, 0, out);
    return out;
}

// UTF-8 to UTF-16 little-endian with its byte-order mark.
std::string Utf16(const std::string& utf8) {
    TStringStream stream{AnsiString(utf8)};
    TInputBuffer buffer(&stream);
    buffer.SetEncoding(UTF_8);
    std::string out = "\xFF\xFE";
    bool flag;
    for (char16_t c = buffer.GetChar(flag); c != 0; c = buffer.GetChar(flag)) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

TEST(ReadingInRuns, GivesWhatReadingCharacterByCharacterGives) {
    // Text whose runs end at every place of an eight-byte word, at each kind
    // of character that ends a run.
    std::string stops = "<r>\r\n";
    for (int at = 0; at < 17; ++at)
        for (const char* stop : {"\t", "\xC3\xA9", "&amp;", "%", "<b/>", "\r\n  "})
            stops += "<v>" + std::string(static_cast<std::size_t>(at), 'x') + stop + "y</v>";
    stops += "</r>";
    // A text longer than two blocks of the reader, with markup across the
    // places where it reads the next block.
    std::string blocks = "<r>";
    for (int i = 0; i < 30000; ++i)
        blocks += "<Value>" + std::to_string(i * 7919 % 100003) + ".25</Value>\r\n   ";
    blocks += "</r>";
    // More distinct names than the parser remembers, then the first again.
    std::string names = "<r>";
    for (int i = 0; i < 5000; ++i)
        names += "<n" + std::to_string(i) + " a" + std::to_string(i % 7) + "=\"1\"/>";
    names += "<n0/><n4999/></r>";
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"indented form with numbers",
         "<DATA>\r\n   <XYZ>\r\n      <Version>2</Version>\r\n      <C>\r\n         <Value>\r\n"
         "            <Real>0.36100000000000004</Real>\r\n            <Imag>-171.5</Imag>\r\n"
         "         </Value>\r\n      </C>\r\n   </XYZ>\r\n</DATA>\r\n"},
        {"every ASCII name character", "<a.b-c_d:e9 x.y-z_w:v8=\"1\"><Z-9._:q/></a.b-c_d:e9>"},
        {"names and text beyond ASCII", "<h\xC3\xA9llo w\xC3\xB6rld=\"\xC3\xBC\">gr\xC3\xBC\xC3\x9F"
                                        "e \xF0\x9F\x98\x80 end"
                                        "</h\xC3\xA9llo>"},
        {"references in text", "<r>a &amp; b &#65; c &lt;d&gt; 50% off</r>"},
        {"comments, instructions and CDATA",
         "<r><!-- a  comment --><?pi some data?><![CDATA[<raw> & %]]>tail</r>"},
        {"runs ending at each place of a word", stops},
        {"text across the reader's blocks", blocks},
        {"more names than are remembered", names},
        {"declared entities and defaults",
         "<!DOCTYPE r [<!ENTITY e \"entity text\"><!ATTLIST v d CDATA \"dflt\">]>"
         "<r><v>&e;</v><v d=\"own\">x</v></r>"},
        {"end tag of another name", "<r>\r\n<a>text</b>\r\n</r>"},
        {"end tag in other letters", "<r><Value>1</value></r>"},
        {"text after the root", "<r/>\r\ntext"},
        {"unterminated element", "<r><a>text"},
        {"attribute given twice", "<r a=\"1\" A=\"2\"/>"},
        {"markup the lexer does not know", "<r><!bogus></r>"},
    };
    for (const Case& c : cases) {
        for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
            const std::string utf8 = mark + kDeclaration + c.body;
            const std::u16string inRuns = Outcome(utf8);
            EXPECT_EQ(inRuns, Outcome(Utf16(kDeclaration + c.body)))
                << c.name << (mark.empty() ? "" : ", with a byte-order mark");
            EXPECT_FALSE(inRuns.empty()) << c.name;
        }
    }
}

} // namespace
