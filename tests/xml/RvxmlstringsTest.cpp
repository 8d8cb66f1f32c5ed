// String, character-class and code-page routines; the error classes.

#include "XmlTestSupport.h"

#include <thread>

using xmltest::W;

TEST(CharClasses, LetterTableHasTheRecommendationsCount) {
    EXPECT_EQ(LetterCount(), 34514);
}

TEST(CharClasses, LetterSamplePoints) {
    // Some points sit right at a range's end: U+D7A3 is accepted and its neighbour U+D7A4 refused,
    // which catches a bound that is off by one. The cast to int makes a failure print the code
    // instead of a character.
    for (char16_t c :
         {u'A', u'\u00C0', u'\u0386', u'\u3007', u'\u4E00', u'\uAC00', u'z', u'\uD7A3'})
        EXPECT_TRUE(IsLetter(c)) << std::hex << static_cast<int>(c);
    for (char16_t c :
         {u'\u00D7', u'\u0387', u'\u2160', u'\u0300', u'0', u'_', u'\uD7A4', u'\u9FA6'})
        EXPECT_FALSE(IsLetter(c)) << std::hex << static_cast<int>(c);
}

TEST(CharClasses, LetterAgreesWithItsRangesAtEveryCodePoint) {
    // Counting the accepted code points over the whole 16-bit range checks
    // the lookup against the table it searches.
    int count = 0;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (int c = 0; c <= 0xFFFF; ++c)
        count += IsLetter(static_cast<char16_t>(c)) ? 1 : 0;
    // The total must match the one expected of LetterCount, so a change to the table touches both
    // tests. Equal totals do not prove that the right characters are accepted; the sample points
    // cover that.
    EXPECT_EQ(count, 34514);
}

TEST(CharClasses, NameAndCharacterClasses) {
    EXPECT_FALSE(IsNameChar(u'\u0300')); // combining character
    EXPECT_FALSE(IsNameChar(u'\u00B7')); // extender
    EXPECT_TRUE(IsNameChar(u'\u0660'));  // Arabic-Indic digit
    EXPECT_TRUE(IsNameChar(u'.'));
    EXPECT_TRUE(IsNameChar(u'-'));
    EXPECT_FALSE(IsFirstNameChar(u'-'));
    EXPECT_TRUE(IsFirstNameChar(u':'));
    // The surrogate is written as a cast because C++ does not allow a universal character name for
    // it.
    for (char16_t c : {u'\u0000', u'\u0001', static_cast<char16_t>(0xD800), u'\uFFFE'})
        EXPECT_FALSE(IsChar(c));
    for (char16_t c : {u'\u0009', u'\uFFFD', u'\u0020', u'\uE000'})
        EXPECT_TRUE(IsChar(c));
    EXPECT_FALSE(IsDataChar(u'<'));
    EXPECT_TRUE(IsDataChar(u'>'));
    EXPECT_TRUE(IsPubidChar(u'%'));
    EXPECT_FALSE(IsPubidChar(u'"'));
    EXPECT_TRUE(IsHexDigit(u'f'));
    EXPECT_FALSE(IsHexDigit(u'g'));
}

TEST(CharClasses, NameTests) {
    EXPECT_TRUE(IsValidName(u"a:b-1.c"));
    EXPECT_FALSE(IsValidName(u"1x"));
    EXPECT_FALSE(IsValidName(u""));
    EXPECT_TRUE(IsValidToken(u"1x"));
    EXPECT_FALSE(IsValidToken(u""));
    EXPECT_TRUE(IsValidPIData(u"xml-stylesheet"));
    // The name xml is refused in any mix of case, but just as the whole name, so xml-stylesheet
    // passes.
    EXPECT_FALSE(IsValidPIData(u"XmL"));
    EXPECT_FALSE(IsValidPIData(u"  "));
    EXPECT_FALSE(IsValidPIData(u"1pi"));
}

TEST(CharClasses, AreValidNamesStopsTestingButListsEveryPiece) {
    TStringList list;
    // The last piece fails the name test and makes the result false, yet it is still listed.
    // Leading, trailing and repeated blanks yield no empty pieces.
    EXPECT_FALSE(AreValidNames(u"  a  b:c 1x ", &list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings[0], AnsiString("a"));
    EXPECT_EQ(list.Strings[1], AnsiString("b:c"));
    EXPECT_EQ(list.Strings[2], AnsiString("1x"));

    TStringList empty;
    // Empty input is the exception: it gives one empty piece, which is no valid name.
    EXPECT_FALSE(AreValidNames(u"", &empty));
    ASSERT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.Strings[0], AnsiString(""));

    // The list may be null when just the verdict is wanted.
    EXPECT_TRUE(AreValidTokens(u"1x 2y", nullptr));
}

