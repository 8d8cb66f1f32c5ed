// The word processor's automation objects: the application, its documents
// and their ranges, fonts, paragraphs, tables, cells, borders, pictures and
// check boxes, answering late-bound calls by member name.

#include "office/WordServer.h"

#include "office/WordDocument.h"

#include "platform/gui/Services.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Locations.h"
#include "platform/rtl/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

using namespace office_word;

namespace {

using Args = std::vector<Variant>;

// Handed to callers as text by the application's Version property, so a caller that compares
// versions has to parse it.
constexpr const char* kVersion = "9.0";
// 256 shifted left by 20 bits is 268,435,456 bytes. AddPicture compares the file's length with
// this before it reads the contents into memory.
constexpr std::streamoff kMaxPictureBytes = 256LL << 20;

struct AppState;

// The state shared by the automation objects made for one document. Those objects own it through
// shared pointers and the application lists it weakly, so the document is freed when the last
// object that refers to it goes.
struct DocState {
    TDocument doc;
    // A document keeps its application running; the application knows its
    // documents only while their callers hold them.
    std::shared_ptr<AppState> app;
};

// State shared by the application object, its options and view, and the documents it has opened.
// It holds documents weakly and they hold it strongly; a strong pointer in both directions would
// form a cycle and neither side would be freed.
struct AppState {
    bool visible = false;
    int viewType = 1;
    bool checkSpelling = true;
    bool checkGrammar = true;
    bool pagination = true;
    // Kept in order of activation, with the active document last: adding and activating both push
    // to the back. Entries can have expired, so ActiveDoc and Count call Forget before they use
    // the list.
    std::vector<std::weak_ptr<DocState>> docs;
    // The selection: a range of the active document.
    std::weak_ptr<DocState> selectionDoc;
    // An empty span at position 0, in effect a cursor at the start of the document.
    TTarget selection{TTarget::Span, 0, 0, {}, 0, 0, nullptr, 1};
};

// Weak, so this static does not keep the application alive; it lives as long as some document or
// application object holds it. The function returns a reference because Application writes a new
// instance through it.
std::weak_ptr<AppState>& RunningApp() {
    static std::weak_ptr<AppState> app;
    return app;
}

// Joins the running application if there is one, else starts one with the default settings. Once
// the last holder has let go, lock() gives null and the next caller begins afresh: an earlier
// Visible or view type is not carried over.
std::shared_ptr<AppState> Application() {
    std::shared_ptr<AppState> app = RunningApp().lock();
    if (!app) {
        app = std::make_shared<AppState>();
        RunningApp() = app;
    }
    return app;
}

// An object of a document: every member refuses once the document is
// closed.
class WordObject : public TOleDispatchObject {
public:
    // The document may be null: the application, its options, view, window and document collection
    // pass nullptr because they must go on answering after a document closes. For the rest,
    // holding doc here is what keeps the raw TDocument pointers in their member lambdas valid.
    explicit WordObject(std::shared_ptr<DocState> doc) : doc_(std::move(doc)) {}
    // The closed check sits ahead of the dispatch by name, so the lambdas registered on these
    // objects need no check of their own. An object that works on a document must therefore be
    // built with that document and not with nullptr.
    Variant Invoke(const AnsiString& name, TOleInvokeKind kind, const Args& args) override {
        if (doc_ && doc_->doc.closed) {
            Refuse("The object has been deleted");
        }
        return TOleDispatchObject::Invoke(name, kind, args);
    }

protected:
    std::shared_ptr<DocState> doc_;
};

// Wraps an object so that a member can return it to the caller as a Variant.
Variant Dispatch(std::shared_ptr<IOleDispatch> object) {
    return Variant::FromDispatch(std::move(object));
}

int IntArg(const Args& args, std::size_t index) {
    return args.at(index).AsInt();
}

// Refuses a value that is not in the list. Refuse does not return, so code after this call can
// rely on the value; setters call it before they store anything.
void CheckIn(int value, std::initializer_list<int> allowed) {
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        Refuse("The value " + IntToStr(value) + " is out of range");
    }
}

// Accepts the automatic colour or a value from 0 to 0xFFFFFF (16,777,215). Automatic is let past
// the range test and turned into kUnset, the form in which fonts and cells store having no colour
// of their own; the getters turn kUnset back.
int32_t ColorArg(const Variant& value) {
    const int32_t color = value.AsInt();
    if (color != kColorAutomatic && (color < 0 || color > 0xFFFFFF)) {
        Refuse("The colour " + IntToStr(color) + " is out of range");
    }
    return color == kColorAutomatic ? kUnset : color;
}

// The indexed counterpart of ColorArg. Its result can also be kUnset, which is why the border
// setters test for it after either function.
int32_t ColorIndexArg(const Variant& value) {
    return ColorOfIndex(value.AsInt());
}

// A file name argument: 8-bit text as the file system's bytes, 16-bit text
// as UTF-8.
AnsiString PathArg(const Variant& value) {
    // Wide text is encoded as UTF-8 and other values take the AsString path, so a name that came
    // in as 8-bit bytes is not encoded a second time.
    if (value.VType() == varOleStr) {
        return Utf8EncodeWide(value.TextValue());
    }
    return value.AsString();
}

// ---------------------------------------------------------------------------
// Formatting over a target.

template <typename Change> void ChangeFont(TDocument& doc, const TTarget& target, Change change) {
    // Maps an old font index to its changed one, so a font shared by many characters is changed
    // and interned once. If 500 characters use font 3, the first one does the work and the other
    // 499 take the result from here.
    std::map<uint32_t, uint32_t> done;
    for (const TSegment& s : doc.Resolve(target)) {
        for (int i = s.from; i < s.to; ++i) {
            TItem& item = (*s.story)[static_cast<std::size_t>(i)];
            auto found = done.find(item.font);
            if (found == done.end()) {
                // A copy, because the entry in doc.fonts is shared: changing it in place would
                // also restyle characters outside the target.
                TFontProps font = doc.fonts[item.font];
                // Runs before an item has been assigned. The setters passed in judge a value by
                // itself alone, so a refused one is refused at the first font and leaves the text
                // as it was.
                change(font);
                found = done.emplace(item.font, doc.Intern(font)).first;
            }
            item.font = found->second;
        }
    }
}

// The value all characters share (the marks' when there are none), else
// kUndefined.
template <typename Read> Variant ReadFont(TDocument& doc, const TTarget& target, Read read) {
    std::vector<Variant> values;
    std::vector<Variant> marks;
    for (const TSegment& s : doc.Resolve(target)) {
        for (int i = s.from; i < s.to; ++i) {
            const TItem& item = (*s.story)[static_cast<std::size_t>(i)];
            (item.kind == TItemKind::Mark ? marks : values).push_back(read(doc.fonts[item.font]));
        }
    }
    // Paragraph marks count only when the target holds nothing else. A bold word followed by a
    // mark that is not bold therefore reads as bold, not as undefined.
    const std::vector<Variant>& pool = values.empty() ? marks : values;
    // No items at all, as with an empty span, gives kUndefined, and front() below is not reached
    // on an empty list.
    if (pool.empty()) {
        return Variant(kUndefined);
    }
    for (const Variant& v : pool) {
        if (!VarSameValue(v, pool.front())) {
            return Variant(kUndefined);
        }
    }
    return pool.front();
}

// The marks of the paragraphs a target touches.
std::vector<TItem*> Marks(TDocument& doc, const TTarget& target) {
    std::vector<TItem*> out;
    for (const TSegment& s : doc.Resolve(target)) {
        TStory& story = *s.story;
        int i = s.from;
        // A do loop, so that even an empty segment gives the mark of the paragraph it stands in.
        // With items a b mark c d mark at 0 to 5, a segment from 1 to 4 finds the marks at 2 and
        // 5, one from 1 to 3 finds just the mark at 2, and an empty one at 4 finds the mark at 5.
        do {
            // Stops at the story's last item whatever its kind, so the scan cannot run past the
            // end. The story must hold at least one item.
            while (i < static_cast<int>(story.size()) - 1 &&
                   story[static_cast<std::size_t>(i)].kind != TItemKind::Mark) {
                ++i;
            }
            out.push_back(&story[static_cast<std::size_t>(i)]);
            ++i;
        } while (i < s.to);
    }
    // The pointers lead into the stories' own vectors, so they must be used before text is
    // inserted or removed. The callers here use them at once and do not store them.
    return out;
}

