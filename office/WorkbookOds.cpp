// Reading an .ods: the common styles, then the content as it streams, its
// automatic styles, tables, cells and frames; the frames' images last.

#include "office/WorkbookRead_p.h"

#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace office::reading {

namespace {

// A length such as "2.5cm", "0.889in" or "72pt" in points; 0 when unknown.
double LengthPoints(const std::string& text) {
    // strtod reads the number and leaves end at what follows it, so the rest of the text is the
    // unit and must match exactly: "2.54cm" gives 72, while "2.5 cm", a bare "3" or an empty text
    // gives 0. Callers take 0 as "not given".
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const std::string unit = end ? end : "";
    // strtod accepts "inf" and "nan" and overflows to infinity; neither may reach the sheet's
    // sizes.
    if (!std::isfinite(v))
        return 0;
    if (unit == "pt")
        return v;
    if (unit == "in")
        return v * 72;
    if (unit == "cm")
        return v * 72 / 2.54;
    if (unit == "mm")
        return v * 72 / 25.4;
    // A pixel is 1/96 inch and a point 1/72 inch, hence three quarters.
    if (unit == "px")
        return v * 0.75;
    return 0;
}

// A colour "#rrggbb" as the sheet keeps it (0xBBGGRR); kNoColor for any
// other text, "transparent" among them.
int OdsColor(const std::string& text) {
    if (text.size() != 7 || text[0] != '#')
        return kNoColor;
    unsigned value = 0;
    // Six hex digits shift in from the left, so "#102030" becomes 0x102030; one character that is
    // no hex digit rejects the whole text.
    for (std::size_t k = 1; k < 7; ++k) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return kNoColor;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Red and blue change places and green stays: 0x102030 gives 0x10, 0x2000 and 0x300000,
    // together 0x302010.
    return static_cast<int>((value >> 16) | (value & 0xFF00) | (value & 0xFF) << 16);
}

// A border "0.74pt solid #000000" as a side of the sheet's cell border.
TBorderSide OdsBorder(const std::string& text) {
    TBorderSide side;
    double width = 0;
    std::string line = "none";
    std::size_t i = 0;
    while (i < text.size()) {
        // The last word has no space after it, so its end is the text's size; i then steps past
        // the size and the loop stops.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty())
            continue;
        // The first character tells what a word is, so the three parts may come in any order: '#'
        // is the colour, a digit or dot the width, anything else the line. A colour that cannot be
        // read never goes below 0.
        if (word[0] == '#')
            side.color = std::max(0, OdsColor(word));
        else if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.')
            width = LengthPoints(word);
        else
            line = word;
    }
    // line starts as "none", so a border that names no line is no border, whatever width or colour
    // it gives.
    if (line == "none" || line == "hidden")
        return TBorderSide{};
    // Any line word not listed here, "solid" among them, gets style 1.
    side.style = line == "dashed" ? -4115 : line == "dotted" ? -4118 : line == "double" ? -4119 : 1;
    // The width falls into one of four weights, each limit belonging to the thinner one: 0.74pt
    // gives 2, 1.5pt gives -4138 and 3pt gives 4. A width that was not read is 0 and gives 1.
    side.weight = width <= 0.3 ? 1 : width <= 1.2 ? 2 : width <= 2.2 ? -4138 : 4;
    return side;
}

// A data style's element as format code: the text quoted, so that no
// character of it reads as a code.
std::string Quoted(const std::string& text) {
    std::string out;
    bool open = false;
    for (char c : text) {
        // A quote mark cannot stand inside a quoted run, so the run is closed and the mark is
        // escaped by a backslash. The text a"b comes out as "a"\""b", and an empty text as
        // nothing.
        if (c == '"') {
            if (open)
                out += '"';
            open = false;
            out += "\\\"";
            continue;
        }
        if (!open)
            out += '"';
        open = true;
        out += c;
    }
    if (open)
        out += '"';
    return out;
}

// The styles of an .ods document: cell styles (common ones of styles.xml
// and automatic ones of content.xml, each on its parent), the data styles
// they name made into number format codes, and the font faces by name.
// Everything kept is charged to the file's budget.
class TOdsStyles : public TSax {
public:
    // The budget is held by reference and must outlive this object.
    explicit TOdsStyles(TBudget& budget) : budget_(budget) {}