TEST(Strings, Comparisons) {
    // A shorter string sorts before a longer one whatever its letters, so this is no dictionary
    // order. At equal length the code units decide: "ab" follows "AB" because 0x61 is above 0x41.
    EXPECT_EQ(WCompareStr(u"b", u"aa"), -1);
    EXPECT_EQ(WCompareStr(u"aa", u"b"), 1);
    EXPECT_EQ(WCompareStr(u"ab", u"ab"), 0);
    EXPECT_EQ(WCompareStr(u"ab", u"AB"), 1);
    EXPECT_EQ(WCompareText(u"abc", u"ABC"), 0);
    // Case is ignored for ASCII letters, while the accented pair stays different.
    EXPECT_NE(WCompareText(u"\u00E9", u"\u00C9"), 0);
    // The explicit length of 5 keeps the embedded zero in the string; WLength stops there and
    // returns 2.
    EXPECT_EQ(WLength(WideString(std::u16string(u"ab\0cd", 5))), 2);
}

TEST(Strings, TrimOnlyXmlWhiteSpace) {
    EXPECT_EQ(WTrim(u"\t\r\n a b \n"), W(u"a b"));
    EXPECT_EQ(WTrim(u"\u00A0\u00A0"), W(u"\u00A0\u00A0"));
    EXPECT_EQ(WUpCase(u'q'), u'Q');
    EXPECT_EQ(WUpCase(u'\u00E9'), u'\u00E9');
}

TEST(Strings, FunctionVariablesAreReplaceable) {
    // An application may put its own routine in place; the tree's lookups
    // follow it.
    TXMLCompareFunc saved = XMLCompareText;
    // The variable is global, so it has to be put back below or later tests would compare with
    // regard to case. The checks in between are EXPECTs, which do not return early and skip the
    // restoring line.
    XMLCompareText = WCompareStr;
    auto parsed = xmltest::Parse("<a Name=\"1\"/>");
    EXPECT_TRUE(parsed.Root()->GetAttribute(u"name").IsEmpty());
    EXPECT_EQ(parsed.Root()->GetAttribute(u"Name"), W(u"1"));
    XMLCompareText = saved;
    // The same tree now finds the attribute again: the variable is read at lookup, not fixed when
    // the document is parsed.
    EXPECT_EQ(parsed.Root()->GetAttribute(u"name"), W(u"1"));
}

TEST(Strings, Escaping) {
    // An ampersand that already begins a named reference is left alone, so escaped text is not
    // escaped twice. A character reference does not count as one: &#65; becomes &amp;#65;. The
    // name need not be known, as &x; shows.
    EXPECT_EQ(CharsToReference(u"a<b & c &amp; \"d\""), W(u"a&lt;b &amp; c &amp; &quot;d&quot;"));
    EXPECT_EQ(CharsToReference(u"&#65; 'x' >"), W(u"&amp;#65; &apos;x&apos; &gt;"));
    EXPECT_EQ(CharsToReference(u"&x;"), W(u"&x;"));
    // This variant escapes bare ampersands and the given quote, and leaves angle brackets as they
    // are.
    EXPECT_EQ(CharToReference(u"a & \"b\"", u'"'), W(u"a &amp; &quot;b&quot;"));
    EXPECT_EQ(CharToReference(u"<&lt;>", u'"'), W(u"<&lt;>"));
    // Positions count from 1, and the 2 points just behind the ampersand. The result is the place
    // of the semicolon, here 5, or 0 if a blank breaks the name or no semicolon follows.
    EXPECT_EQ(ReferenceEnd(u"&amp;x", 2), 5);
    EXPECT_EQ(ReferenceEnd(u"&am p;", 2), 0);
    EXPECT_EQ(ReferenceEnd(u"&amp", 2), 0);
    EXPECT_TRUE(IsEntityChar(u'\''));
    EXPECT_EQ(CharToEntity(u'x'), W(u""));
    EXPECT_EQ(LeadWhite(3), W(u"   "));
}

TEST(Strings, HexStrToInt) {
    EXPECT_EQ(HexStrToInt(u"1F"), 31);
    EXPECT_EQ(HexStrToInt(u"ff"), 255);
    // Characters are not checked: G gives 23, its code 71 less the 48 of '0'. Callers that need an
    // error must test with IsHexDigit first.
    EXPECT_EQ(HexStrToInt(u"G"), 23);
    // The result is a signed 32-bit number. Eight Fs set every bit and read as -1, and a ninth
    // digit pushes the leading 1 out, leaving 0.
    EXPECT_EQ(HexStrToInt(u"FFFFFFFF"), -1);
    EXPECT_EQ(HexStrToInt(u"100000000"), 0);
}