// Style fields hold a small integer, and 1 alone reads as true; an unset or other value reads as
// false.
Variant StyleFlag(int8_t value) {
    return Variant(value == 1);
}

// The target is taken by value, so a font object keeps the stretch it was made for even if the
// range or selection it came from moves later. Reading goes through ReadFont and writing through
// ChangeFont, with one small pair of functions per property.
std::shared_ptr<IOleDispatch> MakeFont(std::shared_ptr<DocState> doc, TTarget target) {
    auto font = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    // Builds the getter and setter of one property from two functions on TFontProps, one that
    // reads a field and one that checks and stores it.
    auto text = [d, target](auto member, auto put) {
        return std::make_pair(
            [d, target, member](const Args&) { return ReadFont(*d, target, member); },
            [d, target, put](const Args&, const Variant& value) {
                ChangeFont(*d, target, [&](TFontProps& f) { put(f, value); });
            });
    };
    auto add = [&](const char* name, auto pair) {
        font->AddProperty(name, pair.first, pair.second);
    };
    add("Name", text([](const TFontProps& f) { return Variant(f.name); },
                     [](TFontProps& f, const Variant& v) {
                         const WideString name = v.TextValue();
                         if (name.IsEmpty()) {
                             Refuse("A font needs a name");
                         }
                         f.name = name;
                     }));
    add("Size", text([](const TFontProps& f) { return Variant(f.size); },
                     [](TFontProps& f, const Variant& v) {
                         const double size = v.AsDouble();
                         // Written as a negated test so that a NaN, which fails every comparison,
                         // is refused as well.
                         if (!(size >= 1 && size <= 1638)) {
                             Refuse("The font size is out of range");
                         }
                         // Rounds to the nearest half point: 10.3 doubles to 20.6, rounds to 21
                         // and is stored as 10.5, while 10.2 doubles to 20.4 and becomes 10.
                         f.size = std::round(size * 2) / 2;
                     }));
    add("Color", text(
                     [](const TFontProps& f) {
                         // A font without a colour of its own reports automatic here and index 0
                         // in ColorIndex, so kUnset does not reach the caller.
                         return Variant(f.color == kUnset ? kColorAutomatic : f.color);
                     },
                     [](TFontProps& f, const Variant& v) { f.color = ColorArg(v); }));
    add("ColorIndex", text(
                          [](const TFontProps& f) {
                              return Variant(f.color == kUnset ? 0 : IndexOfColor(f.color));
                          },
                          [](TFontProps& f, const Variant& v) { f.color = ColorIndexArg(v); }));
    // The getter passes through ReadFont like the others, so a stretch that is partly bold answers
    // kUndefined and not true or false.
    add("Bold", text([](const TFontProps& f) { return StyleFlag(f.bold); },
                     [](TFontProps& f, const Variant& v) { f.bold = v.AsBool() ? 1 : 0; }));
    add("Italic", text([](const TFontProps& f) { return StyleFlag(f.italic); },
                       [](TFontProps& f, const Variant& v) { f.italic = v.AsBool() ? 1 : 0; }));
    add("Underline",
        text([](const TFontProps& f) { return StyleFlag(f.underline); },
             [](TFontProps& f, const Variant& v) { f.underline = v.AsBool() ? 1 : 0; }));
    add("StrikeThrough",
        text([](const TFontProps& f) { return StyleFlag(f.strike); },
             [](TFontProps& f, const Variant& v) { f.strike = v.AsBool() ? 1 : 0; }));
    return font;
}

// Shading of whole cells goes to the cells, of text to its characters.
std::shared_ptr<IOleDispatch> MakeShading(std::shared_ptr<DocState> doc, TTarget target) {
    auto shading = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    // Sets the colour on the cells as it walks the segments, and notes whether some segment was
    // not a whole cell, in which case the characters' fonts have to take the colour.
    auto put = [d, target](int32_t color) {
        TTarget text = target;
        bool cells = true;
        for (const TSegment& s : d->Resolve(target)) {
            if (s.wholeCell) {
                s.table->At(s.row, s.col).shading = color;
            } else {
                cells = false;
            }
        }
        if (!cells) {
            ChangeFont(*d, text, [&](TFontProps& f) { f.shading = color; });
        }
    };
    // The first segment speaks for the whole target: mixed shading is not reported as kUndefined,
    // unlike the font properties. The target must resolve to at least one segment and, where that
    // is not a whole cell, to an item at its start.
    auto read = [d, target]() -> int32_t {
        const std::vector<TSegment> segs = d->Resolve(target);
        if (segs.front().wholeCell) {
            return segs.front().table->At(segs.front().row, segs.front().col).shading;
        }
        return d->fonts[(*segs.front().story)[static_cast<std::size_t>(segs.front().from)].font]
            .shading;
    };
    shading->AddProperty(
        "BackgroundPatternColor",
        [read](const Args&) {
            const int32_t c = read();
            return Variant(c == kUnset ? kColorAutomatic : c);
        },
        [put](const Args&, const Variant& v) { put(ColorArg(v)); });
    shading->AddProperty(
        "BackgroundPatternColorIndex",
        [read](const Args&) {
            const int32_t c = read();
            return Variant(c == kUnset ? 0 : IndexOfColor(c));
        },
        [put](const Args&, const Variant& v) { put(ColorIndexArg(v)); });
    return shading;
}

std::shared_ptr<IOleDispatch> MakeRange(std::shared_ptr<DocState> doc,
                                        std::shared_ptr<TTarget> target);

std::shared_ptr<IOleDispatch> MakeParagraph(std::shared_ptr<DocState> doc,
                                            std::shared_ptr<TTarget> target);

// Shared by the paragraph collection and the single paragraph. Alignment is stored on the
// paragraph marks, so both read and write it through Marks, and touching part of a paragraph
// aligns all of it.
void AddAlignment(TOleDispatchObject& object, TDocument* d, std::shared_ptr<TTarget> target) {
    object.AddProperty(
        "Alignment",
        [d, target](const Args&) {
            // Marks yields at least one mark for a segment, so front() below needs just that the
            // target resolves to a segment.
            const std::vector<TItem*> marks = Marks(*d, *target);
            for (const TItem* m : marks) {
                if (m->align != marks.front()->align) {
                    return Variant(kUndefined);
                }
            }
            return Variant(static_cast<int>(marks.front()->align));
        },
        [d, target](const Args&, const Variant& v) {
            const int align = v.AsInt();
            // Checked ahead of the loop, so a bad value changes no paragraph.
            CheckIn(align, {0, 1, 2, 3});
            for (TItem* m : Marks(*d, *target)) {
                m->align = static_cast<uint8_t>(align);
            }
        });
}

// The target stays shared with the range or selection that asked for the paragraphs, so when
// HomeKey moves a selection this collection follows it.
std::shared_ptr<IOleDispatch> MakeParagraphs(std::shared_ptr<DocState> doc,
                                             std::shared_ptr<TTarget> target) {
    auto paragraphs = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    AddAlignment(*paragraphs, d, target);
    auto item = [doc, target](int k) {
        auto t = std::make_shared<TTarget>();
        t->kind = TTarget::Paragraph;
        // The paragraph is described relative to its parent target and resolved again at each use,
        // not pinned to a position now.
        t->parent = target;
        t->paragraph = k;
        // The result is dropped. The call lets a target that cannot be resolved fail here, where
        // the caller asks for the paragraph, rather than at its first use.
        doc->doc.Resolve(*t);
        return Dispatch(MakeParagraph(doc, t));
    };
    paragraphs->AddProperty("First", [item](const Args&) { return item(1); });
    // A paragraph number of -1 asks for the last one; numbers from the front begin at 1.
    paragraphs->AddProperty("Last", [item](const Args&) { return item(-1); });
    paragraphs->AddMethod("Item", [item](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        return item(IntArg(a, 0));
    });
    paragraphs->AddProperty("Count", [d, target](const Args&) {
        return Variant(static_cast<int>(Marks(*d, *target).size()));
    });
    return paragraphs;
}

