// Reading workbooks: .xlsx and .ods from their zip archives, .xls through
// its own reader. A file read is outside input and costs memory in
// proportion to its own size: every reader charges what it keeps (cells,
// texts, pictures) to one budget of 16 times the file's size (with a floor
// for small files), and a zip entry is inflated piece by piece into a
// streaming parser, never whole, its inflated bytes held to the same budget.
// Passing it, XML nested too deep, a count or a position beyond what the
// file can hold raise EOleException before anything of the file reaches a
// workbook.

#include "office/NumberFormatText.h"
#include "office/Workbook_p.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf8.h"
#include "xml/RiVEVDocument.h"
#include "xml/RiVEVElement.h"
#include "xml/RiVEVParser.h"
#include "xml/RvCharacterData.h"

#include <expat.h>
#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// Last, after the libraries' headers: the calls to them below go to the
// libraries once loaded.
#include "office/OfficeLibraries.h"

namespace office {

std::uint64_t ReadBudget(std::uint64_t fileBytes) {
    return std::max<std::uint64_t>(kBudgetFactor * fileBytes, kBudgetFloor);
}

namespace {

// No entry inflates past this, whatever the file's size.
constexpr std::uint64_t kEntryCeiling = 1ull << 30;
// Elements nest at most this deep.
constexpr int kMaxDepth = 256;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// What one stored cell costs beyond its texts: the map's node.
constexpr std::uint64_t kCellCost = sizeof(std::pair<const std::pair<int, int>, TCell>) + 32;
// What one text Variant costs beyond its 16-bit characters: its body, made
// in one block with its counts, takes 160 bytes of the heap whatever the
// text (measured over 100,000 texts).
constexpr std::uint64_t kTextCost = 160;

[[noreturn]] void Bad(const std::string& message) {
    throw EOleException(AnsiString("the workbook cannot be read: " + message));
}

std::string Narrow(const WideString& text) {
    return Utf8EncodeWide(text).c_str();
}

// What a file's reading may keep, charged as it goes.
class TBudget {
public:
    explicit TBudget(std::uint64_t fileBytes) : limit_(ReadBudget(fileBytes)) {}
    std::uint64_t Limit() const { return limit_; }
    void Charge(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > limit_) {
            Bad("it needs more memory than a file of its size may take (" +
                std::to_string(limit_ >> 20) + " MiB)");
        }
    }
    // Refuses a passing need of bytes that would not fit beside what is kept.
    void Check(std::uint64_t transient) const {
        if (transient > limit_ - std::min(used_, limit_)) {
            Bad("it needs more memory than a file of its size may take (" +
                std::to_string(limit_ >> 20) + " MiB)");
        }
    }
    // Charges n things of a cost each, refusing before the product overflows.
    void ChargeMany(std::uint64_t n, std::uint64_t each) {
        if (each != 0 && n > (limit_ - std::min(used_, limit_)) / each + 1)
            Charge(limit_ + 1);
        Charge(n * each);
    }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

std::uint64_t TextCost(std::size_t utf8Bytes) {
    return kTextCost + 2 * static_cast<std::uint64_t>(utf8Bytes);
}

// What a cell keeps on the heap beyond its node: texts too long to live in
// their strings.
std::uint64_t CellCost(const TCell& cell) {
    std::uint64_t cost = kCellCost;
    for (const std::string* s :
         {&cell.formula, &cell.comment, &cell.format.numberFormat, &cell.format.font.name}) {
        if (s->size() > 15)
            cost += s->size() + 1;
    }
    return cost;
}

[[noreturn]] void Disagree() {
    Bad("the zip archive's directory and entries disagree");
}

// What the central directory says of one entry, read from the archive's own
// bytes: the zip library neither reads data descriptors nor tells where an
// entry's local header is, so the three records are held to each other here.
struct TDirectoryEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint64_t local = 0;
};

// Reads exactly n bytes at offset of the archive, or refuses it.
class TArchiveBytes {
public:
    explicit TArchiveBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (!file_ || std::fseek(file_, 0, SEEK_END) != 0)
            Bad("not a zip archive");
        const long size = std::ftell(file_);
        if (size < 0)
            Bad("not a zip archive");
        size_ = static_cast<std::uint64_t>(size);
    }
    ~TArchiveBytes() {
        if (file_)
            std::fclose(file_);
    }
    TArchiveBytes(const TArchiveBytes&) = delete;
    TArchiveBytes& operator=(const TArchiveBytes&) = delete;

    std::uint64_t Size() const { return size_; }
    std::string At(std::uint64_t offset, std::uint64_t n) {
        if (offset > size_ || n > size_ - offset ||
            std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
            Disagree();
        std::string bytes(static_cast<std::size_t>(n), '\0');
        if (n != 0 && std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            Disagree();
        return bytes;
    }

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
};

std::uint64_t Le(std::string_view bytes, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > bytes.size())
        Disagree();
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The zip64 extra field's values in their fixed order, each present only
// where its 32-bit field is saturated.
void ReadZip64(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto id = Le(extra, at, 2);
        const auto length = static_cast<std::size_t>(Le(extra, at + 2, 2));
        if (at + 4 + length > extra.size())
            Disagree();
        if (id == 1) {
            std::size_t k = at + 4;
            for (std::uint64_t* field : fields) {
                if (*field != 0xFFFFFFFFu)
                    continue;
                if (k + 8 > at + 4 + length)
                    Disagree();
                *field = Le(extra, k, 8);
                k += 8;
            }
            return;
        }
        at += 4 + length;
    }
    for (const std::uint64_t* field : fields) {
        if (*field == 0xFFFFFFFFu)
            Disagree();
    }
}

// The central directory as the archive's last end record gives it.
std::vector<TDirectoryEntry> ReadDirectory(TArchiveBytes& archive, TBudget& budget) {
    const std::uint64_t size = archive.Size();
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    const std::string end = archive.At(size - tail, tail);
    // The end record whose comment reaches the end of the file.
    std::size_t at = std::string::npos;
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;) {
        if (end.compare(i, 4, "PK\x05\x06") == 0 && i + 22 + Le(end, i + 20, 2) == end.size()) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos)
        Disagree();
    std::uint64_t count = Le(end, at + 10, 2);
    std::uint64_t length = Le(end, at + 12, 4);
    std::uint64_t offset = Le(end, at + 16, 4);
    if (count == 0xFFFF || length == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) {
        const std::uint64_t record = size - tail + at;
        if (record < 20)
            Disagree();
        const std::string locator = archive.At(record - 20, 20);
        if (locator.compare(0, 4, "PK\x06\x07") != 0)
            Disagree();
        const std::string end64 = archive.At(Le(locator, 8, 8), 56);
        if (end64.compare(0, 4, "PK\x06\x06") != 0)
            Disagree();
        count = Le(end64, 32, 8);
        length = Le(end64, 40, 8);
        offset = Le(end64, 48, 8);
    }
    // A directory entry takes 46 bytes at least.
    if (length > size || count > length / 46)
        Disagree();
    budget.ChargeMany(count, sizeof(TDirectoryEntry));
    const std::string directory = archive.At(offset, length);
    std::vector<TDirectoryEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.compare(p, 4, "PK\x01\x02") != 0)
            Disagree();
        TDirectoryEntry e;
        e.flags = static_cast<std::uint16_t>(Le(directory, p + 8, 2));
        e.method = static_cast<std::uint16_t>(Le(directory, p + 10, 2));
        e.crc = static_cast<std::uint32_t>(Le(directory, p + 16, 4));
        e.packed = Le(directory, p + 20, 4);
        e.size = Le(directory, p + 24, 4);
        const auto nameLength = static_cast<std::size_t>(Le(directory, p + 28, 2));
        const auto extraLength = static_cast<std::size_t>(Le(directory, p + 30, 2));
        const auto commentLength = static_cast<std::size_t>(Le(directory, p + 32, 2));
        e.local = Le(directory, p + 42, 4);
        const std::size_t next = p + 46 + nameLength + extraLength + commentLength;
        if (next > directory.size())
            Disagree();
        e.name = directory.substr(p + 46, nameLength);
        ReadZip64(std::string_view(directory).substr(p + 46 + nameLength, extraLength),
                  {&e.size, &e.packed, &e.local});
        entries.push_back(std::move(e));
        p = next;
    }
    return entries;
}