    void Start(const std::string& local, const char** a) override {
        // Inside a data style each element is a piece of its code, so nothing below may see it;
        // DataElement also counts it, which End needs to find the style's own end.
        if (data_) {
            DataElement(local, a);
            return;
        }
        if (local == "font-face") {
            std::string family = AttrOf(a, "svg:font-family");
            // Family names with spaces are written between apostrophes, which are no part of the
            // face name.
            family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
            const std::string name = AttrOf(a, "style:name");
            // A declaration without a family falls back on its own name.
            std::string face = family.empty() ? name : family;
            budget_.Charge(64 + name.size() + SharedTextCost(face.size()));
            // The face is stored as shared text, so the cell styles that name this font take it
            // without another charge.
            fonts_[name] = TSharedText(std::move(face));
        } else if ((local == "style" || local == "default-style") &&
                   AttrOf(a, "style:family") == "table-cell") {
            // The default style has no name and is kept under the empty one.
            const std::string name = local == "style" ? AttrOf(a, "style:name") : std::string();
            budget_.Charge(sizeof(TProps) + 64 + name.size());
            // Formats already resolved may rest on a style of this name, so they go before it is
            // replaced.
            Forget();
            // The pointer stays good while other styles are added, as a std::map does not move its
            // elements. A second style of the same name starts afresh and does not add to the
            // first.
            current_ = &styles_[name];
            *current_ = TProps();
            current_->parent = AttrOf(a, "style:parent-style-name");
            if (local == "style" && current_->parent.empty())
                current_->parent = kDefault; // every style rests on the default one
            // The field stays unset when the attribute is absent, which lets the parent's data
            // style show through.
            if (const char* d = FindAttr(a, "style:data-style-name"))
                current_->dataStyle = d;
        } else if (current_ && local == "table-cell-properties") {
            CellProperties(a);
        } else if (current_ && local == "paragraph-properties") {
            // A missing alignment leaves the parent's in force; a present one with an unknown word
            // counts as 1.
            const std::string align = AttrOf(a, "fo:text-align");
            if (!align.empty()) {
                current_->horizontal = align == "center"                     ? -4108
                                       : align == "end" || align == "right"  ? -4152
                                       : align == "justify"                  ? -4130
                                       : align == "start" || align == "left" ? -4131
                                                                             : 1;
            }
        } else if (current_ && local == "text-properties") {
            TextProperties(a);
        } else if (local == "number-style" || local == "date-style" || local == "time-style" ||
                   local == "percentage-style" || local == "currency-style" ||
                   local == "text-style" || local == "boolean-style") {
            const std::string name = AttrOf(a, "style:name");
            budget_.Charge(sizeof(TData) + 64 + name.size());
            // The codes made so far may include this style, as their own or as a mapped section.
            Forget();
            data_ = &data_styles_[name];
            *data_ = TData();
            data_->percent = local == "percentage-style";
            // A duration that must not wrap at 24 hours: its hours are written in brackets.
            data_->elapsed = AttrOf(a, "number:truncate-on-overflow") == "false";
            data_->boolean = local == "boolean-style";
            // The data style's own element counts as one, so the depth comes back to 0 at its end
            // tag.
            dataDepth_ = 1;
        }
    }

    void End(const std::string& local) override {
        if (data_) {
            // Every element inside the style went up by one in DataElement and comes down here,
            // known or not. At 0 the style itself closes and its finished code is charged.
            if (--dataDepth_ == 0) {
                budget_.Charge(data_->code.size());
                data_ = nullptr;
            } else if (collecting_ && dataDepth_ == collectDepth_) {
                collecting_ = false;
                // The percent sign of a percentage scales; all else is literal.
                std::size_t from = 0;
                // The percent test is part of the loop's condition, so in any other style the loop
                // does not run and a '%' is quoted with the rest. In a percentage the literal " %"
                // gives the quoted space and then a bare %.
                for (std::size_t at = literal_.find('%'); data_->percent && at != std::string::npos;
                     at = literal_.find('%', from)) {
                    data_->code += Quoted(literal_.substr(from, at - from)) + "%";
                    from = at + 1;
                }
                data_->code += Quoted(literal_.substr(from));
                // Quoting makes at most three characters of one, as when a single letter gets a
                // quote on both sides, so three times the length covers the result.
                budget_.Charge(literal_.size() * 3);
                literal_.clear();
            }
            return;
        }
        // Properties outside a cell style find no current_ and are passed over; so are those in
        // styles of other families, which never set it.
        if (local == "style" || local == "default-style")
            current_ = nullptr;
    }

    void Text(const char* p, int n) override {
        if (!collecting_)
            return;
        // A parser may hand over one text in several pieces, so they are gathered here and quoted
        // only when the element ends.
        literal_.append(p, static_cast<std::size_t>(n));
        budget_.Check(literal_.size());
    }

    // The format of cells naming `name`; false when no cell style has it.
    bool Format(const std::string& name, TCellFormat& format) {
        // A style is resolved through its parents once and then copied from the memo, as many
        // cells name the same one. On false, format is left as the caller had it.
        auto memo = resolved_.find(name);
        if (memo == resolved_.end()) {
            TCellFormat f;
            if (!Resolve(name, f, 0))
                return false;
            budget_.Charge(sizeof(TCellFormat) + 64 + name.size());
            memo = resolved_.emplace(name, std::move(f)).first;
        }
        format = memo->second;
        return true;
    }

private:
    // Marks the default style as a parent. The empty name cannot do so, since an empty parent
    // means there is none; Resolve turns the mark back into the empty key.
    static constexpr const char* kDefault = "\x01";

    // Only what a style itself states is set. An unset field lets the parent's value through,
    // which is not the same as a field set to false or to no fill.
    struct TProps {
        std::string parent;
        std::optional<std::string> dataStyle;
        std::optional<int> fill, horizontal, vertical, color;
        std::optional<bool> wrap, bold, italic, underline, strike;
        std::optional<TBorderSide> borders[4];
        std::optional<TSharedText> fontName;
        std::optional<double> fontSize;
    };
    struct TData {
        std::string code;
        std::vector<std::pair<std::string, std::string>> maps; // condition, style
        bool percent = false, elapsed = false, boolean = false;
    };

    void CellProperties(const char** a) {
        // An explicit "transparent" is stored as kNoColor and so takes away a fill inherited from
        // the parent.
        if (const char* b = FindAttr(a, "fo:background-color"))
            current_->fill = OdsColor(b);
        // The border for all four sides is applied first, so that a single side's attribute can
        // replace it, whatever their order in the element.
        if (const char* all = FindAttr(a, "fo:border")) {
            for (auto& side : current_->borders)
                side = OdsBorder(all);
        }
        // The order of the sides is the index order of borders: left, top, bottom, right.
        const char* sides[4] = {"fo:border-left", "fo:border-top", "fo:border-bottom",
                                "fo:border-right"};
        for (int k = 0; k < 4; ++k) {
            if (const char* s = FindAttr(a, sides[k]))
                current_->borders[k] = OdsBorder(s);
        }
        // Any other word, or none, leaves the alignment to the parent.
        const std::string v = AttrOf(a, "style:vertical-align");
        if (v == "top")
            current_->vertical = -4160;
        else if (v == "middle")
            current_->vertical = -4108;
        else if (v == "bottom")
            current_->vertical = -4107;
        if (const char* w = FindAttr(a, "fo:wrap-option"))
            current_->wrap = std::string(w) == "wrap";
    }