std::shared_ptr<IOleDispatch> MakeParagraph(std::shared_ptr<DocState> doc,
                                            std::shared_ptr<TTarget> target) {
    auto paragraph = std::make_shared<WordObject>(doc);
    AddAlignment(*paragraph, &doc->doc, target);
    paragraph->AddProperty("Range",
                           [doc, target](const Args&) { return Dispatch(MakeRange(doc, target)); });
    return paragraph;
}

// ---------------------------------------------------------------------------
// Find and replace.

std::shared_ptr<IOleDispatch> MakeFind(std::shared_ptr<DocState> doc,
                                       std::shared_ptr<TTarget> target) {
    struct FindState {
        WideString text;
        WideString replacement;
        bool matchCase = false;
        bool wholeWord = false;
    };
    // Shared by the lambdas of both objects, so it outlives this function and a replacement text
    // set on one is seen by Execute on the other.
    auto state = std::make_shared<FindState>();
    auto find = std::make_shared<WordObject>(doc);
    find->AddProperty(
        "Text", [state](const Args&) { return Variant(state->text); },
        [state](const Args&, const Variant& v) { state->text = v.TextValue(); });
    find->AddProperty(
        "MatchCase", [state](const Args&) { return Variant(state->matchCase); },
        [state](const Args&, const Variant& v) { state->matchCase = v.AsBool(); });
    auto replacement = std::make_shared<WordObject>(doc);
    replacement->AddProperty(
        "Text", [state](const Args&) { return Variant(state->replacement); },
        [state](const Args&, const Variant& v) { state->replacement = v.TextValue(); });
    // Returns the one object made above each time, so a caller may fetch Replacement again and
    // still find the text it set.
    find->AddProperty("Replacement", [replacement](const Args&) { return Dispatch(replacement); });
    find->AddMethod("Execute", [doc, target, state](const Args& a) {
        OleCheckArgCount(a, 0, 15);
        // An argument given in the call beats the stored setting for that call and is not written
        // back to the state.
        auto flag = [&](std::size_t i, bool fallback) {
            return OleArgMissing(a, i) ? fallback : a[i].AsBool();
        };
        const WideString text = OleArgMissing(a, 0) ? state->text : a[0].TextValue();
        const bool matchCase = flag(1, state->matchCase);
        const bool wholeWord = flag(2, state->wholeWord);
        // Refused instead of ignored, since running one of these as a plain search would find or
        // replace the wrong text.
        if (flag(3, false) || flag(4, false) || flag(5, false)) {
            Refuse("Wildcards, sounds-like and word-form searches are not supported");
        }
        if (!OleArgMissing(a, 7)) {
            CheckIn(a[7].AsInt(), {0, 1, 2});
        }
        const bool hasReplacement = !OleArgMissing(a, 9);
        const WideString with = hasReplacement ? a[9].TextValue() : state->replacement;
        const int replace = OleArgMissing(a, 10) ? 0 : a[10].AsInt();
        // 0 only searches, 1 and 2 replace. Replace is told whether the value was 2.
        CheckIn(replace, {0, 1, 2});
        if (replace == 0) {
            // Only whether the text is there; the range stays as it was.
            const WideString all = doc->doc.Text(*target);
            std::u16string pattern = text.u16();
            // Turns each ^p into the carriage return that stands for a paragraph end in the
            // document's text: "a^pb" becomes the three characters a, return, b. The search
            // resumes at k, where the return now stands; it cannot begin another ^p, so the loop
            // moves on and ends.
            for (std::size_t k = pattern.find(u"^p"); k != std::u16string::npos;
                 k = pattern.find(u"^p", k)) {
                pattern.replace(k, 2, u"\r");
            }
            // An empty pattern would be found at position 0 of every text, so it is refused and
            // not answered with true.
            if (pattern.empty()) {
                Refuse("The text to find is empty");
            }
            const std::u16string& hay = all.u16();
            if (matchCase) {
                return Variant(hay.find(pattern) != std::u16string::npos);
            }
            // Takes its string by value and lowers the copy one 16-bit unit at a time, so the
            // document's text and the pattern stay as they are. Which letters beyond ASCII are
            // folded depends on the C locale in force.
            auto lower = [](std::u16string s) {
                for (char16_t& c : s) {
                    c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
                }
                return s;
            };
            return Variant(lower(hay).find(lower(pattern)) != std::u16string::npos);
        }
        return Variant(doc->doc.Replace(*target, text, with, matchCase, wholeWord, replace == 2));
    });
    return find;
}

// ---------------------------------------------------------------------------
// Tables.

std::shared_ptr<IOleDispatch> MakeTable(std::shared_ptr<DocState> doc,
                                        std::shared_ptr<TTable> table);

// Every use of a table through its weak pointer starts here. A table can be gone, or still be held
// by someone yet marked deleted, and both are refused. The returned pointer keeps the table in
// memory for the rest of the call.
std::shared_ptr<TTable> Live(const std::weak_ptr<TTable>& weak) {
    std::shared_ptr<TTable> table = weak.lock();
    if (!table || table->deleted) {
        Refuse("The object has been deleted");
    }
    return table;
}

void CheckWidth(double points) {
    // 1584 points are 22 inches at 72 points to the inch. The negated form refuses NaN too.
    if (!(points >= 1 && points <= 1584)) {
        Refuse("The width is out of range");
    }
}

// Row and column count from 0 here, as in TTable; the numbers callers use count from 1 and are
// converted before they get this far.
std::shared_ptr<TTarget> CellTarget(const std::weak_ptr<TTable>& table, int row, int col) {
    auto t = std::make_shared<TTarget>();
    t->kind = TTarget::Cell;
    t->table = table;
    t->row = row;
    t->col = col;
    return t;
}

// Takes the caller's numbers, counted from 1, so in a table of 3 rows row 3 passes while 0 and 4
// are refused. Call it before subtracting 1.
void CheckCellIndex(TTable& table, int row, int col) {
    if (row < 1 || row > table.rows || col < 1 || col > table.cols) {
        Refuse("The requested member of the collection does not exist");
    }
}

// The value is checked before the cell is touched, so MakeColumn can call this row by row: a bad
// value is refused at the first row with no cell changed.
void SetVAlign(TTable& table, int row, int col, const Variant& v) {
    const int align = v.AsInt();
    CheckIn(align, {0, 1, 3});
    table.At(row, col).vAlign = align;
}

// One object for one or several sides of a cell: a write goes to all the listed sides, a read
// answers from the first. The list must not be empty, as the read uses its front.
std::shared_ptr<IOleDispatch> MakeBorder(std::shared_ptr<DocState> doc, std::weak_ptr<TTable> weak,
                                         int row, int col, std::vector<TBorderSide> sides) {
    auto border = std::make_shared<WordObject>(doc);
    auto each = [weak, row, col, sides](auto change) {
        const std::shared_ptr<TTable> table = Live(weak);
        for (TBorderSide side : sides) {
            TBorder& b = table->At(row, col).borders[side];
            change(b);
            // Marks the side as set explicitly, whichever property was written. Setting just a
            // colour or just a width is enough to turn it on.
            b.set = true;
        }
    };
    auto first = [weak, row, col, sides]() {
        return Live(weak)->At(row, col).borders[sides.front()];
    };
    border->AddProperty(
        "Color", [first](const Args&) { return Variant(first().color); },
        [each](const Args&, const Variant& v) {
            const int32_t c = ColorArg(v);
            // A border has no unset colour, so automatic is stored as 0 and reads back as 0, not
            // as automatic.
            each([&](TBorder& b) { b.color = c == kUnset ? 0 : c; });
        });
    border->AddProperty(
        "ColorIndex", [first](const Args&) { return Variant(IndexOfColor(first().color)); },
        [each](const Args&, const Variant& v) {
            const int32_t c = ColorIndexArg(v);
            each([&](TBorder& b) { b.color = c == kUnset ? 0 : c; });
        });
    border->AddProperty(
        "LineWidth", [first](const Args&) { return Variant(first().width); },
        [each](const Args&, const Variant& v) {
            const int width = v.AsInt();
            CheckIn(width, {2, 4, 6, 8, 12, 18, 24, 36, 48});
            each([&](TBorder& b) { b.width = width; });
        });
    return border;
}