// Holds an entry's local header, and its data descriptor when it has one, to
// what the central directory says of it.
void CheckLocalRecords(TArchiveBytes& archive, const TDirectoryEntry& e) {
    const std::string header = archive.At(e.local, 30);
    if (header.compare(0, 4, "PK\x03\x04") != 0)
        Disagree();
    const auto flags = Le(header, 6, 2);
    const bool described = (e.flags & 8) != 0;
    if (((flags ^ e.flags) & 9) != 0 || Le(header, 8, 2) != e.method)
        Disagree();
    const auto nameLength = Le(header, 26, 2);
    const auto extraLength = Le(header, 28, 2);
    const std::string rest = archive.At(e.local + 30, nameLength + extraLength);
    if (rest.compare(0, static_cast<std::size_t>(nameLength), e.name) != 0)
        Disagree();
    const auto crc = Le(header, 14, 4);
    std::uint64_t packed = Le(header, 18, 4);
    std::uint64_t size = Le(header, 22, 4);
    const std::string_view extra = std::string_view(rest).substr(nameLength);
    const bool wide = packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu;
    if (wide)
        ReadZip64(extra, {&size, &packed});
    // Behind a descriptor the local header may leave the values zero.
    const bool zero = described && crc == 0 && packed == 0 && size == 0;
    if (!zero && (crc != e.crc || packed != e.packed || size != e.size))
        Disagree();
    if (!described)
        return;
    const std::uint64_t data = e.local + 30 + nameLength + extraLength;
    if (data > archive.Size() || e.packed > archive.Size() - data)
        Disagree();
    const int width = wide ? 8 : 4;
    const std::uint64_t available = archive.Size() - data - e.packed;
    std::string descriptor =
        archive.At(data + e.packed, std::min<std::uint64_t>(available, 4 + 4 + 2 * 8));
    // The descriptor's signature is optional.
    std::size_t p = descriptor.compare(0, 4, "PK\x07\x08") == 0 ? 4 : 0;
    if (p == 4 && Le(descriptor, 4, 4) != e.crc && Le(descriptor, 0, 4) == e.crc)
        p = 0; // a checksum that happens to read as the signature
    if (Le(descriptor, p, 4) != e.crc || Le(descriptor, p + 4, width) != e.packed ||
        Le(descriptor, p + 4 + static_cast<std::size_t>(width), width) != e.size)
        Disagree();
}

class TZip {
public:
    TZip(const std::string& path, TBudget& budget) : budget_(budget), archive_(path) {
        int error = 0;
        // The consistency check holds each local header to its entry in the
        // central directory before anything is read.
        zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip_)
            Bad(error == ZIP_ER_INCONS ? "the zip archive's directory and entries disagree"
                                       : "not a zip archive");
        try {
            directory_ = ReadDirectory(archive_, budget_);
            if (zip_get_num_entries(zip_, 0) != static_cast<zip_int64_t>(directory_.size()))
                Disagree();
        } catch (...) {
            zip_discard(zip_);
            throw;
        }
    }
    ~TZip() {
        if (zip_)
            zip_discard(zip_);
    }
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    bool Has(const std::string& name) { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }
    TBudget& Budget() { return budget_; }

    // Hands the entry's bytes to sink piece by piece, at most limit of them;
    // false when the entry is absent. The bytes must come to the size the
    // directory states, and their checksum is the directory's.
    template <typename Sink> bool Stream(const std::string& name, std::uint64_t limit, Sink sink) {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
        if (index < 0)
            return false;
        limit = std::min({limit, budget_.Limit(), kEntryCeiling});
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE)) {
            Bad("the entry " + name + " cannot be read");
        }
        if (stat.size > limit)
            Bad("the entry " + name + " unpacks to more than a file of its size may");
        const TDirectoryEntry& entry = directory_[static_cast<std::size_t>(index)];
        const char* raw = zip_get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (!raw || entry.name != raw || entry.size != stat.size)
            Disagree();
        CheckLocalRecords(archive_, entry);
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Bad("the entry " + name + " cannot be opened");
        struct TClose {
            zip_file_t* f;
            ~TClose() { zip_fclose(f); }
        } closer{file};
        std::vector<char> buffer(65536);
        std::uint64_t total = 0;
        while (true) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                Bad("the entry " + name + " is damaged");
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            // The size the archive states may lie; the bytes count.
            if (total > stat.size)
                Bad("the entry " + name + " unpacks to more than its directory says");
            sink(buffer.data(), static_cast<std::size_t>(n));
        }
        if (total != stat.size)
            Bad("the entry " + name + " unpacks to less than its directory says");
        return true;
    }

    // The entry's bytes whole, for the small parts; false when it is absent.
    bool Read(const std::string& name, std::string& bytes, std::uint64_t limit) {
        bytes.clear();
        return Stream(name, limit, [&](const char* p, std::size_t n) {
            budget_.Charge(n);
            bytes.append(p, n);
        });
    }

private:
    zip_t* zip_ = nullptr;
    TBudget& budget_;
    TArchiveBytes archive_;
    std::vector<TDirectoryEntry> directory_;
};

// A part read whole into the document parser: its tree costs several times
// its bytes, so such parts may take a share of the budget only.
std::uint64_t TreeLimit(const TBudget& budget) {
    return budget.Limit() / 8;
}

// Events of a streaming parse; names arrive without their namespace prefix,
// attributes under their full names.
class TSax {
public:
    virtual ~TSax() = default;
    virtual void Start(const std::string& local, const char** attributes) = 0;
    virtual void End(const std::string& local) = 0;
    virtual void Text(const char*, int) {}
};