    void TextProperties(const char** a) {
        // A declared font goes before a family given directly. A name without a declaration is
        // itself taken as the face.
        if (const char* f = FindAttr(a, "style:font-name")) {
            auto face = fonts_.find(f);
            if (face == fonts_.end()) {
                budget_.Charge(SharedTextCost(std::strlen(f)));
                current_->fontName = TSharedText(f);
            } else {
                current_->fontName = face->second;
            }
        } else if (const char* family = FindAttr(a, "fo:font-family")) {
            std::string name = family;
            name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
            budget_.Charge(SharedTextCost(name.size()));
            current_->fontName = TSharedText(std::move(name));
        }
        if (const char* size = FindAttr(a, "fo:font-size")) {
            const double points = LengthPoints(size);
            // A relative size such as "120%" has no known unit and comes back as 0, so the
            // parent's size stays.
            if (points > 0 && points < 1000)
                current_->fontSize = points;
        }
        // "normal" reads as 0 by atoi and sets bold to false, which undoes a bold parent; a
        // numeric weight is bold from 600 up.
        if (const char* w = FindAttr(a, "fo:font-weight"))
            current_->bold = std::string(w) == "bold" || std::atoi(w) >= 600;
        if (const char* s = FindAttr(a, "fo:font-style"))
            current_->italic = std::string(s) == "italic" || std::string(s) == "oblique";
        if (const char* u = FindAttr(a, "style:text-underline-style"))
            current_->underline = std::string(u) != "none";
        if (const char* s = FindAttr(a, "style:text-line-through-style"))
            current_->strike = std::string(s) != "none";
        if (const char* c = FindAttr(a, "fo:color")) {
            const int color = OdsColor(c);
            // Unlike a fill, a text colour that cannot be read changes nothing and the parent's
            // stays.
            if (color != kNoColor)
                current_->color = color;
        }
    }

    static int Count(const char** a, const char* name, int fallback) {
        // The fallback stands for an absent attribute only; a present one that is no number counts
        // as 0, and so does a negative one.
        const char* v = FindAttr(a, name);
        if (!v)
            return fallback;
        // A count beyond what a cell can show says no more than this.
        return std::clamp(std::atoi(v), 0, 30);
    }

    void DataElement(const std::string& local, const char** a) {
        // Counted before anything else and for unknown elements too, since End takes one off for
        // each.
        ++dataDepth_;
        std::string& code = data_->code;
        const bool isLong = AttrOf(a, "number:style") == "long";
        if (local == "text" || local == "currency-symbol") {
            collecting_ = true;
            // The depth outside this element. End compares after its own decrement, so the two
            // meet exactly when this element closes and not at a nested one's end.
            collectDepth_ = dataDepth_ - 1;
            literal_.clear();
        } else if (local == "number") {
            const char* places = FindAttr(a, "number:decimal-places");
            // When decimals are stated without a count of whole digits, one whole digit is shown;
            // with neither, the number keeps the General format.
            const int whole = Count(a, "number:min-integer-digits", places ? 1 : 0);
            if (!places && whole == 0) {
                code += "General";
            } else {
                std::string digits = whole > 0 ? std::string(static_cast<std::size_t>(whole), '0')
                                               : std::string("#");
                // Grouping needs at least four places for the comma to stand in: "0" is filled to
                // "###0" and becomes "#,##0", while "00000" becomes "00,000".
                if (AttrOf(a, "number:grouping") == "true") {
                    if (digits.size() < 4)
                        digits.insert(0, 4 - digits.size(), '#');
                    digits.insert(digits.size() - 3, ",");
                }
                code += digits;
                const int decimals = Count(a, "number:decimal-places", 0);
                // Decimals that must show are '0' and the optional ones '#': three places with a
                // least of one give ".0##". Without a stated least all of them are '0', and the
                // least never exceeds the places.
                const int least =
                    std::min(decimals, Count(a, "number:min-decimal-places", decimals));
                if (decimals > 0) {
                    code += "." + std::string(static_cast<std::size_t>(least), '0') +
                            std::string(static_cast<std::size_t>(decimals - least), '#');
                }
                // A display factor of a thousand, or its powers, scales by commas.
                const char* factor = FindAttr(a, "number:display-factor");
                // A factor of 1000000 gives two commas: 1000000 and 1000 each add one, and 1 ends
                // the loop. The limit on the code's length ends it for an infinite factor, which
                // division never makes smaller.
                for (double f = factor ? std::atof(factor) : 1; f >= 1000 && code.size() < 256;
                     f /= 1000)
                    code += ",";
            }
        } else if (local == "scientific-number") {
            // With no attributes this gives "0.00E+00"; the whole part and the exponent have at
            // least one digit even when 0 is asked for.
            const int whole = std::max(1, Count(a, "number:min-integer-digits", 1));
            const int decimals = Count(a, "number:decimal-places", 2);
            code += std::string(static_cast<std::size_t>(whole), '0');
            if (decimals > 0)
                code += "." + std::string(static_cast<std::size_t>(decimals), '0');
            code += "E+" + std::string(static_cast<std::size_t>(
                                           std::max(1, Count(a, "number:min-exponent-digits", 2))),
                                       '0');
        } else if (local == "fraction") {
            // A whole part is written only when the attribute is present: absent gives "?/?", 0
            // gives "# ?/?" and 1 gives "0 ?/?".
            const char* whole = FindAttr(a, "number:min-integer-digits");
            if (whole) {
                const int n = Count(a, "number:min-integer-digits", 0);
                code += (n > 0 ? std::string(static_cast<std::size_t>(n), '0') : "#") + " ";
            }
            code += std::string(
                static_cast<std::size_t>(std::max(1, Count(a, "number:min-numerator-digits", 1))),
                '?');
            code += "/";
            // A fixed denominator is written out, as in "?/8"; one that is zero, negative or no
            // number falls back to placeholders.
            const char* fixed = FindAttr(a, "number:denominator-value");
            if (fixed && std::atoi(fixed) > 0)
                code += std::to_string(std::atoi(fixed));
            else
                code += std::string(static_cast<std::size_t>(
                                        std::max(1, Count(a, "number:min-denominator-digits", 1))),
                                    '?');
        } else if (local == "day") {
            code += isLong ? "dd" : "d";
        } else if (local == "month") {
            const bool textual = AttrOf(a, "number:textual") == "true";
            code += textual ? (isLong ? "mmmm" : "mmm") : (isLong ? "mm" : "m");
        } else if (local == "year") {
            code += isLong ? "yyyy" : "yy";
        } else if (local == "day-of-week") {
            code += isLong ? "dddd" : "ddd";
        } else if (local == "hours") {
            const std::string h = isLong ? "hh" : "h";
            // In brackets the hours run on past a day: 1.5 days show as 36 and not as 12.
            code += data_->elapsed ? "[" + h + "]" : h;
        } else if (local == "minutes") {
            // The same letters as a month; a format code reads them as minutes by their place
            // beside hours or seconds.
            code += isLong ? "mm" : "m";
        } else if (local == "seconds") {
            code += isLong ? "ss" : "s";
            const int decimals = Count(a, "number:decimal-places", 0);
            if (decimals > 0)
                code += "." + std::string(static_cast<std::size_t>(std::min(decimals, 3)), '0');
        } else if (local == "am-pm") {
            code += "AM/PM";
        } else if (local == "text-content") {
            code += "@";
        } else if (local == "boolean") {
            code += "General";
        } else if (local == "map" && data_->maps.size() < 3) {
            // Only the names are kept, as the mapped style may come later in the file; Code looks
            // it up when a cell style needs it.
            std::string condition = AttrOf(a, "style:condition");
            std::string style = AttrOf(a, "style:apply-style-name");
            budget_.Charge(64 + condition.size() + style.size());
            data_->maps.emplace_back(std::move(condition), std::move(style));
        }
        budget_.Check(code.size());
    }