std::shared_ptr<IOleDispatch> MakeBorders(std::shared_ptr<DocState> doc,
                                          std::weak_ptr<TTable> table, int row, int col) {
    auto borders = std::make_shared<WordObject>(doc);
    // Top comes first, and MakeBorder reads the first side, so the Outside properties report the
    // top border when the four sides differ.
    const std::vector<TBorderSide> all{bsTop, bsLeft, bsBottom, bsRight};
    // Forwards to the plain Border member by name, so values meet the same checks as on a single
    // side. The lambda keeps the bare pointer to the name, which must therefore be a string
    // literal or otherwise outlive the object.
    auto outside = [doc, table, row, col, all](const char* member) {
        const Variant border = Dispatch(MakeBorder(doc, table, row, col, all));
        return
            [border, member](const Args&, const Variant& v) { border.OlePropertySet(member, v); };
    };
    auto outsideRead = [doc, table, row, col, all](const char* member) {
        return [doc, table, row, col, all, member](const Args&) {
            return Dispatch(MakeBorder(doc, table, row, col, all)).OlePropertyGet(member);
        };
    };
    borders->AddProperty("OutsideColor", outsideRead("Color"), outside("Color"));
    borders->AddProperty("OutsideColorIndex", outsideRead("ColorIndex"), outside("ColorIndex"));
    borders->AddProperty("OutsideLineWidth", outsideRead("LineWidth"), outside("LineWidth"));
    borders->AddMethod("Item", [doc, table, row, col](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        const int k = IntArg(a, 0);
        // The word processor's numbers: top -1, left -2, bottom -3, right -4.
        CheckIn(k, {-1, -2, -3, -4});
        const TBorderSide side = k == -1 ? bsTop : k == -2 ? bsLeft : k == -3 ? bsBottom : bsRight;
        return Dispatch(MakeBorder(doc, table, row, col, {side}));
    });
    return borders;
}

std::shared_ptr<IOleDispatch> MakeCell(std::shared_ptr<DocState> doc, std::weak_ptr<TTable> weak,
                                       int row, int col);

// Records the target as the application's selection, copied, so later changes to the caller's
// target do not move it. The document is kept weakly; a selection does not hold a document open.
void SelectTarget(const std::shared_ptr<DocState>& doc, const TTarget& target) {
    if (const std::shared_ptr<AppState>& app = doc->app) {
        app->selectionDoc = doc;
        app->selection = target;
    }
}

// A table cell knows its table, so that a merge can tell whether the other
// cell is of the same one.
class CellObject : public WordObject {
public:
    CellObject(std::shared_ptr<DocState> doc, std::weak_ptr<TTable> table, int row, int col)
        : WordObject(std::move(doc)), table(std::move(table)), row(row), col(col) {}
    // Public because Merge reads the table, row and column of the other cell directly. Both
    // indexes count from 0.
    std::weak_ptr<TTable> table;
    int row;
    int col;
};

// The cell is an address, not the cell's data: each member looks the table up again through Live
// or by resolving the target. The object therefore does not notice rows or contents that change in
// between, but refuses once its table is deleted.
std::shared_ptr<IOleDispatch> MakeCell(std::shared_ptr<DocState> doc, std::weak_ptr<TTable> weak,
                                       int row, int col) {
    auto cell = std::make_shared<CellObject>(doc, weak, row, col);
    const std::shared_ptr<TTarget> target = CellTarget(weak, row, col);
    cell->AddProperty("Range", [doc, target](const Args&) {
        doc->doc.Resolve(*target);
        return Dispatch(MakeRange(doc, target));
    });
    cell->AddProperty(
        "VerticalAlignment",
        [weak, row, col](const Args&) { return Variant(Live(weak)->At(row, col).vAlign); },
        [weak, row, col](const Args&, const Variant& v) { SetVAlign(*Live(weak), row, col, v); });
    // Widths are stored per column and not per cell, so setting one cell's width changes its whole
    // column.
    cell->AddProperty(
        "Width",
        [weak, col](const Args&) {
            return Variant(Live(weak)->widths[static_cast<std::size_t>(col)]);
        },
        [weak, col](const Args&, const Variant& v) {
            const double w = v.AsDouble();
            CheckWidth(w);
            Live(weak)->widths[static_cast<std::size_t>(col)] = w;
        });
    cell->AddProperty("Borders", [doc, weak, row, col](const Args&) {
        return Dispatch(MakeBorders(doc, weak, row, col));
    });
    cell->AddProperty("Shading",
                      [doc, target](const Args&) { return Dispatch(MakeShading(doc, *target)); });
    // Back to the caller's numbering, which starts at 1.
    cell->AddProperty("RowIndex", [row](const Args&) { return Variant(row + 1); });
    cell->AddProperty("ColumnIndex", [col](const Args&) { return Variant(col + 1); });
    cell->AddMethod("Select", [doc, target](const Args&) {
        // Resolved for its failure alone, so that a target that cannot be resolved does not become
        // the selection.
        doc->doc.Resolve(*target);
        SelectTarget(doc, *target);
        return Variant();
    });
    cell->AddMethod("Merge", [doc, weak, row, col](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        // The cast gives null for an object that is not a cell, such as a range or a whole table,
        // and the test below then refuses it.
        const auto* other = dynamic_cast<const CellObject*>(a[0].DispatchObject().get());
        const std::shared_ptr<TTable> table = Live(weak);
        // If the other cell's table has been freed, lock() gives null, which cannot equal the live
        // table, so that case is refused here too.
        if (!other || other->table.lock() != table) {
            Refuse("Merge needs another cell of the same table");
        }
        doc->doc.Merge(*table, row, col, other->row, other->col);
        return Variant();
    });
    return cell;
}

// Width belongs to the column itself, while vertical alignment is stored in the cells and is
// offered through a Cells object that covers all rows.
std::shared_ptr<IOleDispatch> MakeColumn(std::shared_ptr<DocState> doc, std::weak_ptr<TTable> weak,
                                         int col) {
    auto column = std::make_shared<WordObject>(doc);
    column->AddProperty(
        "Width",
        [weak, col](const Args&) {
            return Variant(Live(weak)->widths[static_cast<std::size_t>(col)]);
        },
        [weak, col](const Args&, const Variant& v) {
            const double w = v.AsDouble();
            CheckWidth(w);
            Live(weak)->widths[static_cast<std::size_t>(col)] = w;
        });
    auto cells = std::make_shared<WordObject>(doc);
    cells->AddProperty(
        "VerticalAlignment",
        [weak, col](const Args&) { return Variant(Live(weak)->At(0, col).vAlign); },
        [weak, col](const Args&, const Variant& v) {
            const std::shared_ptr<TTable> table = Live(weak);
            for (int r = 0; r < table->rows; ++r) {
                SetVAlign(*table, r, col, v);
            }
        });
    cells->AddProperty("Count", [weak](const Args&) { return Variant(Live(weak)->rows); });
    column->AddProperty("Cells", [cells](const Args&) { return Dispatch(cells); });
    column->AddMethod("Select", [doc, weak, col](const Args&) {
        // The result is dropped: the call refuses a deleted table before it can become the
        // selection.
        Live(weak);
        SelectTarget(doc, TTarget{TTarget::Column, 0, 0, weak, 0, col, nullptr, 1});
        return Variant();
    });
    return column;
}

