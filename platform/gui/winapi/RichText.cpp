// The rich edit's RTF: a stream read into paragraphs of runs of formatted
// text and written from them (RichText.h).

#include "RichText.h"

#include "platform/rtl/WideString.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>

namespace winlayer::rtf {

namespace {

// Deeper groups are skipped whole, so a stream of braces costs no more
// than this many groups of state.
constexpr size_t kMaxDepth = 256;
// Entries of the font and colour tables past this many are ignored.
constexpr size_t kMaxTableEntries = 1024;
// The range of a word's numeric parameter.
constexpr int kMinParam = -32768;
constexpr int kMaxParam = 32767;
// \up and \dn without a parameter move by 3 points.
constexpr int kDefaultOffset = 6;
// A face longer than this is cut: no font has such a name.
constexpr size_t kMaxFaceLength = 255;
// Fallback characters after \uN: \ucN beyond this is taken as this.
constexpr int kMaxFallback = 255;
// A longer word is still consumed to its last letter, but only its first 32 take part in the
// comparisons. No name known here is that long, so a cut word matches none of them.
constexpr size_t kMaxWordLength = 32;

// Decides what Emit does with a character: append it to a run, add it to a font name, or drop it.
// Open copies it into nested groups, so Skip holds until the brace that closes the group where it
// was set.
enum class Destination { Text, FontTable, ColourTable, Skip };

// The character formatting a group holds, as the stream stated it.
struct CharState {
    int font = -1; // -1: none stated (\deff's)
    // Zero stands for no stated size; \fs0 and a bare \fs give it too.
    int halfPoints = 0;
    // The four effects have three states: -1 unstated, 0 stated off (\b0), 1 stated on (\b). Off
    // and unstated must stay apart, because the writer spells out the first and writes nothing for
    // the second.
    int8_t bold = -1;
    int8_t italic = -1;
    int8_t underline = -1;
    int8_t strike = -1;
    int colour = -1; // an index of the colour table; -1: none stated
    int back = -1;   // the same for the background
    Script script = Script::Unstated;
    // In half points, positive for raised and negative for lowered text: \dn6 is stored as -6.
    int offset = 0;