    // "value()>=0" as "[>=0]"; empty when it is no such condition.
    static std::string Condition(const std::string& text) {
        // "value() != 5" loses its head and its spaces, becomes "<>5" and is returned as "[<>5]".
        // A condition that does not begin with the head, or has no comparison after it, gives an
        // empty text, which Code skips.
        const std::string head = "value()";
        if (text.compare(0, head.size(), head) != 0)
            return {};
        std::string rest;
        for (char c : text.substr(head.size())) {
            if (c != ' ')
                rest += c;
        }
        if (rest.empty() || std::string("<>=!").find(rest[0]) == std::string::npos)
            return {};
        if (rest.compare(0, 2, "!=") == 0)
            rest = "<>" + rest.substr(2);
        return "[" + rest + "]";
    }

    // The data style's code with the sections its maps choose before its
    // own, which takes the rest.
    std::string Code(const std::string& name) const {
        // A data style that is not known reads as General, so a cell style that names it still
        // resolves.
        auto it = data_styles_.find(name);
        if (it == data_styles_.end())
            return "General";
        const TData& d = it->second;
        const std::string own = d.code.empty() ? "General" : d.code;
        std::string code;
        int sections = 0;
        for (const auto& [condition, style] : d.maps) {
            const std::string bracket = Condition(condition);
            auto mapped = data_styles_.find(style);
            // At most two conditional sections are written, the style's own code being the last.
            // Maps with an unreadable condition or an unknown style are skipped and use up no
            // section.
            if (bracket.empty() || mapped == data_styles_.end() || sections == 2)
                continue;
            // With own code "0.00" and a map from "value()>=0" to a style of code "0", the result
            // is "[>=0]0;0.00". Only the mapped style's code is taken, not its maps, so styles
            // that map to each other cannot loop.
            code += bracket + (mapped->second.code.empty() ? "General" : mapped->second.code) + ";";
            ++sections;
        }
        return code + own;
    }

    // The resolved formats and codes go when a style comes that they may
    // rest on.
    void Forget() {
        resolved_.clear();
        codes_.clear();
    }

    // The code of a data style, made once however many cell styles name it:
    // their formats share it.
    const TSharedText& SharedCode(const std::string& name) {
        // The reference returned points into codes_ and holds until Forget clears it; Resolve
        // copies from it at once.
        auto memo = codes_.find(name);
        if (memo == codes_.end()) {
            std::string code = Code(name);
            budget_.Charge(64 + name.size() + SharedTextCost(code.size()));
            memo = codes_.emplace(name, TSharedText(std::move(code))).first;
        }
        return memo->second;
    }