std::shared_ptr<IOleDispatch> MakeTable(std::shared_ptr<DocState> doc,
                                        std::shared_ptr<TTable> table) {
    auto object = std::make_shared<WordObject>(doc);
    // The object keeps just this weak pointer, so a caller that holds a table object does not keep
    // the table itself in memory.
    const std::weak_ptr<TTable> weak = table;
    object->AddMethod("Cell", [doc, weak](const Args& a) {
        OleCheckArgCount(a, 2, 2);
        const std::shared_ptr<TTable> t = Live(weak);
        const int row = IntArg(a, 0);
        const int col = IntArg(a, 1);
        CheckCellIndex(*t, row, col);
        // After a merge the covered cells stay in the grid but cannot be reached by number.
        // Checked after the index test, since At needs a valid cell.
        if (t->At(row - 1, col - 1).covered) {
            Refuse("The cell has been merged into another");
        }
        return Dispatch(MakeCell(doc, weak, row - 1, col - 1));
    });
    object->AddProperty("Range", [doc, weak](const Args&) {
        Live(weak);
        return Dispatch(MakeRange(
            doc, std::make_shared<TTarget>(TTarget{TTarget::Table, 0, 0, weak, 0, 0, nullptr, 1})));
    });
    auto columns = std::make_shared<WordObject>(doc);
    columns->AddProperty(
        "Width",
        [weak](const Args&) {
            const std::shared_ptr<TTable> t = Live(weak);
            // Answers with the common width, or kUndefined as soon as one column differs from the
            // first: widths of 50, 50 and 80 give kUndefined.
            for (double w : t->widths) {
                if (w != t->widths.front()) {
                    return Variant(kUndefined);
                }
            }
            return Variant(t->widths.front());
        },
        [weak](const Args&, const Variant& v) {
            const double w = v.AsDouble();
            CheckWidth(w);
            std::shared_ptr<TTable> t = Live(weak);
            std::fill(t->widths.begin(), t->widths.end(), w);
        });
    columns->AddProperty("Count", [weak](const Args&) { return Variant(Live(weak)->cols); });
    columns->AddMethod("Item", [doc, weak](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        const int col = IntArg(a, 0);
        if (col < 1 || col > Live(weak)->cols) {
            Refuse("The requested member of the collection does not exist");
        }
        // The bound was tested against the table as it is now. The column object keeps the index
        // from 0 and the weak pointer, not the column's data.
        return Dispatch(MakeColumn(doc, weak, col - 1));
    });
    object->AddProperty("Columns", [columns](const Args&) { return Dispatch(columns); });
    auto rows = std::make_shared<WordObject>(doc);
    rows->AddProperty("Count", [weak](const Args&) { return Variant(Live(weak)->rows); });
    object->AddProperty("Rows", [rows](const Args&) { return Dispatch(rows); });
    object->AddMethod("Select", [doc, weak](const Args&) {
        Live(weak);
        SelectTarget(doc, TTarget{TTarget::Table, 0, 0, weak, 0, 0, nullptr, 1});
        return Variant();
    });
    return object;
}

// ---------------------------------------------------------------------------
// Pictures and check boxes.

// The picture's kind and size in pixels from its first bytes.
bool PictureKind(const std::string& b, TInlinePicture& picture, int& width, int& height) {
    // Reads past the end give 0, so a cut-off file yields a wrong number and not an access outside
    // the string. The 0u makes the result unsigned, which keeps the shift by 24 in be32 and le32
    // clear of signed overflow.
    auto u8 = [&](std::size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    auto be16 = [&](std::size_t i) { return static_cast<int>(u8(i) << 8 | u8(i + 1)); };
    auto le16 = [&](std::size_t i) { return static_cast<int>(u8(i) | u8(i + 1) << 8); };
    auto be32 = [&](std::size_t i) {
        return static_cast<int>(u8(i) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3));
    };
    auto le32 = [&](std::size_t i) {
        return static_cast<int32_t>(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | u8(i + 3) << 24);
    };
    // The signature takes 8 bytes and the first chunk's length and type another 8, which puts the
    // width at 16 and the height at 20, both big-endian.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        picture.extension = "png";
        picture.mime = "image/png";
        width = be32(16);
        height = be32(20);
        return true;
    }
    if (b.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
        picture.extension = "jpeg";
        picture.mime = "image/jpeg";
        // The first frame header gives the size.
        std::size_t i = 2;
        while (i + 9 < b.size() && u8(i) == 0xFF) {
            const unsigned marker = u8(i + 1);
            // C0 to CF are frame headers except C4, C8 and CC, which share the range but carry no
            // picture size.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                // After the marker come two bytes of length and one of sample precision, then the
                // height and after it the width, the reverse of the other formats here.
                height = be16(i + 5);
                width = be16(i + 7);
                return true;
            }
            // The stored length includes its own two bytes but not the marker's. A segment at 2
            // with length 16 leads to 2 + 2 + 16 = 20. Even a length of 0 moves on by 2, so the
            // loop ends.
            i += 2 + static_cast<std::size_t>(be16(i + 2));
        }
        return false;
    }
    if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
        picture.extension = "gif";
        picture.mime = "image/gif";
        width = le16(6);
        height = le16(8);
        return true;
    }
    if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
        picture.extension = "bmp";
        picture.mime = "image/bmp";
        width = le32(18);
        // A negative height in a bitmap means that its rows run from the top down; the size is the
        // absolute value.
        height = std::abs(le32(22));
        return true;
    }
    if (b.size() >= 44 && le32(0) == 1 && b.compare(40, 4, " EMF") == 0) {
        picture.extension = "emf";
        picture.mime = "image/x-emf";
        // The bounds include both edges, hence the 1: left 0 and right 99 are 100 pixels.
        width = le32(16) - le32(8) + 1;
        height = le32(20) - le32(12) + 1;
        return true;
    }
    if (b.size() >= 22 && le32(0) == static_cast<int32_t>(0x9AC6CDD7)) {
        picture.extension = "wmf";
        picture.mime = "image/x-wmf";
        // The header states its units per inch; a zero there would divide by zero below, so 1440
        // stands in.
        const int inch = le16(14) > 0 ? le16(14) : 1440;
        // The box edges are signed 16-bit values, and the casts restore the sign that le16 drops.
        // Multiplying before dividing keeps precision: a box 2880 units wide at 1440 to the inch
        // gives 2880 * 96 / 1440 = 192 pixels.
        width = (static_cast<int16_t>(le16(10)) - static_cast<int16_t>(le16(6))) * 96 / inch;
        height = (static_cast<int16_t>(le16(12)) - static_cast<int16_t>(le16(8))) * 96 / inch;
        return true;
    }
    return false;
}

// An inline object is one item in the text that refers to its data by index. It takes the font of
// the item now at the position, so it must be built before the insertion shifts that item.
TItem ObjectItem(TDocument& doc, int position, TItemKind kind, uint32_t object) {
    TItem item;
    item.kind = kind;
    item.font = doc.ItemAt(position).font;
    item.object = object;
    return item;
}

int StartOf(TDocument& doc, const Variant& range) {
    if (!range.IsDispatch()) {
        Refuse("A range is needed");
    }
    (void)doc;
    // Asked for by name, so an object with a Start member will do, a selection as well as a range.
    // The call passes through that object's own Invoke, which refuses if its document is closed.
    return range.OlePropertyGet("Start").AsInt();
}

std::shared_ptr<IOleDispatch> MakeShape(std::shared_ptr<DocState> doc, uint32_t index) {
    auto shape = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    // Builds the getter and setter for one dimension. They keep the index and not a reference,
    // because adding another picture can move the elements of d->pictures.
    auto size = [d, index](bool height) {
        return std::make_pair(
            [d, index, height](const Args&) {
                const TInlinePicture& p = d->pictures[index];
                return Variant::FromSingle(static_cast<float>(height ? p.height : p.width));
            },
            [d, index, height](const Args&, const Variant& v) {
                const double points = v.AsDouble();
                // Zero, negative and NaN sizes are refused, as is anything above 1584 points.
                // Height and width are set independently; changing one does not scale the other.
                if (!(points > 0 && points <= 1584)) {
                    Refuse("The picture size is out of range");
                }
                (height ? d->pictures[index].height : d->pictures[index].width) = points;
            });
    };
    auto h = size(true);
    auto w = size(false);
    shape->AddProperty("Height", h.first, h.second);
    shape->AddProperty("Width", w.first, w.second);
    return shape;
}