TEST(CodePages, EncodingNames) {
    EXPECT_EQ(StringToEncoding("utf-8"), UTF_8);
    EXPECT_EQ(StringToEncoding("iso-8859-10"), i8859_10);
    EXPECT_EQ(StringToEncoding("UTF8"), n_sup);
    EXPECT_EQ(StringToEncoding("not supported"), n_sup);
    EXPECT_EQ(EncodingToString(US_ASCII), AnsiString("US-ASCII"));
    EXPECT_EQ(EncodingToString(static_cast<TEncoding>(200)), AnsiString("not supported"));
}

TEST(CodePages, TableSamples) {
    // A row is the encoding's value less 1, a column is the byte, and the entry is the Unicode
    // character. An entry of 0 means that the byte has no character there.
    EXPECT_EQ(iso[i8859_2 - 1][0xAB], 0x0164);
    EXPECT_EQ(iso[i8859_7 - 1][0xA1], 0x02BD);
    EXPECT_EQ(iso[i8859_7 - 1][0xA2], 0x02BC);
    EXPECT_EQ(iso[i8859_7 - 1][0xA4], 0);
    EXPECT_EQ(iso[i8859_7 - 1][0xAA], 0);
    EXPECT_EQ(iso[i8859_8 - 1][0xAF], 0x203E);
    EXPECT_EQ(iso[i8859_8 - 1][0xFD], 0);
    EXPECT_EQ(iso[i8859_5 - 1][0xB0], 0x0410);
    EXPECT_EQ(iso[i8859_10 - 1][0xFF], 0x0138);
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(iso[row][0x09], 0x09);
        EXPECT_EQ(iso[row][0x0A], 0x0A);
        EXPECT_EQ(iso[row][0x0D], 0x0D);
        EXPECT_EQ(iso[row][0x0B], 0);
        EXPECT_EQ(iso[row][0x7F], 0);
        EXPECT_EQ(iso[row][0x85], 0);
        EXPECT_EQ(iso[row][0x41], 0x41);
    }
    EXPECT_EQ(iso[US_ASCII - 1][0x7F], 0x7F);
    EXPECT_EQ(iso[US_ASCII - 1][0x80], 0);
}

TEST(CodePages, UnicodeToShortPerEncoding) {
    // The record outlives a test on the same thread, so it is emptied before and after; leftovers
    // would break the check for an empty string below.
    invChars().Clear();
    // The length is given because a zero byte would otherwise end the literal.
    EXPECT_EQ(UnicodeToShort(u"\u00E9", UTF_16, boBigEndian), AnsiString("\x00\xE9", 2));
    EXPECT_EQ(UnicodeToShort(u"\u00E9", UTF_16, boLittleEndian), AnsiString("\xE9\x00", 2));
    EXPECT_EQ(UnicodeToShort(u"\u00E9", UTF_8, boBigEndian), AnsiString("\xC3\xA9"));
    EXPECT_EQ(UnicodeToShort(u"\u00E9", i8859_1, boBigEndian), AnsiString("\xE9"));
    EXPECT_TRUE(invChars().DataString().IsEmpty());
    EXPECT_EQ(UnicodeToShort(u"\u00E9", US_ASCII, boBigEndian), AnsiString("_"));
    EXPECT_TRUE(InvCharExists(u'\u00E9'));
    EXPECT_EQ(UnicodeToShort(u"\u20AC\u0164", i8859_2, boBigEndian), AnsiString("_\xAB"));
    // A surrogate pair is one four-byte sequence; a lone half, high or low,
    // is no character and its three-byte form no UTF-8: "_", recorded.
    EXPECT_EQ(UnicodeToShort(u"\U0001F600", UTF_8, boBigEndian), AnsiString("\xF0\x9F\x98\x80"));
    invChars().Clear();
    const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDE00, 0xDE00, 0xD83D, 0};
    const AnsiString written = UnicodeToShort(lone, UTF_8, boBigEndian);
    // The first D83D is followed by b, not by a low half, and the last one by the end of the
    // string; both DE00 units lack a high half. That makes four underscores, but the record keeps
    // each of the two values once.
    EXPECT_EQ(written, AnsiString("a_b___"));
    EXPECT_EQ(invChars().DataString(), WideString(std::u16string{0xD83D, 0xDE00}));
    invChars().Clear();
}