    bool Resolve(const std::string& name, TCellFormat& f, int depth) {
        // An unknown name fails, but a missing default style counts as resolved and leaves f at
        // its standard values, because a document need not have one.
        auto it = styles_.find(name == kDefault ? std::string() : name);
        if (it == styles_.end())
            return name == kDefault;
        const TProps& p = it->second;
        // A parent chain deeper than any document's is a loop.
        if (depth > 32)
            Bad("cell styles that rest on each other");
        // The parent is laid down first and this style's own fields go over it: a default of size
        // 10 under a style that states only bold gives size 10 and bold. A parent that is not
        // found is ignored and this style still applies.
        if (!p.parent.empty())
            Resolve(p.parent, f, depth + 1);
        if (p.dataStyle)
            f.numberFormat = SharedCode(*p.dataStyle);
        if (p.fill)
            f.fill = *p.fill;
        if (p.horizontal)
            f.horizontal = *p.horizontal;
        if (p.vertical)
            f.vertical = *p.vertical;
        if (p.wrap)
            f.wrap = *p.wrap;
        for (int k = 0; k < 4; ++k) {
            if (p.borders[k])
                f.borders[k] = *p.borders[k];
        }
        if (p.fontName)
            f.font.name = *p.fontName;
        if (p.fontSize)
            f.font.size = *p.fontSize;
        if (p.color)
            f.font.color = *p.color;
        if (p.bold)
            f.font.bold = *p.bold;
        if (p.italic)
            f.font.italic = *p.italic;
        if (p.underline)
            f.font.underline = *p.underline;
        if (p.strike)
            f.font.strike = *p.strike;
        return true;
    }

    TBudget& budget_;
    std::map<std::string, TSharedText> fonts_;
    std::map<std::string, TProps> styles_; // "" is the default style
    std::map<std::string, TData> data_styles_;
    // Filled on demand by Format and emptied by Forget.
    std::map<std::string, TCellFormat> resolved_;
    std::map<std::string, TSharedText> codes_;
    // Set between the start and end of a cell style, null elsewhere; data_ is the same for a data
    // style.
    TProps* current_ = nullptr;
    TData* data_ = nullptr;
    int dataDepth_ = 0, collectDepth_ = 0;
    bool collecting_ = false;
    std::string literal_;
};

// The document's content read as it streams: the automatic styles of
// columns and rows, then each table's columns, rows and cells. A repeat
// count costs nothing for positions without content; repeated content is
// charged for every position it fills before one is stored.
class TOdsContent : public TSax {
public:
    // The copies that repeats may make grow with the file's size, but never fall below
    // kRepeatFloor, so a small file can still repeat cells. The division tests for overflow before
    // the multiplication, and a huge size then takes the largest value.
    TOdsContent(TBudget& budget, TWorkbook& book, TOdsStyles& styles, std::uint64_t fileBytes)
        : budget_(budget), book_(book), styles_(styles),
          copiesLeft_(std::max(kRepeatFloor, fileBytes > UINT64_MAX / kRepeatFactor
                                                 ? UINT64_MAX
                                                 : fileBytes * kRepeatFactor)) {}

    void Start(const std::string& local, const char** a) override {
        // Each element counts here and is taken off at the very end of End, so an element sees the
        // same depth_ in both calls; the cell, paragraph and frame depths rely on it.
        ++depth_;
        if (!inBody_) {
            // The automatic styles and font faces come before the body.
            styles_.Start(local, a);
            if (local == "body")
                inBody_ = true;
        }
        // Frames come before the cell test because they occur both inside cells and among the
        // sheet's own shapes.
        if (sheet_ && local == "frame") {
            Frame(a);
            return;
        }
        if (frameDepth_ != 0 && local == "image") {
            Image(a);
            return;
        }
        if (inCell_) {
            // Only a paragraph directly in the cell opens its text. One nested deeper, as in a
            // note on the cell, does not.
            if (local == "p" && depth_ == cellDepth_ + 1) {
                // Paragraphs are joined by line breaks. The count, not the text, decides, so an
                // empty first paragraph still gives its line.
                if (paragraphs_++ > 0)
                    text_ += '\n';
                textDepth_ = depth_;
            } else if (local == "s" && textDepth_ != 0) {
                // Runs of spaces are written as one element with a count.
                const std::string count = AttrOf(a, "text:c");
                const long long n = count.empty() ? 1 : Number(count, "a count of spaces");
                // Tested before the text grows, since a few bytes of file could ask for any number
                // of spaces.
                if (n < 0 || static_cast<std::uint64_t>(n) > budget_.Limit())
                    Bad("a count of spaces beyond the file's size");
                text_.append(static_cast<std::size_t>(n), ' ');
                budget_.Check(text_.size());
            }
            return;
        }
        // The name is kept while its style is open, because the width or height stands in a child
        // element that does not repeat it.
        if (local == "style" && inAutomatic_) {
            styleName_ = AttrOf(a, "style:name");
        } else if (local == "table-column-properties" && !styleName_.empty()) {
            const double w = LengthPoints(AttrOf(a, "style:column-width"));
            // A width that cannot be read is 0 and not stored, so its columns get no width of
            // their own.
            if (w > 0) {
                budget_.Charge(64 + styleName_.size());
                columnStyles_[styleName_] = w;
            }
        } else if (local == "table-row-properties" && !styleName_.empty()) {
            const double h = LengthPoints(AttrOf(a, "style:row-height"));
            if (h > 0) {
                budget_.Charge(64 + styleName_.size());
                rowStyles_[styleName_] = h;
            }
        } else if (local == "automatic-styles") {
            inAutomatic_ = true;
        } else if (local == "spreadsheet") {
            // Only a table within the spreadsheet makes a sheet, and only while no other is open.
            inSpreadsheet_ = true;
        } else if (local == "table" && inSpreadsheet_ && !sheet_) {
            budget_.Charge(sizeof(TSheet) + 64);
            sheet_ = std::make_shared<TSheet>();
            sheet_->name = AttrOf(a, "table:name");
            // Column default styles belong to one sheet, and each sheet counts its columns and
            // rows from 1.
            cellStyles_.clear();
            column_ = 1;
            row_ = 1;
        } else if (sheet_ && local == "table-column") {
            TableColumn(a);
        } else if (sheet_ && local == "table-row") {
            // row_ stays at the first row of the repeat while its cells are read; the end tag
            // moves it on by rows_. A row 5 repeated 3 times puts the next one at 8.
            rows_ = Repeat(a, "table:number-rows-repeated");
            rowStyle_ = AttrOf(a, "table:default-cell-style-name");
            cellColumn_ = 1;
            auto h = rowStyles_.find(AttrOf(a, "table:style-name"));
            // A longer repeat is passed over and its rows get no stored height, so a run to the
            // foot of the sheet does not fill the map.
            if (h != rowStyles_.end() && rows_ <= 1024) {
                budget_.ChargeMany(static_cast<std::uint64_t>(rows_), 64);
                for (long long i = 0; i < rows_; ++i)
                    sheet_->rowHeights[static_cast<int>(row_ + i)] = h->second;
            }
            inRow_ = true;
        } else if (inRow_ && (local == "table-cell" || local == "covered-table-cell")) {
            StartCell(a);
        }
    }

