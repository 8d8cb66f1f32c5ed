// Reading workbooks: .xlsx and .ods from their zip archives, .xls through
// its own reader. A file read is outside input and costs memory in
// proportion to its own size: every reader charges what it keeps (cells,
// texts, pictures) to one budget of 16 times the file's size (with a floor
// for small files), and a zip entry is inflated piece by piece into a
// streaming parser, never whole, its inflated bytes held to the same budget.
// Passing it, XML nested too deep, a count or a position beyond what the
// file can hold raise EOleException before anything of the file reaches a
// workbook.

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
#include <string>
#include <sys/stat.h>

namespace office {

std::uint64_t ReadBudget(std::uint64_t fileBytes) {
    return std::max<std::uint64_t>(kBudgetFactor * fileBytes, kBudgetFloor);
}

namespace reading {

[[noreturn]] void Bad(const std::string& message) {
    throw EOleException(AnsiString("the workbook cannot be read: " + message));
}

std::string Narrow(const WideString& text) {
    return Utf8EncodeWide(text).c_str();
}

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

} // namespace reading

std::shared_ptr<TWorkbook> ReadWorkbook(const std::string& path) {
    using namespace reading;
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