TEST(CodePages, SingleCharacterConversions) {
    invChars().Clear();
    EXPECT_EQ(UChr(0xE9, i8859_1), u'\u00E9');
    EXPECT_EQ(UChr(0x80, i8859_1), u'_');
    EXPECT_EQ(IChr(u'\u0164', i8859_2), 0xAB);
    EXPECT_EQ(IChr(u'~', i8859_2), '~');
    // Encodings without a row never index outside the table.
    EXPECT_EQ(UChr(0xE9, UTF_8), u'\u00E9');
    // Without a table row the byte is taken as the code point itself. In the other direction,
    // values up to 0xFF come back unchanged and the euro sign becomes an underscore.
    EXPECT_EQ(UChr(0x41, UTF_16), u'A');
    EXPECT_EQ(IChr(u'\u00E9', UTF_8), 0xE9);
    EXPECT_EQ(IChr(u'\u20AC', UTF_16), '_');
    EXPECT_EQ(WideCharToMB(u'\u20AC'), AnsiString("\xE2\x82\xAC"));
    // One unit is converted without regard to its neighbours, so half a pair yields three bytes
    // here, where UnicodeToShort writes an underscore.
    EXPECT_EQ(WideCharToMB(static_cast<char16_t>(0xD83D)), AnsiString("\xED\xA0\xBD"));
    EXPECT_EQ(MBToWideChar("\xE2\x82\xAC"), u'\u20AC');
    EXPECT_EQ(MBToWideChar("\xC3\xA9"), u'\u00E9');
    // A lead byte of a four-byte sequence cannot become a single unit; the first byte is returned
    // as a character instead.
    EXPECT_EQ(MBToWideChar("\xF0\x9F"), u'\u00F0');
    EXPECT_EQ(AnsiToUnicode("\xAB", i8859_2), W(u"\u0164"));
    EXPECT_EQ(UnicodeToAnsi(u"\u0164", i8859_2), W(u"\u00AB"));
    invChars().Clear();
}

TEST(CodePages, InvalidCharacterRecordHoldsEachOnceInOrder) {
    invChars().Clear();
    AddInvChar(0x80);
    AddInvChar(0x81);
    AddInvChar(0x80);
    EXPECT_EQ(InvCharsToString(invChars().DataString()), AnsiString("(0x0080), (0x0081)"));
    EXPECT_EQ(InvCharsToString(WideString()), AnsiString(""));
    invChars().Clear();
}

TEST(CodePages, InvalidCharacterRecordIsPerThread) {
    invChars().Clear();
    AddInvChar(0x90);
    bool otherThreadEmpty = false;
    std::thread other([&] {
        otherThreadEmpty = invChars().Length() == 0;
        AddInvChar(0x91);
    });
    // Joining first makes the plain bool readable without a lock. The 0x91 added over there must
    // not appear in this thread's record.
    other.join();
    EXPECT_TRUE(otherThreadEmpty);
    EXPECT_EQ(invChars().DataString(), W(u"\u0090"));
    invChars().Clear();
}

TEST(StringBufferTest, GrowsInSteps) {
    TStringBuffer buffer(4);
    buffer.StrCat(u"abc");
    // Three units in a buffer of four already bring a step of 1024. The 2000 that follow exceed
    // 1028 and force more growth.
    EXPECT_EQ(buffer.Capacity(), 4 + 1024);
    for (int i = 0; i < 2000; ++i)
        buffer.Cat(u'x');
    EXPECT_EQ(buffer.Length(), 2003);
    EXPECT_EQ(buffer.DataString().SubString(1, 4), W(u"abcx"));
    int capacity = buffer.Capacity();
    buffer.Clear();
    EXPECT_EQ(buffer.Length(), 0);
    // Clearing resets the length but keeps the memory for reuse.
    EXPECT_EQ(buffer.Capacity(), capacity);
}

TEST(Errors, CodeNames) {
    EXPECT_EQ(ErrCodeToString(1), AnsiString("INDEX_SIZE_ERR"));
    EXPECT_EQ(ErrCodeToString(10), AnsiString("INUSE_ATTRIBUTE_ERR"));
    EXPECT_EQ(ErrCodeToString(12), AnsiString("INVALID_POINTER_ERR"));
    for (int code : {0, 11, 13, 14, 15})
        EXPECT_EQ(ErrCodeToString(static_cast<uint8_t>(code)), AnsiString(""));
}

TEST(Errors, ParserErrorFields) {
    ERiVEVParserError a("m", 7, true);
    EXPECT_EQ(a.LineNumber, 7);
    EXPECT_EQ(a.Position, 0);
    EXPECT_TRUE(a.FileName.IsEmpty());
    ERiVEVParserError b("m", "f.xml", 3, 9);
    EXPECT_EQ(b.LineNumber, 3);
    EXPECT_EQ(b.Position, 9);
    EXPECT_EQ(b.FileName, AnsiString("f.xml"));
    ERvDOMException d(INVALID_CHARACTER_ERR, "text");
    EXPECT_EQ(d.Code, INVALID_CHARACTER_ERR);
    EXPECT_EQ(d.Message, AnsiString("text"));
}