    void End(const std::string& local) override {
        if (!inBody_)
            styles_.End(local);
        // Depths begin at 1, so 0 can stand for "no frame open" and match no element.
        if (frameDepth_ == depth_)
            frameDepth_ = 0;
        if (inCell_) {
            // The cell's own end tag finishes it; the paragraph's own end stops the gathering, so
            // text between paragraphs is left out while spans within one are kept.
            if (depth_ == cellDepth_)
                EndCell();
            else if (depth_ == textDepth_)
                textDepth_ = 0;
        } else if (local == "style") {
            styleName_.clear();
        } else if (local == "automatic-styles") {
            inAutomatic_ = false;
        } else if (local == "table-row" && inRow_) {
            inRow_ = false;
            row_ += rows_;
        } else if (local == "table" && sheet_) {
            // A sheet joins the book only when its table ends. Pending pictures hold their own
            // pointer to it, so they still find it afterwards.
            book_.sheets.push_back(std::move(sheet_));
            sheet_.reset();
        } else if (local == "spreadsheet") {
            inSpreadsheet_ = false;
        }
        --depth_;
    }

    void Text(const char* p, int n) override {
        if (!inBody_)
            styles_.Text(p, n);
        if (!inCell_ || textDepth_ == 0)
            return;
        text_.append(p, static_cast<std::size_t>(n));
        budget_.Check(text_.size());
    }

    // A picture of a sheet: where its image lies in the archive, and its place.
    struct TPendingPicture {
        std::shared_ptr<TSheet> sheet;
        std::string entry;
        TPictureShape shape;
    };
    // Filled while the content is parsed and used by ReadOds afterwards, in document order.
    std::vector<TPendingPicture> pictures;

private:
    // A frame's place and size on the sheet. One among the sheet's shapes
    // has its position from the sheet's corner; one in a cell is anchored
    // to that cell, its position from the cell's top left corner, so that
    // it moves with the cell.
    void Frame(const char** a) {
        frameDepth_ = depth_;
        frame_ = TPictureShape();
        frame_.left = LengthPoints(AttrOf(a, "svg:x"));
        frame_.top = LengthPoints(AttrOf(a, "svg:y"));
        frame_.width = LengthPoints(AttrOf(a, "svg:width"));
        frame_.height = LengthPoints(AttrOf(a, "svg:height"));
        // A frame at 10pt in cell B3 lies 10pt right of column B's left edge. The widths and
        // heights that count are those stored so far: the columns come before the rows, and a
        // row's height is set before its cells. In a repeated cell the picture is placed at the
        // first position only.
        if (inCell_) {
            if (row_ > kMaxRows || cellColumn_ > kMaxColumns)
                Bad("a picture lies outside the sheet");
            frame_.left += ColumnLeft(*sheet_, static_cast<int>(cellColumn_));
            frame_.top += RowTop(*sheet_, static_cast<int>(row_));
        }
    }

    // The frame's image, when the archive carries it; an image given some
    // other way (inline, or by an address outside the archive) is passed over.
    void Image(const char** a) {
        std::string href = AttrOf(a, "xlink:href");
        // The archive's entries are named without the leading "./".
        if (href.compare(0, 2, "./") == 0)
            href.erase(0, 2);
        // A colon marks an address with a scheme and a leading slash a path outside the archive.
        // The empty test must come first, as href[0] is read last.
        if (href.empty() || href.find(':') != std::string::npos || href[0] == '/')
            return;
        if (pictures.size() >= kMaxPictures)
            Bad("more pictures than a sheet holds");
        budget_.Charge(sizeof(TPendingPicture) + href.size());
        // The frame is copied as it stands, with its position complete; the bytes are added by
        // ReadOds.
        pictures.push_back({sheet_, href, frame_});
        frameDepth_ = 0; // one image a frame; the rest are its stand-ins
    }

    static long long Repeat(const char** a, const char* name) {
        const std::string text = AttrOf(a, name);
        // An absent count means once. The result is added to positions and multiplied by the
        // callers, so it is bounded here before they do.
        const long long n = text.empty() ? 1 : Number(text, "a repeat count");
        if (n < 1)
            Bad("a repeat count below 1");
        // No repeat reaches past the sheet's last row or column.
        if (n > kMaxRows)
            Bad("a repeat count beyond the sheet");
        return n;
    }

