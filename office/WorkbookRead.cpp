// Reading workbooks: .xlsx and .ods from their zip archives, .xls through
// its own reader. A file read is outside input. What a reader keeps (cells,
// texts, pictures) is charged to one budget, the load's memory ceiling,
// which ordinary content meets whatever the file's size; what a small file
// can make of itself is bounded apart from that: a zip entry is inflated
// piece by piece into a streaming parser, never whole, and all of an
// archive's entries together inflate to a bounded multiple of its size;
// repeats and declared counts are limits, never allocations. Passing a
// bound, XML nested too deep, a count or a position beyond what the file can
// hold, or damage, raise EOleException naming the file and the cause before
// anything of the file reaches a workbook.

#include "office/WorkbookRead_p.h"

#include "platform/rtl/Utf8.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/stat.h>

namespace office {

std::uint64_t ReadBudget(std::uint64_t) {
    return static_cast<std::uint64_t>(std::max<int64_t>(LoadMemoryCeiling(), 0));
}

namespace reading {

[[noreturn]] void Bad(const std::string& cause) {
    throw TRefusal{cause};
}

TBudget::TBudget() : limit_(ReadBudget(0)) {}

void TBudget::Refuse(std::uint64_t need) const {
    // What is kept so far, scaled to the whole of what the file holds, says
    // better than the amount that failed what the file would need.
    if (done_ > 0 && total_ > done_) {
        const double whole =
            static_cast<double>(used_) * static_cast<double>(total_) / static_cast<double>(done_);
        if (whole > static_cast<double>(need))
            need = whole >= 9e18 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
    }
    const auto size = [](std::uint64_t bytes) {
        return static_cast<int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
    };
    const TNeedTexts texts = MemoryNeedTexts(size(need), size(limit_));
    Bad("it would need about " + texts.need + " of memory, more than the " + texts.ceiling +
        " this machine can give it now");
}

std::string Narrow(const WideString& text) {
    return Utf8EncodeWide(text).c_str();
}

std::uint64_t TextCost(std::size_t utf8Bytes) {
    return kTextCost + 2 * static_cast<std::uint64_t>(utf8Bytes);
}

std::uint64_t SharedTextCost(std::size_t utf8Bytes) {
    return 64 + utf8Bytes + TextCost(utf8Bytes);
}

std::uint64_t CellCost(const TCell& cell) {
    std::uint64_t cost = kCellCost;
    for (const std::string* s : {&cell.formula, &cell.comment}) {
        if (s->size() > 15)
            cost += s->size() + 1;
    }
    return cost;
}

namespace {

std::string LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string(colon + 1) : std::string(name);
}

} // namespace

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
    // Damage shows first as bytes the parser cannot take; the entry is read
    // to its end then, so that the archive's own check of it names the cause
    // when it is damage. A handler's refusal ends the reading at once.
    std::string malformed;
    const auto feed = [&](const char* bytes, std::size_t n, bool last) {
        if (!malformed.empty())
            return;
        const bool parsed = XML_Parse(parser, bytes, static_cast<int>(n),
                                      last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        if (state.error)
            std::rethrow_exception(state.error);
        if (!parsed)
            malformed =
                name + " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser));
    };
    // The parse keeps nothing of the bytes: what the archive may inflate to
    // bounds them.
    const bool present =
        zip.Stream(name, UINT64_MAX, [&](const char* p, std::size_t n) { feed(p, n, false); });
    if (!present)
        return false;
    feed("", 0, true);
    if (!malformed.empty())
        Bad(malformed);
    return true;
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

void CheckPosition(int r, int c) {
    if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) {
        Bad("a cell lies outside the sheet");
    }
}

double ColumnLeft(const TSheet& sheet, int column) {
    double left = (column - 1) * kDefaultColumnWidth;
    for (auto it = sheet.columnWidths.begin(); it != sheet.columnWidths.end() && it->first < column;
         ++it)
        left += it->second - kDefaultColumnWidth;
    return left;
}

double RowTop(const TSheet& sheet, int row) {
    double top = (row - 1) * sheet.defaultRowHeight;
    for (auto it = sheet.rowHeights.begin(); it != sheet.rowHeights.end() && it->first < row; ++it)
        top += it->second - sheet.defaultRowHeight;
    return top;
}

double SerialOf(int y, int m, int d) {
    // The serial calendar has a 29 February 1900 that the civil one lacks.
    if (y == 1900 && m == 2 && d == 29)
        return 60;
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468; // from 1970
    const double civil = static_cast<double>(days + 25569);
    // Before 1 March 1900 the serial calendar counts one day less, so that
    // 1 January 1900 is its day 1.
    return civil < 61 ? civil - 1 : civil;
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

} // namespace reading

namespace {

std::shared_ptr<TWorkbook> Read(const std::string& path) {
    using namespace reading;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("there is no file of that name, or it cannot be opened");
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        Bad("there is no file of that name");
    TBudget budget;
    std::shared_ptr<TWorkbook> book;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        TZip zip(path, budget);
        if (zip.Has("xl/workbook.xml"))
            book = ReadXlsx(zip);
        else if (zip.Has("content.xml"))
            book = ReadOds(zip);
        else
            Bad("it is a zip archive that holds no workbook");
    } else if (n == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        book = ReadXls(path, budget);
    } else {
        Bad("it is not a workbook file");
    }
    book->path = path;
    return book;
}

} // namespace

std::shared_ptr<TWorkbook> ReadWorkbook(const std::string& path) {
    // A cause may be a whole sentence of the XML parser's, with its own
    // full stop.
    const auto refuse = [&](const std::string& cause) {
        const bool stopped = !cause.empty() && cause.back() == '.';
        return EOleException(AnsiString("The workbook " + path + " cannot be read: " + cause +
                                        (stopped ? "" : ".")));
    };
    try {
        return Read(path);
    } catch (const reading::TRefusal& refusal) {
        throw refuse(refusal.cause);
    } catch (const std::bad_alloc&) {
        // The ceiling is taken when the load starts; the machine may have
        // given its memory to others since.
        throw refuse("this machine has not the memory it needs now");
    }
}

} // namespace office