// Like a shape, a field is reached by its index in d->fields. The CheckBox object is made once and
// shares that index, so a value set through it shows in whatever other object refers to the same
// field.
std::shared_ptr<IOleDispatch> MakeField(std::shared_ptr<DocState> doc, uint32_t index) {
    auto field = std::make_shared<WordObject>(doc);
    auto box = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    box->AddProperty(
        "Value", [d, index](const Args&) { return Variant(d->fields[index].value); },
        [d, index](const Args&, const Variant& v) { d->fields[index].value = v.AsBool(); });
    field->AddProperty("CheckBox", [box](const Args&) { return Dispatch(box); });
    field->AddProperty("Type", [](const Args&) { return Variant(71); });
    return field;
}

// The inline objects of a kind in document order.
std::vector<uint32_t> Objects(TDocument& doc, TItemKind kind) {
    std::vector<uint32_t> out;
    // A default target covers the whole document, the same one that Content uses.
    for (const TSegment& s : doc.Resolve(TTarget())) {
        for (const TItem& item : *s.story) {
            if (item.kind == kind) {
                out.push_back(item.object);
            }
        }
    }
    return out;
}

// The k-th (from 1) inline object of a kind, as a collection's Item gives it.
uint32_t NthObject(TDocument& doc, TItemKind kind, const Args& a) {
    OleCheckArgCount(a, 1, 1);
    const std::vector<uint32_t> all = Objects(doc, kind);
    const int k = IntArg(a, 0);
    if (k < 1 || k > static_cast<int>(all.size())) {
        Refuse("The requested member of the collection does not exist");
    }
    return all[static_cast<std::size_t>(k - 1)];
}

// ---------------------------------------------------------------------------
// Ranges.

std::shared_ptr<IOleDispatch> MakeRange(std::shared_ptr<DocState> doc,
                                        std::shared_ptr<TTarget> target) {
    auto range = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    range->AddProperty(
        "Text", [d, target](const Args&) { return Variant(d->Text(*target)); },
        [d, target](const Args&, const Variant& v) { d->SetText(*target, v.TextValue()); });
    range->AddProperty("Start", [d, target](const Args&) {
        int s = 0;
        int e = 0;
        // Bounds fills in both ends at once; Start and End each use one of them.
        d->Bounds(*target, s, e);
        return Variant(s);
    });
    range->AddProperty("End", [d, target](const Args&) {
        int s = 0;
        int e = 0;
        d->Bounds(*target, s, e);
        return Variant(e);
    });
    range->AddProperty("Font",
                       [doc, target](const Args&) { return Dispatch(MakeFont(doc, *target)); });
    range->AddProperty("Shading",
                       [doc, target](const Args&) { return Dispatch(MakeShading(doc, *target)); });
    range->AddProperty(
        "Paragraphs", [doc, target](const Args&) { return Dispatch(MakeParagraphs(doc, target)); });
    range->AddProperty("ParagraphFormat", [doc, target](const Args&) {
        return Dispatch(MakeParagraphs(doc, target));
    });
    // Each read of Find makes a new object with empty settings. A caller that sets Text and then
    // runs Execute must keep hold of one Find object, or pass everything as arguments to Execute.
    range->AddProperty("Find",
                       [doc, target](const Args&) { return Dispatch(MakeFind(doc, target)); });
    range->AddMethod("InsertAfter", [d, target](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        d->InsertText(*target, a[0].TextValue(), true);
        return Variant();
    });
    range->AddMethod("InsertBefore", [d, target](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        d->InsertText(*target, a[0].TextValue(), false);
        return Variant();
    });
    range->AddMethod("InsertParagraphBefore", [d, target](const Args& a) {
        OleCheckArgCount(a, 0, 0);
        // A carriage return in inserted text stands for a paragraph end, so this is InsertBefore
        // with a fixed text.
        d->InsertText(*target, u"\r", false);
        return Variant();
    });
    range->AddMethod("InsertParagraphAfter", [d, target](const Args& a) {
        OleCheckArgCount(a, 0, 0);
        d->InsertText(*target, u"\r", true);
        return Variant();
    });
    range->AddMethod("ConvertToTable", [doc, target](const Args& a) {
        OleCheckArgCount(a, 0, 16);
        char16_t separator = u'\t';
        if (!OleArgMissing(a, 0)) {
            // Text is looked at before numbers, so the string "1" means the character 1 as the
            // separator, while the number 1 means a tab.
            if (a[0].IsText()) {
                const WideString s = a[0].TextValue();
                if (s.Length() != 1) {
                    Refuse("The separator is one character");
                }
                // WideString counts its characters from 1, so this is the first and, after the
                // test above, the only one.
                separator = s[1];
            } else {
                const int code = a[0].AsInt();
                CheckIn(code, {1, 2});
                separator = code == 1 ? u'\t' : u',';
            }
        }
        // A missing count is passed on as 0, the same as an explicit 0; negative counts are
        // refused.
        const int rows = OleArgMissing(a, 1) ? 0 : a[1].AsInt();
        const int cols = OleArgMissing(a, 2) ? 0 : a[2].AsInt();
        if (rows < 0 || cols < 0) {
            Refuse("The number of rows or columns is out of range");
        }
        return Dispatch(MakeTable(doc, doc->doc.ConvertToTable(*target, separator, rows, cols)));
    });
    range->AddMethod("Select", [doc, target](const Args&) {
        doc->doc.Resolve(*target);
        SelectTarget(doc, *target);
        return Variant();
    });
    range->AddMethod("Copy", [d, target](const Args& a) {
        OleCheckArgCount(a, 0, 0);
        CopyToClipboard(*d, *target);
        return Variant();
    });
    return range;
}

std::shared_ptr<TTarget> SpanArgs(TDocument& doc, const Args& a) {
    OleCheckArgCount(a, 0, 2);
    auto t = std::make_shared<TTarget>();
    // No arguments give the default target, which stands for the whole document however it grows.
    // Given both ends, the target is a span with fixed numbers instead.
    if (a.empty()) {
        return t;
    }
    const int end = doc.End();
    t->kind = TTarget::Span;
    t->start = OleArgMissing(a, 0) ? 0 : a[0].AsInt();
    t->end = OleArgMissing(a, 1) ? end : a[1].AsInt();
    // The three tests together keep 0 <= start <= end <= End(). In a document that ends at 10, a
    // start of 3 alone gives 3 to 10, an end of 4 alone gives 0 to 4, and 5 to 4 is refused. Equal
    // ends are allowed and mark an insertion point.
    if (t->start < 0 || t->end > end || t->start > t->end) {
        Refuse("The range lies outside the document");
    }
    return t;
}

// ---------------------------------------------------------------------------
// The application and its documents.

void Forget(AppState& app, const DocState* doc) {
    std::erase_if(app.docs, [&](const std::weak_ptr<DocState>& d) {
        const std::shared_ptr<DocState> live = d.lock();
        return !live || live.get() == doc;
    });
}

// The active document is the last in the list, or null when none is open. The clean-up first
// matters: a freed document at the back would otherwise hide the open ones before it.
std::shared_ptr<DocState> ActiveDoc(AppState& app) {
    Forget(app, nullptr);
    return app.docs.empty() ? nullptr : app.docs.back().lock();
}

// Marks the document closed and takes it off the application's list, without saving. Objects that
// callers still hold stay valid in memory but refuse from now on. The document must have its
// application set, as both places that create one do.
void CloseDoc(const std::shared_ptr<DocState>& doc) {
    doc->doc.closed = true;
    Forget(*doc->app, doc.get());
}

// Shows the active document: a temporary .docx opened with the user's
// program for it.
void Show(AppState& app) {
    const std::shared_ptr<DocState> doc = ActiveDoc(app);
    if (!doc) {
        return;
    }
    // A folder named with a trailing "/" gives no doubled one.
    std::string name =
        (std::filesystem::path(TempDir().c_str()) / "qv-document-XXXXXX.docx").string();
    // Replaces the six X characters in name with a unique ending and creates the file. 5 is the
    // length of ".docx", which has to stay behind the X characters so that the shell can pick the
    // program by extension.
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0) {
        Refuse("Cannot make a temporary file in " + TempDir());
    }
    // The file exists now and so reserves its name. SaveDocx writes to it by path and does not
    // need this descriptor.
    close(fd);
    SaveDocx(doc->doc, AnsiString(name));
    GetShellService()->Open(AnsiString(name));
}