    void TableColumn(const char** a) {
        const long long n = Repeat(a, "table:number-columns-repeated");
        auto w = columnStyles_.find(AttrOf(a, "table:style-name"));
        // Widths are stored one entry a column, so only for short runs that end within the sheet:
        // a run of 2 from column 3 ends at 4.
        if (w != columnStyles_.end() && n <= 1024 && column_ + n - 1 <= kMaxColumns) {
            budget_.ChargeMany(static_cast<std::uint64_t>(n), 64);
            for (long long i = 0; i < n; ++i)
                sheet_->columnWidths[static_cast<int>(column_ + i)] = w->second;
        }
        // A column's default cell style is its format; the document's
        // "Default" is the standard format.
        const std::string style = AttrOf(a, "table:default-cell-style-name");
        TCellFormat format;
        if (!style.empty() && style != "Default" && styles_.Format(style, format)) {
            budget_.Charge(64 + style.size());
            // The whole run is kept as one entry for StartCell to search, while the sheet's own
            // column formats stop after 1024 columns or at its edge.
            cellStyles_.push_back({column_, column_ + n - 1, style});
            for (long long i = 0; i < n && i < 1024 && column_ + i <= kMaxColumns; ++i) {
                budget_.Charge(sizeof(TCellFormat) + 64);
                sheet_->columnFormats[static_cast<int>(column_ + i)] = format;
            }
        }
        // Moved on even when nothing was stored, or the next run would be taken for these columns.
        column_ += n;
    }

    void StartCell(const char** a) {
        inCell_ = true;
        cellDepth_ = depth_;
        textDepth_ = 0;
        paragraphs_ = 0;
        text_.clear();
        // The columns this one element stands for; together with rows_ it gives the block that
        // EndCell fills.
        columns_ = Repeat(a, "table:number-columns-repeated");
        cell_ = TCell();
        const std::string type = AttrOf(a, "office:value-type");
        // A string's value is the text of its paragraphs, which is not known until EndCell.
        isText_ = type == "string";
        if (type == "float" || type == "percentage" || type == "currency") {
            cell_.value = Variant(Real(AttrOf(a, "office:value"), "a cell value"));
        } else if (type == "date") {
            double serial = 0;
            if (!ParseIsoDate(AttrOf(a, "office:date-value"), serial))
                Bad("a bad date");
            cell_.value = Variant::FromDate(serial);
            // A format for cells whose style says nothing about dates; it is looked at again below
            // when the style is applied.
            cell_.format.numberFormat = DayFormat();
        } else if (type == "time") {
            // "PT12H30M15.5S", a duration as a fraction of a day.
            const std::string t = AttrOf(a, "office:time-value");
            int h = 0, m = 0;
            double sec = 0;
            const bool minus = !t.empty() && t[0] == '-';
            // An empty value counts as zero time; any other must give all three parts, none
            // negative. "PT36H00M00S" is 1.5 days and "-PT12H00M00S" is -0.5, the sign being read
            // apart from the digits.
            if (!t.empty() &&
                (std::sscanf(t.c_str() + (minus ? 1 : 0), "PT%dH%dM%lfS", &h, &m, &sec) != 3 ||
                 h < 0 || m < 0 || sec < 0 || h > 24 * 2958466 || !std::isfinite(sec)))
                Bad("a bad time");
            const double day = (h * 3600.0 + m * 60 + sec) / 86400;
            cell_.value = Variant(minus ? -day : day);
            cell_.format.numberFormat = TimeFormat();
        } else if (type == "boolean") {
            cell_.value = Variant(AttrOf(a, "office:boolean-value") == "true");
        }
        std::string formula = AttrOf(a, "table:formula");
        if (!formula.empty()) {
            // "of:=SUM([.A1:.B2])" in the sheet's own notation.
            const std::size_t eq = formula.find('=');
            // Everything before the first '=' is the prefix that names the formula language; a
            // formula without '=' is taken whole.
            formula = eq == std::string::npos ? formula : formula.substr(eq);
            std::string plain;
            // Brackets go, and so does a dot right after '[' or ':', where no sheet is named;
            // other dots, as in 1.5, stay. "of:=SUM([.A1:.B2];3)" becomes "=SUM(A1:B2,3)".
            for (std::size_t i = 0; i < formula.size(); ++i) {
                const char ch = formula[i];
                if (ch == '[' || ch == ']')
                    continue;
                if (ch == '.' && i > 0 && (formula[i - 1] == '[' || formula[i - 1] == ':'))
                    continue;
                plain += ch == ';' ? ',' : ch;
            }
            cell_.formula = plain;
        }
        // Kept as text, since an empty one tells EndCell that the cell has no span.
        spanColumns_ = AttrOf(a, "table:number-columns-spanned");
        spanRows_ = AttrOf(a, "table:number-rows-spanned");
        // The cell's own style, else its row's, else its column's.
        std::string style = AttrOf(a, "table:style-name");
        if (style.empty())
            style = rowStyle_;
        // The runs of one sheet do not overlap, as column_ only moves on, so the first that holds
        // the column is the only one.
        for (auto it = cellStyles_.begin(); style.empty() && it != cellStyles_.end(); ++it) {
            if (cellColumn_ >= it->first && cellColumn_ <= it->last)
                style = it->style;
        }
        styled_ = false;
        // Only a style on the cell itself can make an empty cell worth storing; one taken from the
        // row or column does not.
        const bool own = !AttrOf(a, "table:style-name").empty();
        if (!style.empty() && style != "Default") {
            TCellFormat format;
            if (styles_.Format(style, format)) {
                // A date or time the style gives no format keeps the standard one.
                if (format.numberFormat == "General")
                    format.numberFormat = cell_.format.numberFormat;
                cell_.format = std::move(format);
                cell_.formatted = true;
                styled_ = own;
            }
        }
    }