    // FormatNow relies on this to tell whether its cached format still holds. Being defaulted, it
    // takes in a newly added field by itself.
    bool operator==(const CharState&) const = default;
};

// What a brace saves and restores. Open pushes a copy of the top group and Close drops it, so a
// change of formatting lasts until the closing brace without any undo step.
struct Group {
    CharState chars;
    Paragraph para;
    int fallback = 1; // \ucN
    Destination destination = Destination::Text;
};

// An entry ended by ';' with no \red, \green or \blue before it stays automatic, as the usual
// first entry of "{\colortbl ;" does. ColourAt gives no colour for it, so text that names it
// counts as having none stated.
struct Colour {
    bool automatic = true;
    COLORREF value = 0;
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit; callers test for that before using the value.
int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Destinations that hold no text of the document.
bool SkippedDestination(std::string_view word) {
    // The match is exact and case-sensitive. Word then turns the current group to Skip, which
    // drops everything up to its closing brace, nested groups included.
    static constexpr std::string_view names[] = {
        "annotation", "atnauthor", "atnid",        "colorschememapping",
        "datastore",  "filetbl",   "fldinst",      "footer",
        "footerf",    "footerl",   "footerr",      "footnote",
        "generator",  "header",    "headerf",      "headerl",
        "headerr",    "info",      "latentstyles", "listoverridetable",
        "listtable",  "listtext",  "mmathPr",      "nonshppict",
        "object",     "pict",      "pntext",       "private",
        "revtbl",     "rsidtbl",   "stylesheet",   "tc",
        "themedata",  "txe",       "xe",           "xmlnstbl"};
    return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

bool IsUnderlineOn(std::string_view word) {
    static constexpr std::string_view names[] = {
        "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
        "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
        "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};
    return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

// Text characters of the stream's words for them.
char16_t CharacterOf(std::string_view word) {
    // Tables are flattened: a cell ends in a tab and a row in a paragraph mark. The result 0 means
    // the word stands for no character, and TextWord goes on to the formatting words.
    static constexpr std::pair<std::string_view, char16_t> characters[] = {
        {"par", u'\r'},        {"sect", u'\r'},       {"page", u'\r'},    {"row", u'\r'},
        {"nestrow", u'\r'},    {"line", 0x2028},      {"tab", u'\t'},     {"cell", u'\t'},
        {"nestcell", u'\t'},   {"emdash", 0x2014},    {"endash", 0x2013}, {"emspace", u' '},
        {"enspace", u' '},     {"qmspace", u' '},     {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}};
    for (const auto& [name, c] : characters) {
        if (name == word) {
            return c;
        }
    }
    return 0;
}

// Parses the stream in one pass. Read hands each byte to a handler; Control cuts out control
// words, Word changes the top group or the tables, and Emit appends characters to the runs in the
// format FormatNow resolves. An instance serves for one Read, since that moves the results out.
class Reader {
public:
    // Keeps a view and no copy, so the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : s_(bytes) {}

    Document Read() {
        while (pos_ < s_.size() && !done_) {
            const char c = s_[pos_++];
            switch (c) {
            case '{':
                Open();
                break;
            case '}':
                Close();
                break;
            case '\\':
                Control();
                break;
            case '\r':
            case '\n':
                break; // line ends of the stream are no text
            default:
                Plain(c);
                break;
            }
        }
        Finish();
        return Document{std::move(runs_), std::move(paragraphs_)};
    }

private:
    // False before the first brace and inside groups beyond the depth limit. Plain, Symbol and
    // Word check it before they call Top, which needs a group on the stack.
    bool Reading() const { return deep_ == 0 && !groups_.empty(); }
    Group& Top() { return groups_.back(); }

    void Open() {
        pending_ = 0;
        // Beyond the limit groups are merely counted. Close counts them down again before it pops
        // a real one, so braces stay paired.
        if (deep_ > 0 || groups_.size() >= kMaxDepth) {
            ++deep_;
            return;
        }
        groups_.push_back(groups_.empty() ? Group{} : groups_.back());
    }

    void Close() {
        pending_ = 0;
        if (deep_ > 0) {
            --deep_;
            return;
        }
        // A closing brace with no group open ends the reading.
        if (groups_.empty()) {
            done_ = true;
            return;
        }
        // Stores an entry that was left without its ';'. After "{\f0 Arial;}" the index is already
        // -1, and the call changes nothing.
        if (Top().destination == Destination::FontTable) {
            CommitFont();
        }
        // Must come before the pop: once the outermost group is gone, Finish has no other source
        // for the last paragraph's format.
        lastPara_ = Top().para;
        groups_.pop_back();
        // The document's group closed: what follows is no part of it.
        done_ = groups_.empty();
    }

    void Plain(char c) {
        if (!Reading()) {
            return;
        }
        // Each plain byte counts as one fallback character.
        if (pending_ > 0) {
            --pending_;
            return;
        }
        const Destination d = Top().destination;
        if (c == ';' && d == Destination::FontTable) {
            CommitFont();
        } else if (c == ';' && d == Destination::ColourTable) {
            CommitColour();
        } else {
            Emit(AnsiCharToWide(static_cast<unsigned char>(c)));
        }
    }

    // Reads one control word or symbol: letters, an optional sign and digits, then one space that
    // belongs to the word. This also runs in skipped groups, where the position must move past the
    // word; Symbol and Word then ignore it.
    void Control() {
        if (pos_ >= s_.size()) {
            return;
        }
        if (!IsLetter(s_[pos_])) {
            Symbol(s_[pos_++]);
            return;
        }
        const size_t start = pos_;
        while (pos_ < s_.size() && IsLetter(s_[pos_])) {
            ++pos_;
        }
        const std::string_view word = s_.substr(start, std::min(pos_ - start, kMaxWordLength));
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        // A '-' is a sign only when a digit follows; otherwise it is left in the stream as text.
        if (pos_ + 1 < s_.size() && s_[pos_] == '-' && IsDigit(s_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < s_.size() && IsDigit(s_[pos_])) {
            // Further digits are read and lost: the value is already
            // beyond every range a word takes.
            if (param <= std::numeric_limits<int32_t>::max()) {
                // The check above bounds the value before the multiplication, so the result stays
                // near 21 thousand million at most and cannot overflow 64 bits.
                param = param * 10 + (s_[pos_] - '0');
            }
            hasParam = true;
            ++pos_;
        }
        // Just one space is swallowed as the delimiter. A second one is text.
        if (pos_ < s_.size() && s_[pos_] == ' ') {
            ++pos_;
        }
        param = negative ? -param : param;
        // Handled before the clamp below, which would cut a count of 100000 to 32767 and leave the
        // rest of the data to be parsed as RTF.
        if (word == "bin") {
            // Binary data belongs to the word, wherever it stands: its count
            // says how many bytes are no RTF, whatever its size.
            if (hasParam && param > 0) {
                // The minimum stops at the end of the stream when the count promises more bytes
                // than there are.
                pos_ += std::min(static_cast<size_t>(param), s_.size() - pos_);
            }
            return;
        }
        // Out-of-range parameters are brought to the nearest limit: \li40000 arrives as 32767.
        Word(word, hasParam, static_cast<int>(std::clamp<int64_t>(param, kMinParam, kMaxParam)));
    }

    void Symbol(char n) {
        if (!Reading()) {
            return; // the hex digits of \'hh are letters and digits, no braces
        }
        if (pending_ > 0) {
            --pending_;
            if (n == '\'') {
                SkipHex();
            }
            return;
        }
        switch (n) {
        case '\\':
        case '{':
        case '}':
            Emit(static_cast<char16_t>(n));
            break;
        case '\'': {
            const int hi = pos_ < s_.size() ? HexValue(s_[pos_]) : -1;
            const int lo = pos_ + 1 < s_.size() ? HexValue(s_[pos_ + 1]) : -1;
            // Takes the digits only when both are valid: \'e9 gives 14 * 16 + 9 = 233. Otherwise
            // the position stays after the quote, and what follows is read as ordinary text.
            if (hi >= 0 && lo >= 0) {
                pos_ += 2;
                Emit(AnsiCharToWide(static_cast<unsigned char>(hi * 16 + lo)));
            }
            break;
        }
        case '~':
            Emit(0x00A0);
            break;
        case '_':
            Emit(u'-');
            break;
        // The whole group is dropped, whatever word follows the star, because Word returns early
        // for Skip.
        case '*':
            Top().destination = Destination::Skip;
            break;
        // For a CR LF pair this consumes the CR, and the main loop passes over the LF, so one
        // paragraph break results.
        case '\r':
        case '\n':
            Emit(u'\r'); // a backslash ending a line is \par
            break;
        default:
            break; // \- (optional hyphen) and the rest show nothing
        }
    }

    // Stops at the first character that is no hex digit, so a malformed \'h does not swallow text
    // after it.
    void SkipHex() {
        for (int i = 0; i < 2 && pos_ < s_.size() && HexValue(s_[pos_]) >= 0; ++i) {
            ++pos_;
        }
    }

    void Word(std::string_view word, bool hasParam, int param) {
        if (!Reading()) {
            return;
        }
        // A control word counts as one fallback character too, and has no effect when skipped.
        if (pending_ > 0) {
            --pending_;
            return;
        }
        Group& g = Top();
        if (g.destination == Destination::Skip) {
            return;
        }
        if (word == "fonttbl") {
            g.destination = Destination::FontTable;
            // With no index set, text that comes before the first \f is not stored as a font.
            fontIndex_ = -1;
            fontName_.clear();
            return;
        }
        if (word == "colortbl") {
            g.destination = Destination::ColourTable;
            ResetColour();
            return;
        }
        if (SkippedDestination(word)) {
            g.destination = Destination::Skip;
            return;
        }
        if (word == "u") {
            if (hasParam) {
                int unit = param < 0 ? param + 65536 : param;
                if (unit < 0 || unit > 0xFFFF) {
                    unit = 0xFFFD;
                }
                Emit(static_cast<char16_t>(unit));
                pending_ = g.fallback;
            }
            return;
        }
        if (word == "uc") {
            g.fallback = std::clamp(hasParam ? param : 1, 0, kMaxFallback);
            return;
        }
        switch (g.destination) {
        case Destination::FontTable:
            // A new \f also ends the entry before it, in case that one had no ';'. Other words
            // that reach this point in the font table are ignored.
            if (word == "f") {
                CommitFont();
                fontIndex_ = hasParam ? param : 0;
            }
            return;
        case Destination::ColourTable:
            if (word == "red" || word == "green" || word == "blue") {
                const int v = std::clamp(hasParam ? param : 0, 0, 255);
                (word == "red" ? red_ : word == "green" ? green_ : blue_) = v;
                // Marks the entry as a real colour even when the value is 0, so \red0 gives black
                // and not the automatic colour.
                colourStated_ = true;
            }
            return;
        default:
            break;
        }
        // Paragraph words are tried first; a false result means the word was not one of them and
        // may concern characters.
        if (!ParagraphWord(g.para, word, hasParam, param)) {
            TextWord(g.chars, word, hasParam, param);
        }
    }

    static bool ParagraphWord(Paragraph& p, std::string_view word, bool hasParam, int param) {
        const int value = hasParam ? param : 0;
        if (word == "pard") {
            p = Paragraph{};
        } else if (word == "ql") {
            p.align = Align::Left;
        } else if (word == "qr") {
            p.align = Align::Right;
        } else if (word == "qc") {
            p.align = Align::Centre;
        } else if (word == "qj") {
            p.align = Align::Justify;
        } else if (word == "li") {
            p.left = value;
        } else if (word == "ri") {
            p.right = value;
        } else if (word == "fi") {
            p.first = value;
        } else {
            return false;
        }
        return true;
    }

    void TextWord(CharState& c, std::string_view word, bool hasParam, int param) {
        const int8_t on = !hasParam || param != 0 ? 1 : 0;
        if (const char16_t ch = CharacterOf(word)) {
            Emit(ch);
        } else if (word == "plain") {
            // Every field returns to unstated, so the font is again the one \deff names.
            c = CharState{};
        } else if (word == "b") {
            c.bold = on;
        } else if (word == "i") {
            c.italic = on;
        } else if (word == "strike" || word == "striked") {
            c.strike = on;
        } else if (IsUnderlineOn(word)) {
            c.underline = on;
        } else if (word == "ulnone") {
            c.underline = 0;
        } else if (word == "f") {
            c.font = hasParam ? param : 0;
        } else if (word == "fs") {
            c.halfPoints =
                !hasParam || param <= 0 ? 0 : std::clamp(param, kMinHalfPoints, kMaxHalfPoints);
        } else if (word == "cf") {
            c.colour = hasParam ? param : 0;
        } else if (word == "highlight" || word == "cb") {
            c.back = hasParam ? param : 0;
        } else if (word == "super") {
            c.script = Script::Super;
        } else if (word == "sub") {
            c.script = Script::Sub;
        } else if (word == "nosupersub") {
            c.script = Script::None;
        } else if (word == "up" || word == "dn") {
            const int by = hasParam ? param : kDefaultOffset;
            c.offset = word == "up" ? by : -by;
        } else if (word == "deff") {
            deff_ = hasParam ? param : 0;
            // The cache in FormatNow compares character states, which a new default font does not
            // change. The raised count is what makes it resolve the font again.
            ++tables_;
        }
    }

    void CommitFont() {
        // A negative index means no entry is open. When the table is full, a number already in it
        // can still be redefined.
        if (fontIndex_ >= 0 &&
            (fonts_.size() < kMaxTableEntries || fonts_.count(fontIndex_) != 0)) {
            // Strips spaces at both ends. A name of nothing but spaces gives an empty face, for
            // which the writer states no font.
            const size_t first = fontName_.find_first_not_of(u' ');
            const size_t last = fontName_.find_last_not_of(u' ');
            fonts_[fontIndex_] = first == std::u16string::npos
                                     ? std::u16string()
                                     : fontName_.substr(first, last - first + 1);
            ++tables_;
        }
        fontIndex_ = -1;
        fontName_.clear();
    }

    void ResetColour() {
        red_ = green_ = blue_ = 0;
        colourStated_ = false;
    }

    void CommitColour() {
        if (colours_.size() >= kMaxTableEntries) {
            // The components are cleared here as well, so a dropped entry does not leak into later
            // state.
            ResetColour();
            return;
        }
        colours_.push_back(
            colourStated_ ? Colour{false, RGB(static_cast<BYTE>(red_), static_cast<BYTE>(green_),
                                              static_cast<BYTE>(blue_))}
                          : Colour{});
        ResetColour();
        ++tables_;
    }

    // A character of text in the group's destination. NUL ends the
    // program's texts, so it is no character; the toolkit's document breaks
    // a paragraph at a line feed, a paragraph separator and the marks of its
    // frames, as in a text set whole.
    void Emit(char16_t c) {
        const Destination d = Top().destination;
        if (d == Destination::Skip || d == Destination::ColourTable || c == 0) {
            return;
        }
        const bool paragraph =
            c == u'\r' || c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
        const bool line = c == 0x2028;
        if (d == Destination::FontTable) {
            if (!paragraph && !line && c != u'\t' && fontName_.size() < kMaxFaceLength) {
                fontName_ += c;
            }
            return;
        }
        // The different paragraph marks become one, so Finish, PlainText and Write have a single
        // character to look for.
        const char16_t unit = paragraph ? u'\r' : line ? char16_t{0x2028} : c;
        const Format& f = FormatNow();
        // Text in an unchanged format extends the last run. Paragraph marks are part of the run's
        // text, so one run may span several paragraphs.
        if (runs_.empty() || !(runs_.back().format == f)) {
            runs_.push_back(Run{std::u16string(), f});
        }
        runs_.back().text += unit;
        if (paragraph) {
            // A paragraph takes the format in force at its mark.
            paragraphs_.push_back(Top().para);
        }
    }

    // Returns null for an unstated, out-of-range or automatic entry, and the caller then leaves
    // the colour unstated. The pointer goes into colours_ and must not be kept across
    // CommitColour, which may move the entries.
    const Colour* ColourAt(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= colours_.size() ||
            colours_[static_cast<size_t>(index)].automatic) {
            return nullptr;
        }
        return &colours_[static_cast<size_t>(index)];
    }

    // The format of text now, the tables resolved.
    const Format& FormatNow() {
        const CharState& c = Top().chars;
        // Emit asks for each character, so the lookups and the copy of the face are repeated only
        // after the state or a table has changed. The returned reference is overwritten by the
        // next change; Emit copies it into the run.
        if (cachedTables_ == tables_ && cachedChars_ == c) {
            return cached_;
        }
        Format f;
        const int font = c.font >= 0 ? c.font : deff_;
        if (const auto it = fonts_.find(font); font >= 0 && it != fonts_.end()) {
            f.face = it->second;
        }
        f.halfPoints = c.halfPoints;
        f.bold = c.bold;
        f.italic = c.italic;
        f.underline = c.underline;
        f.strike = c.strike;
        if (const Colour* colour = ColourAt(c.colour)) {
            f.hasColour = true;
            f.colour = colour->value;
        }
        if (const Colour* back = ColourAt(c.back)) {
            f.hasBack = true;
            f.back = back->value;
        }
        f.script = c.script;
        f.offset = c.offset;
        cached_ = std::move(f);
        cachedChars_ = c;
        cachedTables_ = tables_;
        return cached_;
    }

    void Finish() {
        // The last paragraph mark ends the document rather than starting an
        // empty paragraph.
        if (!runs_.empty() && runs_.back().text.back() == u'\r') {
            runs_.back().text.pop_back();
            if (runs_.back().text.empty()) {
                runs_.pop_back();
            }
        } else {
            // The last paragraph, left without a mark, takes the format in
            // force where the stream ends.
            paragraphs_.push_back(groups_.empty() ? lastPara_ : Top().para);
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool done_ = false;
    std::vector<Group> groups_;
    size_t deep_ = 0; // groups open beyond the depth limit
    int pending_ = 0; // fallback characters of \uN still to skip
    int deff_ = -1;
    // A map, since the stream picks the font numbers and they may be sparse or out of order.
    // Colours are named by position, so a vector serves for them.
    std::map<int, std::u16string> fonts_;
    std::vector<Colour> colours_;
    int fontIndex_ = -1;
    std::u16string fontName_;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
    bool colourStated_ = false;
    int tables_ = 0; // counts changes of the tables and \deff
    std::vector<Run> runs_;
    std::vector<Paragraph> paragraphs_;
    Paragraph lastPara_; // the document group's, once it closed
    Format cached_;
    CharState cachedChars_;
    // tables_ counts up from 0, so -1 makes the first FormatNow resolve the format.
    int cachedTables_ = -1;
};

// ---------------------------------------------------------------------------
// Writing

void AppendHex(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

// The marks Emit treats as paragraph or line breaks; keep the two in step.
bool IsBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2029 || c == 0x2028 || c == 0xFDD0 || c == 0xFDD1;
}

// Text as the stream spells it, every character the reader keeps; `name`
// for the font table, where ';' ends an entry and breaks and tabs have no
// place.
void AppendText(std::string& out, std::u16string_view text, bool name) {
    for (const char16_t c : text) {
        if (c == 0 || (name && (c == u'\t' || IsBreak(c)))) {
            continue;
        }
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (name && c == u';') {
            // Escaped as hex, the ';' reaches Emit through Symbol. Written plainly, it would reach
            // Plain and end the font entry.
            AppendHex(out, ';');
        } else if (c == u'\t') {
            // The trailing space ends the word, so letters that follow do not join its name; the
            // reader swallows it.
            out += "\\tab ";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c == 0x00A0) {
            out += "\\~";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char b = 0;
            if (WideCharToAnsi(c, b) && AnsiCharToWide(static_cast<unsigned char>(b)) == c) {
                AppendHex(out, static_cast<unsigned char>(b));
            } else {
                out += "\\u";
                out += std::to_string(static_cast<int16_t>(c));
                out += '?';
            }
        }
    }
}

// Adds a missing value at the end, so indices already written into words stay valid as the table
// grows.
template <class T> size_t IndexIn(std::vector<T>& table, const T& value) {
    const auto it = std::find(table.begin(), table.end(), value);
    if (it != table.end()) {
        return static_cast<size_t>(it - table.begin());
    }
    table.push_back(value);
    return table.size() - 1;
}

// Returns the control words for a run's format and, on the way, collects its font and colours into
// the tables. Unstated properties produce no word.
std::string Words(const Format& f, std::vector<std::u16string>& faces,
                  std::vector<COLORREF>& colours) {
    std::string w;
    if (!f.face.empty()) {
        w += "\\f" + std::to_string(IndexIn(faces, f.face));
    }
    if (f.halfPoints > 0) {
        w += "\\fs" + std::to_string(f.halfPoints);
    }
    const std::pair<int8_t, const char*> effects[] = {
        {f.bold, "\\b"}, {f.italic, "\\i"}, {f.underline, "\\ul"}, {f.strike, "\\strike"}};
    for (const auto& [value, word] : effects) {
        if (value == 1) {
            w += word;
        } else if (value == 0) {
            // Compared as a string_view so that the text counts and not the pointer. Underline is
            // switched off by a word of its own; the others take a 0, as in \b0.
            w += word == std::string_view("\\ul") ? std::string("\\ulnone")
                                                  : word + std::string("0");
        }
    }
    if (f.hasColour) {
        // One is added because entry 0 is the automatic colour Write puts first: the first colour
        // collected is named by \cf1.
        w += "\\cf" + std::to_string(IndexIn(colours, f.colour) + 1);
    }
    if (f.hasBack) {
        w += "\\highlight" + std::to_string(IndexIn(colours, f.back) + 1);
    }
    switch (f.script) {
    case Script::Super:
        w += "\\super";
        break;
    case Script::Sub:
        w += "\\sub";
        break;
    case Script::None:
        w += "\\nosupersub";
        break;
    case Script::Unstated:
        break;
    }
    if (f.offset != 0) {
        const int by = std::min(std::abs(f.offset), kMaxOffset);
        w += (f.offset > 0 ? "\\up" : "\\dn") + std::to_string(by);
    }
    return w;
}

// \pard and the words that make the paragraph's format from it.
std::string Words(const Paragraph& p) {
    // Starting with \pard clears what the previous paragraph stated, so left alignment and zero
    // lengths need no words.
    std::string w = "\\pard";
    switch (p.align) {
    case Align::Right:
        w += "\\qr";
        break;
    case Align::Centre:
        w += "\\qc";
        break;
    case Align::Justify:
        w += "\\qj";
        break;
    case Align::Left:
        break;
    }
    const std::pair<int, const char*> lengths[] = {
        {p.left, "\\li"}, {p.right, "\\ri"}, {p.first, "\\fi"}};
    for (const auto& [value, word] : lengths) {
        if (value != 0) {
            w += word + std::to_string(std::clamp(value, kMinParam, kMaxParam));
        }
    }
    // The line end closes the last control word, and the reader does not take it for text.
    return w + "\r\n";
}

} // namespace

bool IsRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

Document Read(std::string_view bytes) {
    return Reader(bytes).Read();
}

// Bytes that are not RTF are converted one by one, with their line ends left alone. In RTF,
// paragraph and line breaks both become CR LF, and the document's final paragraph mark adds none.
std::u16string PlainText(std::string_view bytes) {
    std::u16string text;
    if (!IsRtf(bytes)) {
        for (const char c : bytes) {
            text += AnsiCharToWide(static_cast<unsigned char>(c));
        }
        return text;
    }
    for (const Run& r : Read(bytes).runs) {
        for (const char16_t c : r.text) {
            if (c == u'\r' || c == 0x2028) {
                text += u"\r\n";
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::string Write(const Document& doc, const std::u16string& defaultFace) {
    const std::vector<Run>& runs = doc.runs;
    // The tables first: the body's words name their entries.
    std::vector<std::u16string> faces{defaultFace};
    std::vector<COLORREF> colours;
    std::vector<std::string> words;
    words.reserve(runs.size());
    for (const Run& r : runs) {
        // Keeps words[i] matched to runs[i]. All runs must pass through here before the header is
        // written, as this is what fills both tables.
        words.push_back(Words(r.format, faces, colours));
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < faces.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        AppendText(out, faces[i], true);
        out += ";}";
    }
    out += "}{\\colortbl ;";
    for (const COLORREF c : colours) {
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) +
               "\\blue" + std::to_string(GetBValue(c)) + ";";
    }
    out += "}\r\n";
    // Each paragraph's format goes before its text, where it differs from
    // the one before; the stream starts from \pard's.
    Paragraph stated;
    size_t paragraph = 0;
    const auto state = [&] {
        // A document with fewer paragraph formats than marks gets the default format for the rest.
        const Paragraph p =
            paragraph < doc.paragraphs.size() ? doc.paragraphs[paragraph] : Paragraph{};
        if (!(p == stated)) {
            out += Words(p);
            stated = p;
        }
    };
    state();
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::u16string_view text = runs[i].text;
        size_t begin = 0;
        while (begin <= text.size()) {
            // Without a further mark, find returns npos and the minimum makes it the end of the
            // text. "ab\rc" is written as "ab", a \par, then "c".
            const size_t end = std::min(text.find(u'\r', begin), text.size());
            if (end > begin) {
                if (words[i].empty()) {
                    AppendText(out, text.substr(begin, end - begin), false);
                } else {
                    // Braces confine the format to this piece, so nothing has to be switched off
                    // afterwards.
                    out += "{" + words[i] + " ";
                    AppendText(out, text.substr(begin, end - begin), false);
                    out += "}";
                }
            }
            if (end == text.size()) {
                break;
            }
            // Written outside the run's braces, as are the paragraph words that follow; inside
            // them, the closing brace would undo the new paragraph format.
            out += "\\par\r\n";
            ++paragraph;
            state();
            begin = end + 1;
        }
    }
    // The document's own last paragraph mark.
    out += "\\par\r\n}";
    return out;
}

} // namespace winlayer::rtf