const char* FindAttr(const char** attributes, const char* name) {
    for (const char** a = attributes; a && *a; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

std::string AttrOf(const char** attributes, const char* name) {
    const char* v = FindAttr(attributes, name);
    return v ? std::string(v) : std::string();
}

std::string LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string(colon + 1) : std::string(name);
}

// Runs one entry through expat into the handler; false when it is absent.
// A document type declaration is refused (no part of a workbook has one),
// so no entity can expand; the handler's errors end the parse and reach
// the caller.
bool ParseEntry(TZip& zip, const std::string& name, TSax& handler) {
    struct TState {
        TSax* handler;
        XML_Parser parser;
        int depth = 0;
        std::exception_ptr error;
        std::string name;
        void Fail(std::exception_ptr e) {
            if (!error)
                error = e;
            XML_StopParser(parser, XML_FALSE);
        }
    };
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        Bad("no memory for the parser");
    struct TFree {
        XML_Parser p;
        ~TFree() { XML_ParserFree(p); }
    } freer{parser};
    TState state{&handler, parser, 0, nullptr, name};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* element, const XML_Char** attributes) {
            auto* s = static_cast<TState*>(data);
            if (s->error)
                return;
            try {
                if (++s->depth > kMaxDepth)
                    Bad(s->name + " nests elements deeper than 256");
                s->handler->Start(LocalName(element), attributes);
            } catch (...) {
                s->Fail(std::current_exception());
            }
        },
        [](void* data, const XML_Char* element) {
            auto* s = static_cast<TState*>(data);
            if (s->error)
                return;
            try {
                --s->depth;
                s->handler->End(LocalName(element));
            } catch (...) {
                s->Fail(std::current_exception());
            }
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* s = static_cast<TState*>(data);
        if (s->error)
            return;
        try {
            s->handler->Text(text, length);
        } catch (...) {
            s->Fail(std::current_exception());
        }
    });
    XML_SetStartDoctypeDeclHandler(
        parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            auto* s = static_cast<TState*>(data);
            try {
                Bad(s->name + " declares a document type");
            } catch (...) {
                s->Fail(std::current_exception());
            }
        });
    const auto feed = [&](const char* bytes, std::size_t n, bool last) {
        if (state.error)
            return;
        if (XML_Parse(parser, bytes, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
                XML_STATUS_OK &&
            !state.error) {
            Bad(name + " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser)));
        }
    };
    const bool present = zip.Stream(name, zip.Budget().Limit(),
                                    [&](const char* p, std::size_t n) { feed(p, n, false); });
    if (!present)
        return false;
    feed("", 0, true);
    if (state.error)
        std::rethrow_exception(state.error);
    return true;
}

// Refuses XML whose elements nest deeper than the limit, before the parser
// builds anything of it.
void CheckDepth(const std::string& xml, const std::string& name) {
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = xml.size();
    while (i < n) {
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        if (xml.compare(i, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", i + 4);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        if (xml.compare(i, 9, "<![CDATA[") == 0) {
            const std::size_t end = xml.find("]]>", i + 9);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        const char kind = i + 1 < n ? xml[i + 1] : 0;
        // The tag's end, quoted attribute values skipped.
        std::size_t j = i + 1;
        char quote = 0;
        while (j < n && (quote || xml[j] != '>')) {
            if (quote && xml[j] == quote)
                quote = 0;
            else if (!quote && (xml[j] == '"' || xml[j] == '\''))
                quote = xml[j];
            ++j;
        }
        if (kind == '/') {
            --depth;
        } else if (kind != '?' && kind != '!' && !(j > 0 && j < n && xml[j - 1] == '/')) {
            if (++depth > kMaxDepth)
                Bad(name + " nests elements deeper than 256");
        }
        i = j + 1;
    }
}

struct TXml {
    std::unique_ptr<TRiVEVParser> parser;
    std::unique_ptr<TRiVEVDocument> document;
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

std::unique_ptr<TXml> ParseXml(const std::string& bytes, const std::string& name) {
    CheckDepth(bytes, name);
    auto xml = std::make_unique<TXml>();
    xml->parser = std::make_unique<TRiVEVParser>(nullptr);
    xml->document = std::make_unique<TRiVEVDocument>();
    xml->document->AssignParser(xml->parser.get());
    // A workbook's parts are read alone: no outside file or address.
    xml->parser->SetResolveExternals(false);
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0, soBeginning);
    try {
        if (!xml->parser->Parse(&stream, *xml->document) || !xml->Root()) {
            Bad(name + " is not well-formed XML");
        }
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& e) {
        Bad(name + ": " + e.Message.c_str());
    }
    return xml;
}

// The element's name without its namespace prefix.
std::string Local(const TRiVEVElement* e) {
    const std::string name = Narrow(e->TagName());
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Attr(const TRiVEVElement* e, const char16_t* name) {
    return Narrow(e->GetAttribute(WideString(name)));
}

template <typename Visit> void Children(const TRiVEVElement* e, Visit visit) {
    for (TRiVEVElement* c = e ? e->GetFirstChild() : nullptr; c; c = c->NextSibling())
        visit(c);
}

const TRiVEVElement* Child(const TRiVEVElement* e, const std::string& local) {
    for (TRiVEVElement* c = e ? e->GetFirstChild() : nullptr; c; c = c->NextSibling()) {
        if (Local(c) == local)
            return c;
    }
    return nullptr;
}

// All character data below the element, in order.
std::string TextOf(const TRiVEVElement* e) {
    std::string text;
    if (!e)
        return text;
    for (TRiVEVNode* n = e->GetFirstNode(); n; n = n->NextSibling()) {
        if (n->GetType() == TEXT_NODE || n->GetType() == CDATA_SECTION_NODE) {
            text += Narrow(static_cast<TRiVEVText*>(n)->Data());
        } else if (n->GetType() == ELEMENT_NODE) {
            text += TextOf(static_cast<TRiVEVElement*>(n));
        }
    }
    return text;
}

long long Number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != 0)
        Bad(what + " is not a number: " + text);
    return v;
}

double Real(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !std::isfinite(v))
        Bad(what + " is not a number: " + text);
    return v;
}

// True for a number format that shows a date: d, m or y outside quotes and
// brackets.
bool IsDateFormat(const std::string& format) {
    bool quoted = false;
    bool bracket = false;
    for (char ch : format) {
        if (ch == '"')
            quoted = !quoted;
        else if (!quoted && ch == '[')
            bracket = true;
        else if (!quoted && ch == ']')
            bracket = false;
        else if (!quoted && !bracket && (ch == 'd' || ch == 'y' || ch == 'D' || ch == 'Y'))
            return true;
    }
    return false;
}

// A colour "AARRGGBB" of the file as the sheet's 0xBBGGRR.
int FileColor(const std::string& argb) {
    if (argb.size() < 6)
        return 0;
    const unsigned v =
        static_cast<unsigned>(std::strtoul(argb.substr(argb.size() - 6).c_str(), nullptr, 16));
    return static_cast<int>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

void CheckPosition(int r, int c) {
    if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) {
        Bad("a cell lies outside the sheet");
    }
}

TArea ParseRef(const std::string& ref) {
    const std::size_t colon = ref.find(':');
    TArea rect;
    if (!ParseCellName(ref.substr(0, colon), rect.r1, rect.c1))
        Bad("a bad range " + ref);
    rect.r2 = rect.r1;
    rect.c2 = rect.c1;
    if (colon != std::string::npos && !ParseCellName(ref.substr(colon + 1), rect.r2, rect.c2)) {
        Bad("a bad range " + ref);
    }
    CheckPosition(rect.r1, rect.c1);
    CheckPosition(rect.r2, rect.c2);
    if (rect.r2 < rect.r1 || rect.c2 < rect.c1)
        Bad("a bad range " + ref);
    return rect;
}

// The folder part of an entry name, with its slash.
std::string Folder(const std::string& entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// A relationship target relative to the part's folder, ".." resolved.
std::string Resolve(const std::string& folder, const std::string& target) {
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = folder;
    std::size_t i = 0;
    while (target.compare(i, 3, "../") == 0) {
        if (!path.empty())
            path.pop_back();
        path = Folder(path);
        i += 3;
    }
    return path + target.substr(i);
}

std::map<std::string, std::string> Relationships(TZip& zip, const std::string& part) {
    std::map<std::string, std::string> targets;
    const std::string folder = Folder(part);
    const std::string name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::string bytes;
    if (!zip.Read(name, bytes, TreeLimit(zip.Budget())))
        return targets;
    auto xml = ParseXml(bytes, name);
    Children(xml->Root(), [&](const TRiVEVElement* r) {
        if (Local(r) == "Relationship") {
            targets[Attr(r, u"Id")] = Resolve(folder, Attr(r, u"Target"));
        }
    });
    return targets;
}

struct TStyles {
    std::vector<TCellFormat> xfs;
};

TStyles ReadStyles(TZip& zip, const std::string& part) {
    TStyles styles;
    std::string bytes;
    if (part.empty() || !zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return styles;
    auto xml = ParseXml(bytes, part);
    std::map<int, std::string> numFmts;
    std::vector<TFontAttrs> fonts;
    std::vector<int> fills;
    std::vector<std::array<TBorderSide, 4>> borders;
    Children(Child(xml->Root(), "numFmts"), [&](const TRiVEVElement* f) {
        numFmts[static_cast<int>(Number(Attr(f, u"numFmtId"), "a format number"))] =
            Attr(f, u"formatCode");
    });
    Children(Child(xml->Root(), "fonts"), [&](const TRiVEVElement* f) {
        TFontAttrs font;
        Children(f, [&](const TRiVEVElement* p) {
            const std::string n = Local(p);
            const std::string val = Attr(p, u"val");
            const bool on = val.empty() || (val != "0" && val != "false");
            if (n == "b")
                font.bold = on;
            else if (n == "i")
                font.italic = on;
            else if (n == "strike")
                font.strike = on;
            else if (n == "u")
                font.underline = val != "none";
            else if (n == "sz")
                font.size = Real(val, "a font size");
            else if (n == "name")
                font.name = val;
            else if (n == "color" && !Attr(p, u"rgb").empty())
                font.color = FileColor(Attr(p, u"rgb"));
        });
        fonts.push_back(font);
    });
    Children(Child(xml->Root(), "fills"), [&](const TRiVEVElement* f) {
        int fill = kNoColor;
        const TRiVEVElement* pattern = Child(f, "patternFill");
        if (pattern && Attr(pattern, u"patternType") == "solid") {
            const TRiVEVElement* fg = Child(pattern, "fgColor");
            if (fg && !Attr(fg, u"rgb").empty())
                fill = FileColor(Attr(fg, u"rgb"));
        }
        fills.push_back(fill);
    });
    Children(Child(xml->Root(), "borders"), [&](const TRiVEVElement* b) {
        std::array<TBorderSide, 4> sides;
        const char* const names[4] = {"left", "top", "bottom", "right"};
        for (int k = 0; k < 4; ++k) {
            const TRiVEVElement* e = Child(b, names[k]);
            const std::string style = e ? Attr(e, u"style") : std::string();
            if (style.empty() || style == "none")
                continue;
            TBorderSide& side = sides[static_cast<std::size_t>(k)];
            // Line and weight as the sheet's object model names them.
            side.style = style.find("dashDot") != std::string::npos ? 4
                         : style.find("dash") != std::string::npos  ? -4115
                         : style == "dotted"                        ? -4118
                         : style == "double"                        ? -4119
                                                                    : 1;
            side.weight = style == "hair"                         ? 1
                          : style.compare(0, 6, "medium") == 0    ? -4138
                          : style == "thick" || style == "double" ? 4
                                                                  : 2;
            const TRiVEVElement* color = Child(e, "color");
            if (color && !Attr(color, u"rgb").empty())
                side.color = FileColor(Attr(color, u"rgb"));
        }
        borders.push_back(sides);
    });
    Children(Child(xml->Root(), "cellXfs"), [&](const TRiVEVElement* x) {
        TCellFormat format;
        const std::string numFmt = Attr(x, u"numFmtId");
        if (!numFmt.empty()) {
            const int id = static_cast<int>(Number(numFmt, "a format number"));
            auto it = numFmts.find(id);
            format.numberFormat = it != numFmts.end() ? it->second : BuiltinNumberFormat(id);
        }
        const std::string fontId = Attr(x, u"fontId");
        if (!fontId.empty()) {
            const long long i = Number(fontId, "a font number");
            if (i < 0 || i >= static_cast<long long>(fonts.size()))
                Bad("a font beyond the fonts");
            format.font = fonts[static_cast<std::size_t>(i)];
        }
        const std::string fillId = Attr(x, u"fillId");
        if (!fillId.empty()) {
            const long long i = Number(fillId, "a fill number");
            if (i < 0 || i >= static_cast<long long>(fills.size()))
                Bad("a fill beyond the fills");
            format.fill = fills[static_cast<std::size_t>(i)];
        }
        const std::string borderId = Attr(x, u"borderId");
        if (!borderId.empty()) {
            const long long i = Number(borderId, "a border number");
            if (i < 0 || i >= static_cast<long long>(borders.size()))
                Bad("a border beyond the borders");
            const auto& sides = borders[static_cast<std::size_t>(i)];
            std::copy(sides.begin(), sides.end(), format.borders);
        }
        if (const TRiVEVElement* a = Child(x, "alignment")) {
            const std::string h = Attr(a, u"horizontal");
            format.horizontal = h == "left"               ? -4131
                                : h == "center"           ? -4108
                                : h == "right"            ? -4152
                                : h == "centerContinuous" ? 7
                                : h == "justify"          ? -4130
                                : h == "fill"             ? 5
                                : h == "distributed"      ? -4117
                                                          : 1;
            const std::string v = Attr(a, u"vertical");
            format.vertical = v == "top"           ? -4160
                              : v == "center"      ? -4108
                              : v == "justify"     ? -4130
                              : v == "distributed" ? -4117
                                                   : -4107;
            format.wrap = Attr(a, u"wrapText") == "1" || Attr(a, u"wrapText") == "true";
        }
        zip.Budget().Charge(sizeof(TCellFormat) + format.numberFormat.size() +
                            format.font.name.size());
        styles.xfs.push_back(format);
    });
    return styles;
}

// A text of the workbook file writes a character XML cannot carry (and the
// "_x" that would read as one) as "_xHHHH_", the code in UTF-16; surrogate
// pairs come as two. A lone surrogate becomes U+FFFD. The text only shrinks.
std::string DecodeEscapes(const std::string& text) {
    if (text.find("_x") == std::string::npos)
        return text;
    const auto unit = [&](std::size_t at, char32_t& code) {
        if (at + 7 > text.size() || text[at] != '_' || (text[at + 1] != 'x') || text[at + 6] != '_')
            return false;
        code = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return true;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        if (!unit(i, code)) {
            out += text[i++];
            continue;
        }
        i += 7;
        char32_t low = 0;
        if (code >= 0xD800 && code <= 0xDBFF && unit(i, low) && low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 7;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        Utf8Append(out, code);
    }
    return out;
}

// Shared texts, each one Variant that every cell showing it shares.
class TSharedStrings : public TSax {
public:
    TSharedStrings(TBudget& budget, std::vector<Variant>& strings)
        : budget_(budget), strings_(strings) {}
    void Start(const std::string& local, const char**) override {
        if (local == "si") {
            inItem_ = true;
            text_.clear();
        } else if (local == "rPh") {
            ++phonetic_;
        } else if (local == "t" && inItem_ && phonetic_ == 0) {
            inText_ = true;
            run_.clear();
        }
    }
    void End(const std::string& local) override {
        if (local == "si") {
            budget_.Charge(TextCost(text_.size()) + sizeof(Variant));
            strings_.push_back(Variant(Utf8DecodeWide(AnsiString(text_))));
            inItem_ = false;
            text_.clear();
        } else if (local == "rPh") {
            --phonetic_;
        } else if (local == "t" && inText_) {
            // Each run is escaped on its own.
            text_ += DecodeEscapes(run_);
            run_.clear();
            inText_ = false;
        }
    }
    void Text(const char* p, int n) override {
        if (!inText_)
            return;
        run_.append(p, static_cast<std::size_t>(n));
        budget_.Check(text_.size() + run_.size());
    }

private:
    TBudget& budget_;
    std::vector<Variant>& strings_;
    std::string text_;
    std::string run_;
    bool inItem_ = false;
    bool inText_ = false;
    int phonetic_ = 0;
};

std::vector<Variant> ReadSharedStrings(TZip& zip, const std::string& part) {
    std::vector<Variant> strings;
    if (part.empty())
        return strings;
    TSharedStrings handler(zip.Budget(), strings);
    ParseEntry(zip, part, handler);
    return strings;
}

void ReadComments(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    if (!zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return;
    auto xml = ParseXml(bytes, part);
    Children(Child(xml->Root(), "commentList"), [&](const TRiVEVElement* c) {
        int r = 0;
        int col = 0;
        if (!ParseCellName(Attr(c, u"ref"), r, col))
            Bad("a comment without a cell");
        CheckPosition(r, col);
        std::string text = TextOf(Child(c, "text"));
        zip.Budget().Charge(kCellCost + text.size());
        sheet.At(r, col).comment = std::move(text);
    });
}

// Pictures anchored on the sheet: their image bytes and place in points
// (an anchor's cell corner plus its offset in EMU, 12700 to the point).
// Anchors other than pictures, and images the drawing does not carry, are
// passed over.
constexpr std::size_t kMaxPictures = 4096;
constexpr std::size_t kMaxPictureBytes = 64u << 20;

void ReadDrawing(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    if (!zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return;
    auto xml = ParseXml(bytes, part);
    const auto media = Relationships(zip, part);
    const auto emu = [](const TRiVEVElement* e, const char* local) {
        const TRiVEVElement* c = Child(e, local);
        if (!c)
            return 0.0;
        const double v = Real(TextOf(c), "a drawing offset");
        return std::isfinite(v) ? v : 0.0;
    };
    std::size_t total = 0;
    Children(xml->Root(), [&](const TRiVEVElement* anchor) {
        const std::string kind = Local(anchor);
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor")
            return;
        const TRiVEVElement* pic = Child(anchor, "pic");
        const TRiVEVElement* blip = Child(Child(pic, "blipFill"), "blip");
        if (!blip)
            return;
        auto target = media.find(Attr(blip, u"r:embed"));
        if (target == media.end())
            return;
        if (sheet.pictures.size() >= kMaxPictures)
            Bad("more pictures than a sheet holds");
        TPictureShape shape;
        std::string image;
        if (!zip.Read(target->second, image, kMaxPictureBytes))
            return;
        total += image.size();
        if (total > kMaxPictureBytes)
            Bad("the pictures are too large");
        shape.bytes.assign(image.begin(), image.end());
        if (const TRiVEVElement* from = Child(anchor, "from")) {
            const double col = emu(from, "col");
            const double row = emu(from, "row");
            if (col < 0 || col >= kMaxColumns || row < 0 || row >= kMaxRows)
                Bad("a picture lies outside the sheet");
            for (int c = 1; c <= static_cast<int>(col); ++c) {
                auto w = sheet.columnWidths.find(c);
                shape.left += w == sheet.columnWidths.end() ? kDefaultColumnWidth : w->second;
            }
            // Rows past the stored heights all have the default one.
            int r = 1;
            for (auto it = sheet.rowHeights.begin();
                 it != sheet.rowHeights.end() && it->first <= static_cast<int>(row); ++it) {
                shape.top += (it->first - r) * sheet.defaultRowHeight + it->second;
                r = it->first + 1;
            }
            shape.top += (static_cast<int>(row) + 1 - r) * sheet.defaultRowHeight;
            shape.left += emu(from, "colOff") / 12700;
            shape.top += emu(from, "rowOff") / 12700;
        } else if (const TRiVEVElement* pos = Child(anchor, "pos")) {
            shape.left = Real(Attr(pos, u"x"), "a picture place") / 12700;
            shape.top = Real(Attr(pos, u"y"), "a picture place") / 12700;
        }
        // The anchor's own extent, else the picture's frame.
        const TRiVEVElement* ext = Child(anchor, "ext");
        if (!ext)
            ext = Child(Child(Child(pic, "spPr"), "xfrm"), "ext");
        if (ext) {
            shape.width = Real(Attr(ext, u"cx"), "a picture size") / 12700;
            shape.height = Real(Attr(ext, u"cy"), "a picture size") / 12700;
        }
        if (!std::isfinite(shape.left) || !std::isfinite(shape.top) ||
            !std::isfinite(shape.width) || !std::isfinite(shape.height))
            Bad("a picture's place is not a number");
        sheet.pictures.push_back(std::move(shape));
    });
}

// A worksheet part read as it streams: panes, default height, columns,
// rows of cells and merged areas.
class TXlsxSheet : public TSax {
public:
    TXlsxSheet(TBudget& budget, TSheet& sheet, const TStyles& styles,
               const std::vector<Variant>& strings)
        : budget_(budget), sheet_(sheet), styles_(styles), strings_(strings) {}

    void Start(const std::string& local, const char** a) override {
        if (inCell_) {
            if (local == "v" || local == "f" || (local == "t" && inInline_)) {
                text_ = local == "v" ? &value_ : local == "f" ? &formula_ : &inline_;
                runStart_ = inline_.size();
            } else if (local == "is") {
                inInline_ = true;
            } else if (local == "rPh") {
                ++phonetic_;
            }
            return;
        }
        if (local == "c" && inRow_) {
            StartCell(a);
        } else if (local == "row" && inData_) {
            StartRow(a);
        } else if (local == "sheetData") {
            inData_ = true;
        } else if (local == "pane") {
            Pane(a);
        } else if (local == "sheetFormatPr") {
            const std::string h = AttrOf(a, "defaultRowHeight");
            if (!h.empty())
                sheet_.defaultRowHeight = Real(h, "a row height");
        } else if (local == "col") {
            Column(a);
        } else if (local == "mergeCell") {
            budget_.Charge(sizeof(TArea));
            sheet_.merges.push_back(ParseRef(AttrOf(a, "ref")));
        }
    }

    void End(const std::string& local) override {
        if (inCell_) {
            if (local == "c") {
                EndCell();
            } else if (local == "is") {
                inInline_ = false;
            } else if (local == "rPh") {
                --phonetic_;
            } else if (local == "v" || local == "f" || local == "t") {
                // Each run of an inline text is escaped on its own.
                if (text_ == &inline_ && phonetic_ == 0)
                    inline_.replace(runStart_, std::string::npos,
                                    DecodeEscapes(inline_.substr(runStart_)));
                text_ = nullptr;
            }
            return;
        }
        if (local == "row")
            inRow_ = false;
        else if (local == "sheetData")
            inData_ = false;
    }

    void Text(const char* p, int n) override {
        if (!text_ || phonetic_ > 0)
            return;
        text_->append(p, static_cast<std::size_t>(n));
        budget_.Check(text_->size());
    }

private:
    void Pane(const char** a) {
        const std::string state = AttrOf(a, "state");
        if (state != "frozen" && state != "frozenSplit")
            return;
        sheet_.frozen = true;
        const std::string x = AttrOf(a, "xSplit");
        const std::string y = AttrOf(a, "ySplit");
        sheet_.splitColumn = x.empty() ? 0 : static_cast<int>(Real(x, "a split"));
        sheet_.splitRow = y.empty() ? 0 : static_cast<int>(Real(y, "a split"));
        if (sheet_.splitColumn < 0 || sheet_.splitColumn >= kMaxColumns || sheet_.splitRow < 0 ||
            sheet_.splitRow >= kMaxRows) {
            Bad("the frozen panes lie outside the sheet");
        }
    }

    void Column(const char** a) {
        const long long first = Number(AttrOf(a, "min"), "a column");
        const long long last = Number(AttrOf(a, "max"), "a column");
        if (first < 1 || last < first || last > kMaxColumns)
            Bad("columns outside the sheet");
        const std::string width = AttrOf(a, "width");
        const std::string hiddenText = AttrOf(a, "hidden");
        const bool hidden = hiddenText == "1" || hiddenText == "true";
        // A column's own format; the standard one (0) is no format.
        const std::string style = AttrOf(a, "style");
        const TCellFormat* format = nullptr;
        if (!style.empty()) {
            const long long i = Number(style, "a style");
            if (i < 0 || i >= static_cast<long long>(styles_.xfs.size()))
                Bad("a style beyond the styles");
            if (i != 0)
                format = &styles_.xfs[static_cast<std::size_t>(i)];
        }
        // A width of every column to the last is how a sheet says "the rest".
        if (last - first > 1024 && width.empty() && !hidden && !format)
            return;
        const double w = width.empty() ? 0 : Real(width, "a column width");
        for (long long c = first; c <= last && c - first <= 1024; ++c) {
            budget_.Charge(format ? sizeof(TCellFormat) + 64 : 64);
            // The stored width counts digits of 7 pixels, padding included.
            if (!width.empty())
                sheet_.columnWidths[static_cast<int>(c)] = std::max(0.0, w) * kPointsPerWidthUnit;
            if (hidden)
                sheet_.hiddenColumns[static_cast<int>(c)] = true;
            if (format)
                sheet_.columnFormats[static_cast<int>(c)] = *format;
        }
    }

    void StartRow(const char** a) {
        inRow_ = true;
        const std::string rText = AttrOf(a, "r");
        row_ = rText.empty() ? nextRow_ : static_cast<int>(Number(rText, "a row"));
        CheckPosition(row_, 1);
        nextRow_ = row_ + 1;
        nextColumn_ = 1;
        const std::string ht = AttrOf(a, "ht");
        const std::string custom = AttrOf(a, "customHeight");
        if (!ht.empty() && (custom == "1" || custom == "true")) {
            budget_.Charge(64);
            sheet_.rowHeights[row_] = Real(ht, "a row height");
        }
        const std::string hidden = AttrOf(a, "hidden");
        if (hidden == "1" || hidden == "true") {
            budget_.Charge(64);
            sheet_.hiddenRows[row_] = true;
        }
    }

    void StartCell(const char** a) {
        inCell_ = true;
        cellRow_ = row_;
        cellColumn_ = nextColumn_;
        const std::string ref = AttrOf(a, "r");
        if (!ref.empty() && !ParseCellName(ref, cellRow_, cellColumn_))
            Bad("a cell lies outside the sheet or is misnamed: " + ref);
        CheckPosition(cellRow_, cellColumn_);
        nextColumn_ = cellColumn_ + 1;
        style_ = AttrOf(a, "s");
        type_ = AttrOf(a, "t");
        value_.clear();
        formula_.clear();
        inline_.clear();
        text_ = nullptr;
        inInline_ = false;
        phonetic_ = 0;
    }

    void EndCell() {
        inCell_ = false;
        text_ = nullptr;
        TCell cell;
        if (!style_.empty()) {
            const long long i = Number(style_, "a style");
            if (i < 0 || i >= static_cast<long long>(styles_.xfs.size()))
                Bad("a style beyond the styles");
            cell.format = styles_.xfs[static_cast<std::size_t>(i)];
            cell.formatted = i != 0;
        }
        if (!formula_.empty())
            cell.formula = "=" + formula_;
        if (type_ == "s") {
            if (!value_.empty()) {
                const long long i = Number(value_, "a shared text");
                if (i < 0 || i >= static_cast<long long>(strings_.size()))
                    Bad("a shared text beyond the texts");
                // The text is shared, not copied.
                cell.value = strings_[static_cast<std::size_t>(i)];
            }
        } else if (type_ == "inlineStr") {
            budget_.Charge(TextCost(inline_.size()));
            cell.value = Variant(Utf8DecodeWide(AnsiString(inline_)));
        } else if (type_ == "str") {
            if (!value_.empty()) {
                budget_.Charge(TextCost(value_.size()));
                cell.value = Variant(Utf8DecodeWide(AnsiString(DecodeEscapes(value_))));
            }
        } else if (type_ == "b") {
            if (!value_.empty())
                cell.value = Variant(value_ == "1");
        } else if (type_ == "e") {
            if (!value_.empty())
                cell.value = Variant::FromError(static_cast<int32_t>(0x800A07FA));
        } else if (!value_.empty()) {
            const double number = Real(value_, "a cell value");
            cell.value = IsDateFormat(cell.format.numberFormat) ? Variant::FromDate(number)
                                                                : Variant(number);
        }
        budget_.Charge(CellCost(cell));
        auto& cells = sheet_.cells;
        const std::pair<int, int> key{cellRow_, cellColumn_};
        // Cells come in row order; the end is the place to try first.
        if (cells.empty() || std::prev(cells.end())->first < key)
            cells.emplace_hint(cells.end(), key, std::move(cell));
        else
            cells[key] = std::move(cell);
    }

    TBudget& budget_;
    TSheet& sheet_;
    const TStyles& styles_;
    const std::vector<Variant>& strings_;
    bool inData_ = false, inRow_ = false, inCell_ = false, inInline_ = false;
    int phonetic_ = 0;
    int row_ = 0, nextRow_ = 1, nextColumn_ = 1, cellRow_ = 0, cellColumn_ = 0;
    std::string style_, type_, value_, formula_, inline_;
    std::size_t runStart_ = 0;
    std::string* text_ = nullptr;
};

std::shared_ptr<TSheet> ReadXlsxSheet(TZip& zip, const std::string& part, const std::string& name,
                                      const TStyles& styles, const std::vector<Variant>& strings) {
    auto sheet = std::make_shared<TSheet>();
    sheet->name = name;
    TXlsxSheet handler(zip.Budget(), *sheet, styles, strings);
    if (!ParseEntry(zip, part, handler))
        Bad("the sheet " + part + " is missing");
    for (const auto& [id, target] : Relationships(zip, part)) {
        (void)id;
        if (target.find("comments") != std::string::npos)
            ReadComments(zip, target, *sheet);
        else if (target.find("drawings/drawing") != std::string::npos)
            ReadDrawing(zip, target, *sheet);
    }
    return sheet;
}

std::shared_ptr<TWorkbook> ReadXlsx(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    const std::string workbookPart = "xl/workbook.xml";
    std::string bytes;
    zip.Read(workbookPart, bytes, TreeLimit(zip.Budget()));
    auto xml = ParseXml(bytes, workbookPart);
    const auto targets = Relationships(zip, workbookPart);
    std::string stylesPart;
    std::string stringsPart;
    for (const auto& [id, target] : targets) {
        if (target.size() >= 10 && target.compare(target.size() - 10, 10, "styles.xml") == 0)
            stylesPart = target;
        if (target.find("sharedStrings") != std::string::npos)
            stringsPart = target;
    }
    const TStyles styles = ReadStyles(zip, stylesPart);
    const std::vector<Variant> strings = ReadSharedStrings(zip, stringsPart);
    Children(Child(xml->Root(), "sheets"), [&](const TRiVEVElement* s) {
        auto target = targets.find(Narrow(s->GetAttribute(WideString(u"r:id"))));
        if (target == targets.end())
            Bad("a sheet without its part");
        book->sheets.push_back(
            ReadXlsxSheet(zip, target->second, Attr(s, u"name"), styles, strings));
    });
    if (const TRiVEVElement* views = Child(xml->Root(), "bookViews")) {
        const std::string active = Attr(Child(views, "workbookView"), u"activeTab");
        if (!active.empty())
            book->active = static_cast<int>(Number(active, "the active sheet"));
    }
    if (book->sheets.empty())
        Bad("the workbook has no sheet");
    if (book->active < 0 || book->active >= static_cast<int>(book->sheets.size()))
        book->active = 0;
    return book;
}

// Days from 30 December 1899 of a civil date.
double SerialOf(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468; // from 1970
    return static_cast<double>(days + 25569);
}

// "2024-05-17", "2024-05-17T12:30:00" or "12:30:00" as a serial number.
bool ParseIsoDate(const std::string& text, double& serial) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &mo, &d) == 3) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1 || y > 9999)
            return false;
        serial = SerialOf(y, mo, d);
        const std::size_t t = text.find_first_of("T ");
        if (t != std::string::npos &&
            std::sscanf(text.c_str() + t + 1, "%d:%d:%lf", &h, &mi, &s) >= 2) {
            serial += (h * 3600 + mi * 60 + s) / 86400.0;
        }
        return true;
    }
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s) >= 2) {
        serial = (h * 3600 + mi * 60 + s) / 86400.0;
        return true;
    }
    return false;
}

// A length such as "2.5cm", "0.889in" or "72pt" in points; 0 when unknown.
double LengthPoints(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const std::string unit = end ? end : "";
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
    for (std::size_t k = 1; k < 7; ++k) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return kNoColor;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<int>((value >> 16) | (value & 0xFF00) | (value & 0xFF) << 16);
}

// A border "0.74pt solid #000000" as a side of the sheet's cell border.
TBorderSide OdsBorder(const std::string& text) {
    TBorderSide side;
    double width = 0;
    std::string line = "none";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty())
            continue;
        if (word[0] == '#')
            side.color = std::max(0, OdsColor(word));
        else if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.')
            width = LengthPoints(word);
        else
            line = word;
    }
    if (line == "none" || line == "hidden")
        return TBorderSide{};
    side.style = line == "dashed" ? -4115 : line == "dotted" ? -4118 : line == "double" ? -4119 : 1;
    side.weight = width <= 0.3 ? 1 : width <= 1.2 ? 2 : width <= 2.2 ? -4138 : 4;
    return side;
}