std::shared_ptr<IOleDispatch> MakeSelection(std::shared_ptr<AppState> app);
std::shared_ptr<IOleDispatch> MakeDocument(std::shared_ptr<DocState> doc);

// Builds a new object over the shared state at each call, so two application objects see the same
// settings and documents. The lambdas own the state, so holding such an object, or one of its
// parts, keeps the application running.
std::shared_ptr<IOleDispatch> MakeApplication(std::shared_ptr<AppState> app) {
    auto object = std::make_shared<WordObject>(nullptr);
    object->AddProperty("Version", [](const Args&) { return Variant(AnsiString(kVersion)); });
    object->AddProperty("Name", [](const Args&) { return Variant(AnsiString("Word processor")); });
    object->AddProperty(
        "Visible", [app](const Args&) { return Variant(app->visible); },
        [app](const Args&, const Variant& v) {
            const bool visible = v.AsBool();
            // Acts on the change from hidden to visible alone; setting true again opens nothing.
            // The flag is stored after Show, so if Show refuses, Visible stays false and the
            // caller can try again.
            if (visible && !app->visible) {
                Show(*app);
            }
            app->visible = visible;
        });
    auto options = std::make_shared<WordObject>(nullptr);
    // Takes a pointer to a member of AppState, so one helper serves the three boolean options.
    auto flag = [&](const char* name, bool AppState::*member) {
        options->AddProperty(
            name, [app, member](const Args&) { return Variant((*app).*member); },
            [app, member](const Args&, const Variant& v) { (*app).*member = v.AsBool(); });
    };
    flag("CheckSpellingAsYouType", &AppState::checkSpelling);
    flag("CheckGrammarAsYouType", &AppState::checkGrammar);
    flag("Pagination", &AppState::pagination);
    object->AddProperty("Options", [options](const Args&) { return Dispatch(options); });
    auto view = std::make_shared<WordObject>(nullptr);
    view->AddProperty(
        "Type", [app](const Args&) { return Variant(app->viewType); },
        [app](const Args&, const Variant& v) {
            const int type = v.AsInt();
            CheckIn(type, {1, 2, 3, 4, 5, 6, 7});
            app->viewType = type;
        });
    auto window = std::make_shared<WordObject>(nullptr);
    window->AddProperty("View", [view](const Args&) { return Dispatch(view); });
    object->AddProperty("ActiveWindow", [window](const Args&) { return Dispatch(window); });
    object->AddProperty("Selection", [app](const Args&) { return Dispatch(MakeSelection(app)); });
    object->AddMethod("Activate", [](const Args&) { return Variant(); });
    auto documents = std::make_shared<WordObject>(nullptr);
    documents->AddMethod("Add", [app](const Args&) {
        auto doc = std::make_shared<DocState>();
        doc->app = app;
        // The list holds it weakly. The returned object is what keeps the new document alive, so a
        // caller that drops it loses the document.
        app->docs.push_back(doc);
        return Dispatch(MakeDocument(doc));
    });
    documents->AddProperty("Count", [app](const Args&) {
        Forget(*app, nullptr);
        return Variant(static_cast<int>(app->docs.size()));
    });
    object->AddProperty("Documents", [documents](const Args&) { return Dispatch(documents); });
    object->AddProperty("ActiveDocument", [app](const Args&) {
        const std::shared_ptr<DocState> doc = ActiveDoc(*app);
        if (!doc) {
            Refuse("No document is open");
        }
        // A new object over the same document: changes made through it show in the objects a
        // caller already has.
        return Dispatch(MakeDocument(doc));
    });
    object->AddMethod("Quit", [app](const Args&) {
        // Walks a copy, because CloseDoc erases entries from app->docs and would invalidate the
        // iterators of the list itself. Nothing is saved on the way.
        for (const std::weak_ptr<DocState>& weak : std::vector(app->docs)) {
            if (const std::shared_ptr<DocState> doc = weak.lock()) {
                CloseDoc(doc);
            }
        }
        app->visible = false;
        return Variant();
    });
    return object;
}

// Uses the document of the last selection while it is alive and open, and otherwise falls back to
// the active document with the cursor at its start. It returns a snapshot: a selection object
// fetched earlier does not follow a later Select, while HomeKey updates both itself and the
// application.
std::shared_ptr<IOleDispatch> MakeSelection(std::shared_ptr<AppState> app) {
    std::shared_ptr<DocState> selected = app->selectionDoc.lock();
    // A closed document stays in memory while callers hold objects of it, so a successful lock()
    // does not yet mean that it is open.
    if (selected && selected->doc.closed) {
        selected.reset();
    }
    const std::shared_ptr<DocState> doc = selected ? selected : ActiveDoc(*app);
    if (!doc) {
        Refuse("No document is open");
    }
    if (!selected) {
        app->selectionDoc = doc;
        app->selection = TTarget{TTarget::Span, 0, 0, {}, 0, 0, nullptr, 1};
    }
    auto target = std::make_shared<TTarget>(app->selection);
    doc->doc.Resolve(*target);
    auto selection = std::make_shared<WordObject>(doc);
    selection->AddProperty("Range",
                           [doc, target](const Args&) { return Dispatch(MakeRange(doc, target)); });
    selection->AddProperty("Font",
                           [doc, target](const Args&) { return Dispatch(MakeFont(doc, *target)); });
    selection->AddProperty(
        "Paragraphs", [doc, target](const Args&) { return Dispatch(MakeParagraphs(doc, target)); });
    selection->AddProperty(
        "Shading", [doc, target](const Args&) { return Dispatch(MakeShading(doc, *target)); });
    selection->AddProperty("Text",
                           [doc, target](const Args&) { return Variant(doc->doc.Text(*target)); });
    selection->AddProperty("Start", [doc, target](const Args&) {
        int s = 0;
        int e = 0;
        doc->doc.Bounds(*target, s, e);
        return Variant(s);
    });
    selection->AddProperty("End", [doc, target](const Args&) {
        int s = 0;
        int e = 0;
        doc->doc.Bounds(*target, s, e);
        return Variant(e);
    });
    selection->AddMethod("HomeKey", [app, doc, target](const Args& a) {
        OleCheckArgCount(a, 0, 2);
        const int unit = OleArgMissing(a, 0) ? 5 : a[0].AsInt();
        const int extend = OleArgMissing(a, 1) ? 0 : a[1].AsInt();
        // The story (6) or the line (5), here the paragraph; moving (0) or
        // extending (1).
        CheckIn(unit, {5, 6});
        CheckIn(extend, {0, 1});
        int s = 0;
        int e = 0;
        doc->doc.Bounds(*target, s, e);
        int home = 0;
        if (unit == 5) {
            const std::vector<TSegment> segs =
                doc->doc.Resolve(TTarget{TTarget::Span, s, s, {}, 0, 0, nullptr, 1});
            const TSegment& seg = segs.front();
            int i = seg.from;
            // Steps back until the item before is a paragraph mark or the story begins. With items
            // a b mark c d e at 0 to 5 and the selection starting at 5, i goes from 5 to 3, as
            // item 2 is the mark.
            while (i > 0 && (*seg.story)[static_cast<std::size_t>(i - 1)].kind != TItemKind::Mark) {
                --i;
            }
            // The index is counted within the story; seg.start turns it into a document position.
            home = seg.start + i;
        }
        // Moving leaves an empty span at home; extending keeps the old end. The shared target is
        // updated along with the application, so ranges and paragraph collections already taken
        // from this selection move with it.
        app->selection = TTarget{TTarget::Span, home, extend == 1 ? e : home, {}, 0, 0, nullptr, 1};
        *target = app->selection;
        // How many positions the start went back: from 5 to 3 gives 2, and 0 if it was already
        // there.
        return Variant(s - home);
    });
    return selection;
}