    void EndCell() {
        inCell_ = false;
        textDepth_ = 0;
        // The position is kept and cellColumn_ moved on before any return, so that an empty cell
        // still takes up its columns. Frames inside the cell have used cellColumn_ by now.
        const long long c = cellColumn_;
        cellColumn_ += columns_;
        if (isText_) {
            budget_.Charge(TextCost(text_.size()));
            cell_.value = Variant(Utf8DecodeWide(AnsiString(text_)));
        }
        // Empty cells of a style of their own are kept where they are few;
        // one over a long run is a row's or column's look, and the column's
        // default style is its format already.
        const bool hasContent =
            !cell_.value.IsEmpty() || !cell_.formula.empty() || (styled_ && rows_ * columns_ <= 64);
        if (!hasContent && spanColumns_.empty() && spanRows_.empty())
            return;
        // Tested only for cells that store something, so an empty filler run may go past the edge.
        // A block of 2 from column 3 ends at 4.
        if (row_ + rows_ - 1 > kMaxRows || c + columns_ - 1 > kMaxColumns)
            Bad("cells lie outside the sheet");
        if (hasContent) {
            // A repeat makes cells the file does not store: they are bounded
            // by the file's size, whatever the machine could hold.
            const std::uint64_t copies =
                static_cast<std::uint64_t>(rows_) * static_cast<std::uint64_t>(columns_) - 1;
            if (copies > copiesLeft_)
                Bad("it repeats its cells to more than a file of its size may make");
            copiesLeft_ -= copies;
            // Every copy is charged before the first is stored; the copies
            // share the text.
            budget_.ChargeMany(static_cast<std::uint64_t>(rows_) *
                                   static_cast<std::uint64_t>(columns_),
                               CellCost(cell_));
            // Every position gets a cell of its own, so one can be changed later without the
            // others.
            for (long long i = 0; i < rows_; ++i) {
                for (long long j = 0; j < columns_; ++j)
                    sheet_->cells[{static_cast<int>(row_ + i), static_cast<int>(c + j)}] = cell_;
            }
        }
        const long long sc = spanColumns_.empty() ? 1 : Number(spanColumns_, "a span");
        const long long sr = spanRows_.empty() ? 1 : Number(spanRows_, "a span");
        if (sc < 1 || sr < 1 || c + sc - 1 > kMaxColumns || row_ + sr - 1 > kMaxRows)
            Bad("a merged area outside the sheet");
        // A span of one by one is no merge. From B2, 3 columns by 2 rows give the area 2, 2, 3, 4:
        // first row and column, then last row and column. A repeated cell is merged at its first
        // position only.
        if (sc > 1 || sr > 1) {
            budget_.Charge(sizeof(TArea));
            sheet_->merges.push_back(TArea{static_cast<int>(row_), static_cast<int>(c),
                                           static_cast<int>(row_ + sr - 1),
                                           static_cast<int>(c + sc - 1)});
        }
    }

    struct TColumnStyle {
        long long first, last;
        std::string style;
    };

    TBudget& budget_;
    TWorkbook& book_;
    TOdsStyles& styles_;
    std::uint64_t copiesLeft_;
    std::vector<TColumnStyle> cellStyles_;
    std::string rowStyle_;
    bool inBody_ = false, styled_ = false;
    int frameDepth_ = 0;
    TPictureShape frame_;
    std::map<std::string, double> columnStyles_, rowStyles_;
    std::string styleName_;
    bool inAutomatic_ = false, inSpreadsheet_ = false, inRow_ = false, inCell_ = false;
    bool isText_ = false;
    std::shared_ptr<TSheet> sheet_;
    long long column_ = 1, row_ = 1, rows_ = 1, columns_ = 1, cellColumn_ = 1;
    int depth_ = 0, cellDepth_ = 0, textDepth_ = 0, paragraphs_ = 0;
    TCell cell_;
    std::string text_, spanColumns_, spanRows_;
};

} // namespace

// One styles object serves both entries: styles.xml fills it, then the content handler adds the
// automatic styles and asks it for formats as the cells come. The pictures' bytes are read from
// the archive once the content is parsed.
std::shared_ptr<TWorkbook> ReadOds(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    // The common styles first: the content's automatic styles rest on them.
    TOdsStyles styles(zip.Budget());
    // The result is not looked at, so a document without common styles is still read; without
    // content it is refused.
    ParseEntry(zip, "styles.xml", styles);
    TOdsContent handler(zip.Budget(), *book, styles, zip.Size());
    if (!ParseEntry(zip, "content.xml", handler))
        Bad("the document has no content");
    std::size_t total = 0;
    for (auto& picture : handler.pictures) {
        std::string image;
        // A picture whose entry cannot be read is left out and the rest of the document stays.
        if (!zip.Read(picture.entry, image, kMaxPictureBytes))
            continue;
        // kMaxPictureBytes bounds each image as it is read and, through total, all of them
        // together.
        total += image.size();
        if (total > kMaxPictureBytes)
            Bad("the pictures are too large");
        picture.shape.bytes.assign(image.begin(), image.end());
        picture.sheet->pictures.push_back(std::move(picture.shape));
    }
    // A book without a sheet is not handed out, so callers may count on at least one.
    if (book->sheets.empty())
        Bad("the document has no sheet");
    return book;
}

} // namespace office::reading