// A data style's element as format code: the text quoted, so that no
// character of it reads as a code.
std::string Quoted(const std::string& text) {
    std::string out;
    bool open = false;
    for (char c : text) {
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
    explicit TOdsStyles(TBudget& budget) : budget_(budget) {}

    void Start(const std::string& local, const char** a) override {
        if (data_) {
            DataElement(local, a);
            return;
        }
        if (local == "font-face") {
            std::string family = AttrOf(a, "svg:font-family");
            family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
            const std::string name = AttrOf(a, "style:name");
            budget_.Charge(64 + name.size() + family.size());
            fonts_[name] = family.empty() ? name : family;
        } else if ((local == "style" || local == "default-style") &&
                   AttrOf(a, "style:family") == "table-cell") {
            const std::string name = local == "style" ? AttrOf(a, "style:name") : std::string();
            budget_.Charge(sizeof(TProps) + 64 + name.size());
            resolved_.clear();
            current_ = &styles_[name];
            *current_ = TProps();
            current_->parent = AttrOf(a, "style:parent-style-name");
            if (local == "style" && current_->parent.empty())
                current_->parent = kDefault; // every style rests on the default one
            if (const char* d = FindAttr(a, "style:data-style-name"))
                current_->dataStyle = d;
        } else if (current_ && local == "table-cell-properties") {
            CellProperties(a);
        } else if (current_ && local == "paragraph-properties") {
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
            resolved_.clear();
            data_ = &data_styles_[name];
            *data_ = TData();
            data_->percent = local == "percentage-style";
            data_->elapsed = AttrOf(a, "number:truncate-on-overflow") == "false";
            data_->boolean = local == "boolean-style";
            dataDepth_ = 1;
        }
    }

    void End(const std::string& local) override {
        if (data_) {
            if (--dataDepth_ == 0) {
                budget_.Charge(data_->code.size());
                data_ = nullptr;
            } else if (collecting_ && dataDepth_ == collectDepth_) {
                collecting_ = false;
                // The percent sign of a percentage scales; all else is literal.
                std::size_t from = 0;
                for (std::size_t at = literal_.find('%'); data_->percent && at != std::string::npos;
                     at = literal_.find('%', from)) {
                    data_->code += Quoted(literal_.substr(from, at - from)) + "%";
                    from = at + 1;
                }
                data_->code += Quoted(literal_.substr(from));
                budget_.Charge(literal_.size() * 3);
                literal_.clear();
            }
            return;
        }
        if (local == "style" || local == "default-style")
            current_ = nullptr;
    }

    void Text(const char* p, int n) override {
        if (!collecting_)
            return;
        literal_.append(p, static_cast<std::size_t>(n));
        budget_.Check(literal_.size());
    }

    // The format of cells naming `name`; false when no cell style has it.
    bool Format(const std::string& name, TCellFormat& format) {
        auto memo = resolved_.find(name);
        if (memo == resolved_.end()) {
            TCellFormat f;
            if (!Resolve(name, f, 0))
                return false;
            budget_.Charge(sizeof(TCellFormat) + 64 + name.size() + f.numberFormat.size());
            memo = resolved_.emplace(name, std::move(f)).first;
        }
        format = memo->second;
        return true;
    }

private:
    static constexpr const char* kDefault = "\x01";

    struct TProps {
        std::string parent;
        std::optional<std::string> dataStyle;
        std::optional<int> fill, horizontal, vertical, color;
        std::optional<bool> wrap, bold, italic, underline, strike;
        std::optional<TBorderSide> borders[4];
        std::optional<std::string> fontName;
        std::optional<double> fontSize;
    };
    struct TData {
        std::string code;
        std::vector<std::pair<std::string, std::string>> maps; // condition, style
        bool percent = false, elapsed = false, boolean = false;
    };

    void CellProperties(const char** a) {
        if (const char* b = FindAttr(a, "fo:background-color"))
            current_->fill = OdsColor(b);
        if (const char* all = FindAttr(a, "fo:border")) {
            for (auto& side : current_->borders)
                side = OdsBorder(all);
        }
        const char* sides[4] = {"fo:border-left", "fo:border-top", "fo:border-bottom",
                                "fo:border-right"};
        for (int k = 0; k < 4; ++k) {
            if (const char* s = FindAttr(a, sides[k]))
                current_->borders[k] = OdsBorder(s);
        }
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
        if (const char* f = FindAttr(a, "style:font-name")) {
            auto face = fonts_.find(f);
            current_->fontName = face == fonts_.end() ? std::string(f) : face->second;
        } else if (const char* family = FindAttr(a, "fo:font-family")) {
            std::string name = family;
            name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
            current_->fontName = name;
        }
        if (const char* size = FindAttr(a, "fo:font-size")) {
            const double points = LengthPoints(size);
            if (points > 0 && points < 1000)
                current_->fontSize = points;
        }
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
            if (color != kNoColor)
                current_->color = color;
        }
    }

    static int Count(const char** a, const char* name, int fallback) {
        const char* v = FindAttr(a, name);
        if (!v)
            return fallback;
        // A count beyond what a cell can show says no more than this.
        return std::clamp(std::atoi(v), 0, 30);
    }

    void DataElement(const std::string& local, const char** a) {
        ++dataDepth_;
        std::string& code = data_->code;
        const bool isLong = AttrOf(a, "number:style") == "long";
        if (local == "text" || local == "currency-symbol") {
            collecting_ = true;
            collectDepth_ = dataDepth_ - 1;
            literal_.clear();
        } else if (local == "number") {
            const char* places = FindAttr(a, "number:decimal-places");
            const int whole = Count(a, "number:min-integer-digits", places ? 1 : 0);
            if (!places && whole == 0) {
                code += "General";
            } else {
                std::string digits = whole > 0 ? std::string(static_cast<std::size_t>(whole), '0')
                                               : std::string("#");
                if (AttrOf(a, "number:grouping") == "true") {
                    if (digits.size() < 4)
                        digits.insert(0, 4 - digits.size(), '#');
                    digits.insert(digits.size() - 3, ",");
                }
                code += digits;
                const int decimals = Count(a, "number:decimal-places", 0);
                const int least =
                    std::min(decimals, Count(a, "number:min-decimal-places", decimals));
                if (decimals > 0) {
                    code += "." + std::string(static_cast<std::size_t>(least), '0') +
                            std::string(static_cast<std::size_t>(decimals - least), '#');
                }
                // A display factor of a thousand, or its powers, scales by commas.
                const char* factor = FindAttr(a, "number:display-factor");
                for (double f = factor ? std::atof(factor) : 1; f >= 1000 && code.size() < 256;
                     f /= 1000)
                    code += ",";
            }
        } else if (local == "scientific-number") {
            const int whole = std::max(1, Count(a, "number:min-integer-digits", 1));
            const int decimals = Count(a, "number:decimal-places", 2);
            code += std::string(static_cast<std::size_t>(whole), '0');
            if (decimals > 0)
                code += "." + std::string(static_cast<std::size_t>(decimals), '0');
            code += "E+" + std::string(static_cast<std::size_t>(
                                           std::max(1, Count(a, "number:min-exponent-digits", 2))),
                                       '0');
        } else if (local == "fraction") {
            const char* whole = FindAttr(a, "number:min-integer-digits");
            if (whole) {
                const int n = Count(a, "number:min-integer-digits", 0);
                code += (n > 0 ? std::string(static_cast<std::size_t>(n), '0') : "#") + " ";
            }
            code += std::string(
                static_cast<std::size_t>(std::max(1, Count(a, "number:min-numerator-digits", 1))),
                '?');
            code += "/";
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
            code += data_->elapsed ? "[" + h + "]" : h;
        } else if (local == "minutes") {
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
            std::string condition = AttrOf(a, "style:condition");
            std::string style = AttrOf(a, "style:apply-style-name");
            budget_.Charge(64 + condition.size() + style.size());
            data_->maps.emplace_back(std::move(condition), std::move(style));
        }
        budget_.Check(code.size());
    }

    // "value()>=0" as "[>=0]"; empty when it is no such condition.
    static std::string Condition(const std::string& text) {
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
            if (bracket.empty() || mapped == data_styles_.end() || sections == 2)
                continue;
            code += bracket + (mapped->second.code.empty() ? "General" : mapped->second.code) + ";";
            ++sections;
        }
        return code + own;
    }

    bool Resolve(const std::string& name, TCellFormat& f, int depth) {
        auto it = styles_.find(name == kDefault ? std::string() : name);
        if (it == styles_.end())
            return name == kDefault;
        const TProps& p = it->second;
        // A parent chain deeper than any document's is a loop.
        if (depth > 32)
            Bad("cell styles that rest on each other");
        if (!p.parent.empty())
            Resolve(p.parent, f, depth + 1);
        if (p.dataStyle)
            f.numberFormat = Code(*p.dataStyle);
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
    std::map<std::string, std::string> fonts_;
    std::map<std::string, TProps> styles_; // "" is the default style
    std::map<std::string, TData> data_styles_;
    std::map<std::string, TCellFormat> resolved_;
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
    TOdsContent(TBudget& budget, TWorkbook& book, TOdsStyles& styles)
        : budget_(budget), book_(book), styles_(styles) {}

    void Start(const std::string& local, const char** a) override {
        ++depth_;
        if (!inBody_) {
            // The automatic styles and font faces come before the body.
            styles_.Start(local, a);
            if (local == "body")
                inBody_ = true;
        }
        if (sheet_ && local == "frame") {
            Frame(a);
            return;
        }
        if (frameDepth_ != 0 && local == "image") {
            Image(a);
            return;
        }
        if (inCell_) {
            if (local == "p" && depth_ == cellDepth_ + 1) {
                if (paragraphs_++ > 0)
                    text_ += '\n';
                textDepth_ = depth_;
            } else if (local == "s" && textDepth_ != 0) {
                // Runs of spaces are written as one element with a count.
                const std::string count = AttrOf(a, "text:c");
                const long long n = count.empty() ? 1 : Number(count, "a count of spaces");
                if (n < 0 || static_cast<std::uint64_t>(n) > budget_.Limit())
                    Bad("a count of spaces beyond the file's size");
                text_.append(static_cast<std::size_t>(n), ' ');
                budget_.Check(text_.size());
            }
            return;
        }
        if (local == "style" && inAutomatic_) {
            styleName_ = AttrOf(a, "style:name");
        } else if (local == "table-column-properties" && !styleName_.empty()) {
            const double w = LengthPoints(AttrOf(a, "style:column-width"));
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
            inSpreadsheet_ = true;
        } else if (local == "table" && inSpreadsheet_ && !sheet_) {
            budget_.Charge(sizeof(TSheet) + 64);
            sheet_ = std::make_shared<TSheet>();
            sheet_->name = AttrOf(a, "table:name");
            cellStyles_.clear();
            column_ = 1;
            row_ = 1;
        } else if (sheet_ && local == "table-column") {
            TableColumn(a);
        } else if (sheet_ && local == "table-row") {
            rows_ = Repeat(a, "table:number-rows-repeated");
            rowStyle_ = AttrOf(a, "table:default-cell-style-name");
            cellColumn_ = 1;
            auto h = rowStyles_.find(AttrOf(a, "table:style-name"));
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
        if (frameDepth_ == depth_)
            frameDepth_ = 0;
        if (inCell_) {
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
    std::vector<TPendingPicture> pictures;

private:
    // A frame's place and size on the sheet: in a cell or on the sheet's
    // shapes alike, its position counts from the sheet's corner.
    void Frame(const char** a) {
        frameDepth_ = depth_;
        frame_ = TPictureShape();
        frame_.left = LengthPoints(AttrOf(a, "svg:x"));
        frame_.top = LengthPoints(AttrOf(a, "svg:y"));
        frame_.width = LengthPoints(AttrOf(a, "svg:width"));
        frame_.height = LengthPoints(AttrOf(a, "svg:height"));
    }

    // The frame's image, when the archive carries it; an image given some
    // other way (inline, or by an address outside the archive) is passed over.
    void Image(const char** a) {
        std::string href = AttrOf(a, "xlink:href");
        if (href.compare(0, 2, "./") == 0)
            href.erase(0, 2);
        if (href.empty() || href.find(':') != std::string::npos || href[0] == '/')
            return;
        if (pictures.size() >= kMaxPictures)
            Bad("more pictures than a sheet holds");
        budget_.Charge(sizeof(TPendingPicture) + href.size());
        pictures.push_back({sheet_, href, frame_});
        frameDepth_ = 0; // one image a frame; the rest are its stand-ins
    }

    static long long Repeat(const char** a, const char* name) {
        const std::string text = AttrOf(a, name);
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
            cellStyles_.push_back({column_, column_ + n - 1, style});
            for (long long i = 0; i < n && i < 1024 && column_ + i <= kMaxColumns; ++i) {
                budget_.Charge(sizeof(TCellFormat) + 64);
                sheet_->columnFormats[static_cast<int>(column_ + i)] = format;
            }
        }
        column_ += n;
    }

    void StartCell(const char** a) {
        inCell_ = true;
        cellDepth_ = depth_;
        textDepth_ = 0;
        paragraphs_ = 0;
        text_.clear();
        columns_ = Repeat(a, "table:number-columns-repeated");
        cell_ = TCell();
        const std::string type = AttrOf(a, "office:value-type");
        isText_ = type == "string";
        if (type == "float" || type == "percentage" || type == "currency") {
            cell_.value = Variant(Real(AttrOf(a, "office:value"), "a cell value"));
        } else if (type == "date") {
            double serial = 0;
            if (!ParseIsoDate(AttrOf(a, "office:date-value"), serial))
                Bad("a bad date");
            cell_.value = Variant::FromDate(serial);
            cell_.format.numberFormat = "dd/mm/yyyy";
        } else if (type == "time") {
            // "PT12H30M15.5S", a duration as a fraction of a day.
            const std::string t = AttrOf(a, "office:time-value");
            int h = 0, m = 0;
            double sec = 0;
            const bool minus = !t.empty() && t[0] == '-';
            if (!t.empty() &&
                (std::sscanf(t.c_str() + (minus ? 1 : 0), "PT%dH%dM%lfS", &h, &m, &sec) != 3 ||
                 h < 0 || m < 0 || sec < 0 || h > 24 * 2958466 || !std::isfinite(sec)))
                Bad("a bad time");
            const double day = (h * 3600.0 + m * 60 + sec) / 86400;
            cell_.value = Variant(minus ? -day : day);
            cell_.format.numberFormat = "hh:mm:ss";
        } else if (type == "boolean") {
            cell_.value = Variant(AttrOf(a, "office:boolean-value") == "true");
        }
        std::string formula = AttrOf(a, "table:formula");
        if (!formula.empty()) {
            // "of:=SUM([.A1:.B2])" in the sheet's own notation.
            const std::size_t eq = formula.find('=');
            formula = eq == std::string::npos ? formula : formula.substr(eq);
            std::string plain;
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
        spanColumns_ = AttrOf(a, "table:number-columns-spanned");
        spanRows_ = AttrOf(a, "table:number-rows-spanned");
        // The cell's own style, else its row's, else its column's.
        std::string style = AttrOf(a, "table:style-name");
        if (style.empty())
            style = rowStyle_;
        for (auto it = cellStyles_.begin(); style.empty() && it != cellStyles_.end(); ++it) {
            if (cellColumn_ >= it->first && cellColumn_ <= it->last)
                style = it->style;
        }
        styled_ = false;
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
        if (row_ + rows_ - 1 > kMaxRows || c + columns_ - 1 > kMaxColumns)
            Bad("cells lie outside the sheet");
        if (hasContent) {
            // Every copy is charged before the first is stored; the copies
            // share the text.
            budget_.ChargeMany(static_cast<std::uint64_t>(rows_) *
                                   static_cast<std::uint64_t>(columns_),
                               CellCost(cell_));
            for (long long i = 0; i < rows_; ++i) {
                for (long long j = 0; j < columns_; ++j)
                    sheet_->cells[{static_cast<int>(row_ + i), static_cast<int>(c + j)}] = cell_;
            }
        }
        const long long sc = spanColumns_.empty() ? 1 : Number(spanColumns_, "a span");
        const long long sr = spanRows_.empty() ? 1 : Number(spanRows_, "a span");
        if (sc < 1 || sr < 1 || c + sc - 1 > kMaxColumns || row_ + sr - 1 > kMaxRows)
            Bad("a merged area outside the sheet");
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

std::shared_ptr<TWorkbook> ReadOds(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    // The common styles first: the content's automatic styles rest on them.
    TOdsStyles styles(zip.Budget());
    ParseEntry(zip, "styles.xml", styles);
    TOdsContent handler(zip.Budget(), *book, styles);
    if (!ParseEntry(zip, "content.xml", handler))
        Bad("the document has no content");
    std::size_t total = 0;
    for (auto& picture : handler.pictures) {
        std::string image;
        if (!zip.Read(picture.entry, image, kMaxPictureBytes))
            continue;
        total += image.size();
        if (total > kMaxPictureBytes)
            Bad("the pictures are too large");
        picture.shape.bytes.assign(image.begin(), image.end());
        picture.sheet->pictures.push_back(std::move(picture.shape));
    }
    if (book->sheets.empty())
        Bad("the document has no sheet");
    return book;
}

// The compound file around an .xls as the .xls reader walks it: its FAT,
// then the directory's chain of sectors. The reader converts each entry's
// name by the length the entry states without checking it against the 64
// bytes the name has, so an entry claiming more is refused here, as are a
// header, FAT or chain that point outside the file.
constexpr std::size_t kMaxXlsBytes = 256u << 20;

void CheckCompoundDirectory(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("no file " + path);
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        if (bytes.size() > kMaxXlsBytes) {
            std::fclose(f);
            Bad("the .xls file is too large");
        }
    }
    std::fclose(f);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (bytes.size() < 512)
        Bad("the .xls file is cut short");
    const unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12)
        Bad("the .xls file's sectors have no valid size");
    const std::size_t sectorSize = std::size_t{1} << shift;
    const std::size_t sectors = bytes.size() / sectorSize; // header sector included
    const auto sectorAt = [&](std::uint32_t s) -> std::size_t {
        if ((std::size_t{s} + 2) * sectorSize > bytes.size())
            Bad("a sector of the .xls file lies outside it");
        return (std::size_t{s} + 1) * sectorSize;
    };
    // FAT sectors: 109 in the header, more in the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t s = u32(0x4C + 4 * static_cast<std::size_t>(i));
        if (s < 0xFFFFFFFA)
            fatSectors.push_back(s);
    }
    std::uint32_t difat = u32(0x44);
    for (std::uint32_t blocks = u32(0x48); blocks > 0 && difat < 0xFFFFFFFA; --blocks) {
        if (fatSectors.size() > sectors)
            Bad("the .xls file's FAT is larger than the file");
        const std::size_t at = sectorAt(difat);
        const std::size_t last = sectorSize / 4 - 1;
        for (std::size_t i = 0; i < last; ++i) {
            const std::uint32_t s = u32(at + 4 * i);
            if (s < 0xFFFFFFFA)
                fatSectors.push_back(s);
        }
        difat = u32(at + 4 * last);
    }
    if (fatSectors.size() > sectors)
        Bad("the .xls file's FAT is larger than the file");
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors) {
        const std::size_t at = sectorAt(s);
        for (std::size_t i = 0; i < sectorSize / 4; ++i)
            fat.push_back(u32(at + 4 * i));
    }
    std::vector<bool> seen(sectors + 1, false);
    for (std::uint32_t s = u32(0x30); s != 0xFFFFFFFE;) {
        if (s >= fat.size() || s >= seen.size() || seen[s])
            Bad("the .xls file's directory chain is broken");
        seen[s] = true;
        const std::size_t at = sectorAt(s);
        for (std::size_t entry = at; entry + 128 <= at + sectorSize; entry += 128) {
            if (u16(entry + 0x40) > 64)
                Bad("a directory entry of the .xls file names more than its room");
        }
        s = fat[s];
    }
}

std::shared_ptr<TWorkbook> ReadXls(const std::string& path, TBudget& budget) {
    CheckCompoundDirectory(path);
    const void* handle = nullptr;
    struct TClose {
        const void*& h;
        ~TClose() {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK)
        Bad("not a readable .xls file");
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        Bad("the .xls file has no sheet");
    }
    auto book = std::make_shared<TWorkbook>();
    for (unsigned short s = 0; s < sheets && s < 256; ++s) {
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            Bad("a sheet cannot be read");
        auto sheet = std::make_shared<TSheet>();
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet->name = name;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            Bad("a sheet's size");
        if (rows > 65536 || columns > 256)
            Bad("a sheet larger than the format allows");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    Bad("a cell cannot be read");
                TCell cell;
                double serial = 0;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.value = Variant(static_cast<double>(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.value = Variant(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = Variant(Utf8DecodeWide(
                        AnsiString(value.value.text_value ? value.value.text_value : "")));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value && ParseIsoDate(value.value.text_value, serial)) {
                        cell.value = Variant::FromDate(serial);
                        cell.format.numberFormat =
                            value.type == FREEXL_CELL_TIME ? "hh:nn:ss" : "dd/mm/yyyy";
                    }
                    break;
                default:
                    continue;
                }
                if (cell.value.IsText())
                    budget.Charge(TextCost(std::strlen(value.value.text_value)));
                budget.Charge(CellCost(cell));
                sheet->cells[{static_cast<int>(r + 1), c + 1}] = std::move(cell);
            }
        }
        book->sheets.push_back(sheet);
    }
    return book;
}

} // namespace

std::shared_ptr<TWorkbook> ReadWorkbook(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("no file " + path);
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        Bad("no file " + path);
    TBudget budget(static_cast<std::uint64_t>(info.st_size));
    std::shared_ptr<TWorkbook> book;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        TZip zip(path, budget);
        if (zip.Has("xl/workbook.xml"))
            book = ReadXlsx(zip);
        else if (zip.Has("content.xml"))
            book = ReadOds(zip);
        else
            Bad("a zip archive that holds no workbook");
    } else if (n == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        book = ReadXls(path, budget);
    } else {
        Bad("not a workbook file");
    }
    book->path = path;
    return book;
}

} // namespace office