// The collections below are made once per document object, while ranges, shapes, fields and tables
// are made anew at each request and find their data by target, index or weak pointer.
std::shared_ptr<IOleDispatch> MakeDocument(std::shared_ptr<DocState> doc) {
    auto object = std::make_shared<WordObject>(doc);
    TDocument* d = &doc->doc;
    object->AddProperty("Application",
                        [doc](const Args&) { return Dispatch(MakeApplication(doc->app)); });
    auto range = [doc](const Args& a) { return Dispatch(MakeRange(doc, SpanArgs(doc->doc, a))); };
    object->AddProperty("Range", range);
    // Registered as a property and as a method, since a late-bound caller may ask for either.
    object->AddMethod("Range", range);
    object->AddProperty("Content", [doc](const Args&) {
        return Dispatch(MakeRange(doc, std::make_shared<TTarget>()));
    });
    auto shapes = std::make_shared<WordObject>(doc);
    shapes->AddMethod("AddPicture", [doc, d](const Args& a) {
        OleCheckArgCount(a, 1, 4);
        const AnsiString name = PathArg(a[0]);
        if (!OleArgMissing(a, 1) && a[1].AsBool()) {
            Refuse("Linked pictures are not supported");
        }
        std::ifstream in(name.c_str(), std::ios::binary | std::ios::ate);
        if (!in) {
            Refuse("Cannot open the picture " + name);
        }
        // A picture file is outside input: one beyond any picture a cell
        // shows is refused before it is read.
        if (in.tellg() > kMaxPictureBytes) {
            Refuse("The picture " + name + " is too large");
        }
        in.seekg(0);
        TInlinePicture picture;
        picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        int width = 0;
        int height = 0;
        // Besides unknown formats this refuses sizes that came out as zero or negative, which a
        // damaged header can produce, and sides above 100,000 pixels.
        if (!PictureKind(picture.bytes, picture, width, height) || width <= 0 || height <= 0 ||
            width > 100000 || height > 100000) {
            Refuse("The file is no picture: " + name);
        }
        // Pixels are taken as 96 to the inch and stored as points, 72 to the inch: 192 pixels
        // become 144 points.
        picture.width = width * 72.0 / 96.0;
        picture.height = height * 72.0 / 96.0;
        // Read before the picture is added, so a bad range argument leaves the document's list as
        // it was. Without a range the picture goes to the start of the document.
        const int position = OleArgMissing(a, 3) ? 0 : StartOf(*d, a[3]);
        // The size before the push is the index of the new entry, and the item in the text refers
        // to the picture by it. Removing or reordering entries of d->pictures would break those
        // references.
        const auto index = static_cast<uint32_t>(d->pictures.size());
        d->pictures.push_back(std::move(picture));
        d->InsertAt(position, {ObjectItem(*d, position, TItemKind::Picture, index)});
        return Dispatch(MakeShape(doc, index));
    });
    shapes->AddProperty("Count", [d](const Args&) {
        // Counted from the items in the text and not from d->pictures, so an entry that no item
        // refers to is not included. Item numbers its pictures in the same way.
        return Variant(static_cast<int>(Objects(*d, TItemKind::Picture).size()));
    });
    shapes->AddMethod("Item", [doc, d](const Args& a) {
        return Dispatch(MakeShape(doc, NthObject(*d, TItemKind::Picture, a)));
    });
    object->AddProperty("InlineShapes", [shapes](const Args&) { return Dispatch(shapes); });
    auto fields = std::make_shared<WordObject>(doc);
    fields->AddMethod("Add", [doc, d](const Args& a) {
        OleCheckArgCount(a, 2, 2);
        const int type = a[1].AsInt();
        if (type != 71) {
            Refuse("Only check box form fields are supported");
        }
        // The range gives just a position: the check box goes in at its start and the text of the
        // range stays.
        const int position = StartOf(*d, a[0]);
        const auto index = static_cast<uint32_t>(d->fields.size());
        d->fields.push_back({});
        d->InsertAt(position, {ObjectItem(*d, position, TItemKind::CheckBox, index)});
        return Dispatch(MakeField(doc, index));
    });
    fields->AddProperty("Count", [d](const Args&) {
        return Variant(static_cast<int>(Objects(*d, TItemKind::CheckBox).size()));
    });
    fields->AddMethod("Item", [doc, d](const Args& a) {
        return Dispatch(MakeField(doc, NthObject(*d, TItemKind::CheckBox, a)));
    });
    object->AddProperty("FormFields", [fields](const Args&) { return Dispatch(fields); });
    auto tables = std::make_shared<WordObject>(doc);
    tables->AddMethod("Add", [doc, d](const Args& a) {
        OleCheckArgCount(a, 3, 5);
        if (!a[0].IsDispatch()) {
            Refuse("A range is needed");
        }
        const int start = StartOf(*d, a[0]);
        return Dispatch(
            MakeTable(doc, d->AddTable(TTarget{TTarget::Span, start, start, {}, 0, 0, nullptr, 1},
                                       IntArg(a, 1), IntArg(a, 2))));
    });
    tables->AddProperty("Count",
                        [d](const Args&) { return Variant(static_cast<int>(d->Tables().size())); });
    tables->AddMethod("Item", [doc, d](const Args& a) {
        OleCheckArgCount(a, 1, 1);
        // Tables are listed afresh at each call, so numbers shift when a table is added or
        // deleted. A table object already held keeps to its own table.
        const auto all = d->Tables();
        const int k = IntArg(a, 0);
        if (k < 1 || k > static_cast<int>(all.size())) {
            Refuse("The requested member of the collection does not exist");
        }
        return Dispatch(MakeTable(doc, all[static_cast<std::size_t>(k - 1)]));
    });
    object->AddProperty("Tables", [tables](const Args&) { return Dispatch(tables); });
    object->AddMethod("SaveAs", [d](const Args& a) {
        OleCheckArgCount(a, 1, 16);
        if (!OleArgMissing(a, 1)) {
            const int format = a[1].AsInt();
            // The default document format (0) and the two .docx codes.
            if (format != 0 && format != 12 && format != 16) {
                Refuse("The file format " + IntToStr(format) + " is not supported");
            }
        }
        const AnsiString path = PathArg(a[0]);
        SaveDocx(*d, path);
        // Stored once the file has been written, so a save that throws leaves Save pointing at the
        // earlier file.
        d->path = path;
        return Variant();
    });
    object->AddMethod("Save", [d](const Args&) {
        if (d->path.IsEmpty()) {
            Refuse("The document has no file yet");
        }
        SaveDocx(*d, d->path);
        return Variant();
    });
    object->AddMethod("Close", [doc, d](const Args& a) {
        OleCheckArgCount(a, 0, 3);
        const int save = OleArgMissing(a, 0) ? 0 : a[0].AsInt();
        // -1 saves if the document already has a path; 0 and -2 close without saving.
        CheckIn(save, {0, -1, -2});
        if (save == -1 && !d->path.IsEmpty()) {
            // Saving comes before CloseDoc, so a save that throws leaves the document open and the
            // caller can try another path.
            SaveDocx(*d, d->path);
        }
        CloseDoc(doc);
        return Variant();
    });
    object->AddMethod("Activate", [doc](const Args&) {
        // Taken out before it is pushed to the back, so that the document is listed once and
        // becomes the active one.
        Forget(*doc->app, doc.get());
        doc->app->docs.push_back(doc);
        return Variant();
    });
    return object;
}

} // namespace

// Joins the running application, or starts one, and adds an empty document, which becomes the
// active one. The caller's object keeps the document alive, and the document in turn keeps the
// application.
std::shared_ptr<IOleDispatch> NewWordDocument() {
    const std::shared_ptr<AppState> app = Application();
    auto doc = std::make_shared<DocState>();
    doc->app = app;
    app->docs.push_back(doc);
    return MakeDocument(doc);
}

// Opens no document. If no application is running, the returned object alone keeps the new one
// alive.
std::shared_ptr<IOleDispatch> WordApplication() {
    return MakeApplication(Application());
}
